// Pictures kept in memory and a canvas on a pixel buffer in memory: how the
// back ends that compose pixels themselves (headless, Wayland) draw, with
// the same arithmetic as the X server's source-over blending.
#pragma once

#include "platform/window_core.h"

#include <cstdint>
#include <memory>

namespace platform {

class MemoryBitmap final : public Bitmap {
public:
    MemoryBitmap(int pixel_width, int pixel_height, bool is_premultiplied, std::unique_ptr<std::uint32_t[]> argb)
        : Bitmap(pixel_width, pixel_height, is_premultiplied)
        , pixels(std::move(argb))
    {
    }
    // On the caller's rows (see Backend::create_bitmap_of_rows).
    MemoryBitmap(int pixel_width, int pixel_height, bool is_blended, std::uint8_t const* rgba_rows, std::size_t row_stride)
        : Bitmap(pixel_width, pixel_height, is_blended)
        , rgba(rgba_rows)
        , stride(row_stride)
    {
    }
    // 0xAARRGGBB, width x height, premultiplied when blended; or none, and
    // the rows of bytes red, green, blue, alpha, stride bytes apart.
    std::unique_ptr<std::uint32_t const[]> const pixels;
    std::uint8_t const* const rgba { nullptr };
    std::size_t const stride { 0 };
};

// Draws into width x height pixels, rows stride pixels apart, on MemoryBitmaps
// only. Every pixel written is 0xRRGGBB with alpha_bits in its top byte (0
// for plain colours, 0xFF000000 for an opaque ARGB buffer).
class MemoryCanvas final : public Canvas {
public:
    MemoryCanvas(std::uint32_t* buffer, int width, int height, int stride, std::uint32_t alpha_bits)
        : Canvas({ 0, 0, width, height })
        , m_buffer(buffer)
        , m_stride(stride)
        , m_alpha_bits(alpha_bits)
    {
    }

private:
    void fill(Rect area, std::uint32_t rgb) override;
    void copy(Bitmap const& bitmap, int source_x, int source_y, Rect area) override;
    // Blends count pixels of bytes red, green, blue, alpha on destination.
    void blend_rgba8(std::uint8_t const* source, std::uint32_t* destination, std::size_t count);

    std::uint32_t* row(int y) { return m_buffer + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_stride); }

    std::uint32_t* m_buffer;
    int m_stride;
    std::uint32_t m_alpha_bits;
};

} // namespace platform
