#include "ui/picture.h"

#include "platform/names.h"
#include "platform/platform.h"
#include "ui/exception.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

std::array<GraphicClass, 1> const graphic_classes { {
    { "TPortableNetworkGraphic", "png", []() -> std::unique_ptr<TGraphic> { return std::make_unique<TPortableNetworkGraphic>(); } },
} };

// The text after the last "." of the final path component, or nothing.
std::string_view extension_of(std::string_view name)
{
    std::size_t const slash = name.rfind('/');
    std::string_view const last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    std::size_t const dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
}

// Makes a graphic of the class from content; zero bytes leave it empty
// without decoding.
std::unique_ptr<TGraphic> make_graphic(GraphicClass const& graphic_class, std::span<std::uint8_t const> data,
    TGraphic::Release const& release = {})
{
    std::unique_ptr<TGraphic> graphic = graphic_class.create();
    if (!data.empty())
        graphic->load_from_bytes(data, release);
    return graphic;
}

} // namespace

void TPortableNetworkGraphic::load_from_bytes(std::span<std::uint8_t const> data, Release const& release)
{
    imaging::DecodeHelp help;
    help.release_input = release;
    help.prepare_pixels = platform::prepare_large_memory;
    try {
        m_picture = imaging::decode_png(data, help);
    } catch (imaging::DecodeError const& error) {
        throw EInvalidGraphic(error.what());
    } catch (std::bad_alloc const&) {
        throw EOutOfMemory("Out of memory");
    }
}

GraphicClass const* find_graphic_class_by_extension(std::string_view extension)
{
    auto found = std::ranges::find_if(graphic_classes, [&](GraphicClass const& c) { return platform::names_equal(c.extension, extension); });
    return found == graphic_classes.end() ? nullptr : &*found;
}

GraphicClass const* find_graphic_class_by_name(std::string_view class_name)
{
    auto found = std::ranges::find_if(graphic_classes, [&](GraphicClass const& c) { return platform::names_equal(c.class_name, class_name); });
    return found == graphic_classes.end() ? nullptr : &*found;
}

// The file is opened before its extension is looked at, and stays open until
// the load has ended, whatever the outcome.
void TPicture::load_from_file(std::string const& name)
{
    std::string_view const extension = extension_of(name);
    platform::File const file = platform::open_file_shared_read(name);
    if (!file.is_open())
        throw EFOpenError("Unable to open file \"" + name + "\"");
    GraphicClass const* graphic_class = find_graphic_class_by_extension(extension);
    if (!graphic_class)
        throw EInvalidGraphic("Unknown picture extension");
    std::optional<platform::FileContent> content = platform::read_whole_file(file);
    if (!content)
        throw EReadError("Stream read error");
    std::unique_ptr<TGraphic> graphic;
    try {
        graphic = make_graphic(*graphic_class, content->bytes(), [&](std::span<std::uint8_t const> range) { content->release(range); });
    } catch (...) {
        if (!content->lost())
            throw;
    }
    // Bytes that were never the file's tell nothing about it.
    if (content->lost())
        throw EReadError("Stream read error");
    // The content's memory goes before the new graphic is shown.
    content.reset();
    replace(std::move(graphic));
}

void TPicture::load_from_graphic_data(std::string_view class_name, std::span<std::uint8_t const> data)
{
    GraphicClass const* graphic_class = find_graphic_class_by_name(class_name);
    replace(graphic_class ? make_graphic(*graphic_class, data) : nullptr);
}

void TPicture::replace(std::unique_ptr<TGraphic> graphic)
{
    m_graphic = std::move(graphic);
    if (on_change)
        on_change();
}
