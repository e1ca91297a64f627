#include "image.h"

#include "ui/exception.h"
#include "ui/form.h"

#include <memory>

PropertySetter<TImage> const TImage::s_properties[] = {
    { "Left", [](TImage& image, LayoutValue const& value) { image.m_left = layout_integer(value); } },
    { "Top", [](TImage& image, LayoutValue const& value) { image.m_top = layout_integer(value); } },
    { "Width", [](TImage& image, LayoutValue const& value) { image.m_width = layout_integer(value); } },
    { "Height", [](TImage& image, LayoutValue const& value) { image.m_height = layout_integer(value); } },
    { "Picture.Data", [](TImage& image, LayoutValue const& value) { image.read_picture_data(layout_binary(value)); } },
};

namespace {

// A picture's pixels as the window system takes them: 0xAARRGGBB, and
// whether they are to be blended (then premultiplied) or copied.
struct DisplayPixels {
    std::unique_ptr<std::uint32_t[]> argb;
    std::size_t count { 0 };
    bool blended { false };
};

// Applies the drawing rules: a picture without alpha is copied; one with
// alpha is blended when a pixel is partly transparent or when fully
// transparent and fully opaque pixels meet; a picture whose pixels are all
// opaque, or all transparent, is copied with its stored colours.
DisplayPixels display_pixels(imaging::Picture const& picture)
{
    DisplayPixels result;
    result.count = static_cast<std::size_t>(picture.width) * picture.height;
    // Left uninitialised: every pixel is written below.
    result.argb.reset(new std::uint32_t[result.count]);
    std::uint32_t* out = result.argb.get();
    // Which alpha classes occur: 1 fully transparent, 2 fully opaque,
    // 4 partly transparent.
    unsigned seen = 0;
    auto const classify = [](std::uint32_t alpha) { return alpha == 0 ? 1u : alpha == 255 ? 2u : 4u; };
    if (!picture.sixteen_bit) {
        std::uint8_t const* p = picture.pixels.get();
        for (std::size_t i = 0; i < result.count; ++i, p += 4) {
            std::uint32_t alpha = p[3];
            seen |= classify(alpha);
            out[i] = alpha << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        }
    } else {
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                std::uint32_t alpha = picture.channel8(x, y, 3);
                seen |= classify(alpha);
                *out++ = alpha << 24 | std::uint32_t(picture.channel8(x, y, 0)) << 16
                    | std::uint32_t(picture.channel8(x, y, 1)) << 8 | picture.channel8(x, y, 2);
            }
        }
    }
    result.blended = picture.has_alpha && ((seen & 4) || (seen & 3) == 3);
    if (result.blended) {
        for (std::size_t i = 0; i < result.count; ++i) {
            std::uint32_t const pixel = result.argb[i];
            std::uint32_t const alpha = pixel >> 24;
            std::uint32_t premultiplied = alpha << 24;
            for (int shift : { 16, 8, 0 })
                premultiplied |= (((pixel >> shift) & 0xFF) * alpha / 255) << shift;
            result.argb[i] = premultiplied;
        }
    }
    return result;
}

std::uint32_t read_u32_le(std::uint8_t const* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
        | std::uint32_t(bytes[3]) << 24;
}

} // namespace

TImage::TImage(TForm* parent)
    : TComponent(parent)
    , m_parent(parent)
{
    m_picture.on_change = [this] { picture_changed(); };
}

TImage::~TImage()
{
    release_bitmap();
}

void TImage::apply_layout(LayoutObject const& record)
{
    apply_properties<TImage>(*this, record, s_properties);
}

// Stored picture data: the picture class's name (1-byte length and bytes),
// then the byte count of the picture file (32-bit little-endian) and the file.
void TImage::read_picture_data(std::span<std::uint8_t const> data)
{
    if (data.empty() || data.size() < 1u + data[0] + 4u)
        throw EReadError("Stream read error");
    std::string_view class_name(reinterpret_cast<char const*>(data.data() + 1), data[0]);
    std::size_t const count_at = 1u + data[0];
    std::uint32_t const count = read_u32_le(data.data() + count_at);
    if (data.size() - count_at - 4 < count)
        throw EReadError("Stream read error");
    // A class that nobody registered leaves the area empty, without an error.
    m_picture.load_from_graphic_data(class_name, data.subspan(count_at + 4, count));
}

void TImage::picture_changed()
{
    // The size stays as stored; only the drawing changes.
    m_bitmap_current = false;
    if (m_parent)
        m_parent->invalidate();
}

void TImage::release_bitmap()
{
    if (m_bitmap)
        platform::destroy_bitmap(m_bitmap);
    m_bitmap = nullptr;
}

void TImage::update_bitmap()
{
    if (m_bitmap_current)
        return;
    release_bitmap();
    // PNG is the one picture class there is.
    auto const* graphic = dynamic_cast<TPortableNetworkGraphic const*>(m_picture.graphic());
    imaging::Picture const* picture = graphic ? &graphic->picture() : nullptr;
    if (picture && picture->width != 0 && picture->height != 0) {
        DisplayPixels pixels = display_pixels(*picture);
        m_bitmap = platform::create_bitmap(static_cast<int>(picture->width), static_cast<int>(picture->height),
            { pixels.argb.get(), pixels.count }, pixels.blended);
    }
    m_bitmap_current = true;
}

void TImage::paint(platform::Canvas& canvas)
{
    update_bitmap();
    if (m_bitmap)
        canvas.draw_bitmap(m_bitmap, m_left, m_top, bounds_rect());
}
