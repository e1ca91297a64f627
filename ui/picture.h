// Pictures: a graphic of some picture format, the registry of those formats,
// and TPicture, which holds one graphic and loads it from a file.
#pragma once

#include "imaging/png_decoder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// A picture of one format. Empty (0 x 0) until content is loaded.
class TGraphic {
public:
    virtual ~TGraphic() = default;

    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    bool empty() const { return width() == 0 || height() == 0; }
    // Whether the pixels carry transparency that drawing must honour.
    virtual bool has_alpha() const = 0;
    // The pixels, RGBA as the decoder gives them; none while empty.
    virtual imaging::Picture const& pixels() const = 0;
    // Replaces the content with the picture decoded from data. Throws
    // EInvalidGraphic or EOutOfMemory and leaves the content unchanged.
    // release, when set, is given the parts of data that decoding is done
    // with for now, which may leave memory if they read the same again.
    using Release = std::function<void(std::span<std::uint8_t const>)>;
    virtual void load_from_bytes(std::span<std::uint8_t const> data, Release const& release = {}) = 0;
    // The class name as stored in window layouts ("TPortableNetworkGraphic").
    virtual char const* class_name() const = 0;
};

class TPortableNetworkGraphic final : public TGraphic {
public:
    std::uint32_t width() const override { return m_picture.width; }
    std::uint32_t height() const override { return m_picture.height; }
    bool has_alpha() const override { return m_picture.has_alpha; }
    void load_from_bytes(std::span<std::uint8_t const> data, Release const& release = {}) override;
    imaging::Picture const& pixels() const override { return m_picture; }
    char const* class_name() const override { return "TPortableNetworkGraphic"; }

private:
    imaging::Picture m_picture;
};

// A registered picture class: its name, the file extension that selects it
// (lower case, without the dot) and how to make an empty graphic of it.
struct GraphicClass {
    char const* class_name;
    char const* extension;
    std::unique_ptr<TGraphic> (*create)();
};

// Lookups ignore ASCII case; they return null when nothing matches.
GraphicClass const* find_graphic_class_by_extension(std::string_view extension);
GraphicClass const* find_graphic_class_by_name(std::string_view class_name);

// Holds at most one graphic and tells its owner when it changes.
class TPicture {
public:
    // The graphic held, or null.
    TGraphic* graphic() const { return m_graphic.get(); }
    std::uint32_t width() const { return m_graphic ? m_graphic->width() : 0; }
    std::uint32_t height() const { return m_graphic ? m_graphic->height() : 0; }

    // Loads the file name (UTF-8, used unchanged), the picture class chosen
    // by its extension. On success the new graphic replaces the old one and
    // on_change is called once; on failure (EFOpenError, EInvalidGraphic,
    // EReadError, EOutOfMemory) the picture keeps what it held. A file of
    // zero bytes gives an empty graphic.
    void load_from_file(std::string const& name);
    // Loads picture data stored with its class name (as in window layouts).
    // An unknown class name leaves the picture empty, without an error.
    void load_from_graphic_data(std::string_view class_name, std::span<std::uint8_t const> data);

    // Called after each change of the graphic held; set by the owner.
    std::function<void()> on_change;

private:
    void replace(std::unique_ptr<TGraphic> graphic);

    std::unique_ptr<TGraphic> m_graphic;
};
