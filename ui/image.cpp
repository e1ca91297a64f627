#include "ui/image.h"

#include "imaging/bytes.h"
#include "platform/pixels.h"
#include "ui/exception.h"
#include "ui/form.h"
#include "ui/picture_argb.h"

#include <algorithm>
#include <memory>
#include <vector>

PropertySetter<TImage> const TImage::s_properties[] = {
    { "Left", [](TImage& image, LayoutValue const& value) { image.m_left = layout_integer(value); } },
    { "Top", [](TImage& image, LayoutValue const& value) { image.m_top = layout_integer(value); } },
    { "Width", [](TImage& image, LayoutValue const& value) { image.m_width = layout_integer(value); } },
    { "Height", [](TImage& image, LayoutValue const& value) { image.m_height = layout_integer(value); } },
    { "Picture.Data", [](TImage& image, LayoutValue const& value) { image.read_picture_data(layout_binary(value)); } },
};

namespace {

// Applies the drawing rules to the whole picture: one without alpha is
// copied; one with alpha is blended when a pixel is partly transparent or
// when fully transparent and fully opaque pixels meet; one whose pixels are
// all opaque, or all transparent, is copied with its stored colours.
bool is_blended(imaging::Picture const& picture)
{
    if (!picture.has_alpha)
        return false;
    // Which alpha classes occur: 1 fully transparent, 2 fully opaque,
    // 4 partly transparent. The answer is known at the first of a partly
    // transparent pixel or a meeting of the other two.
    unsigned seen = 0;
    auto const decided = [&](std::uint32_t alpha) {
        seen |= alpha == 0 ? 1u : alpha == 255 ? 2u : 4u;
        return (seen & 4) || (seen & 3) == 3;
    };
    if (!picture.sixteen_bit) {
        std::size_t const count = std::size_t(picture.width) * picture.height;
        std::uint8_t const* p = picture.pixels.get();
        for (std::size_t i = 0; i < count; ++i, p += 4) {
            if (decided(p[3]))
                return true;
        }
        return false;
    }
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            if (decided(picture.channel8(x, y, 3)))
                return true;
        }
    }
    return false;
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
    std::uint32_t const count = bytes::read_u32_le(data.data() + count_at);
    if (data.size() - count_at - 4 < count)
        throw EReadError("Stream read error");
    // A class that nobody registered leaves the area empty, without an error.
    m_picture.load_from_graphic_data(class_name, data.subspan(count_at + 4, count));
}

void TImage::picture_changed()
{
    // The size stays as stored; only the drawing changes. The bitmap may
    // read the old picture's rows: it goes with them.
    release_bitmap();
    m_bitmap_current = false;
    if (m_parent)
        m_parent->invalidate();
}

void TImage::release_bitmap()
{
    if (m_bitmap)
        platform::backend().destroy_bitmap(m_bitmap);
    m_bitmap = nullptr;
}

void TImage::update_bitmap()
{
    if (m_bitmap_current)
        return;
    release_bitmap();
    // A picture that the window system refuses is reported once, by whoever
    // called; the area then stays empty until the picture changes.
    m_bitmap_current = true;
    TGraphic const* graphic = m_picture.graphic();
    imaging::Picture const* picture = graphic ? &graphic->pixels() : nullptr;
    if (picture && picture->width != 0 && picture->height != 0) {
        // Only the top-left part that fits the area can ever show: that much
        // goes to the window system, however large the picture is.
        std::uint32_t const width = std::min(picture->width, static_cast<std::uint32_t>(std::max(m_width, 0)));
        std::uint32_t const height = std::min(picture->height, static_cast<std::uint32_t>(std::max(m_height, 0)));
        if (width != 0 && height != 0) {
            bool const blended = is_blended(*picture);
            if (!picture->sixteen_bit) {
                // Drawn from the picture's own rows, which stay as long as
                // the bitmap: it goes when the picture changes.
                m_bitmap = platform::backend().create_bitmap_of_rows(static_cast<int>(width), static_cast<int>(height),
                    picture->pixels.get(), std::size_t(picture->width) * 4, blended);
                return;
            }
            // Every pixel is written: no time goes into clearing first.
            std::size_t const count = std::size_t(width) * height;
            auto argb = std::make_unique_for_overwrite<std::uint32_t[]>(count);
            picture_argb(*picture, width, height, argb.get());
            if (blended)
                pixels::premultiply({ argb.get(), count });
            m_bitmap = platform::backend().create_bitmap(static_cast<int>(width), static_cast<int>(height), std::move(argb), blended);
        }
    }
}

void TImage::paint(platform::Canvas& canvas)
{
    update_bitmap();
    if (m_bitmap)
        canvas.draw_bitmap(m_bitmap, m_left, m_top, bounds_rect());
}
