/*
 * Draws into the report's picture: solid rectangles, single pixels by coverage, and premultiplied
 * images, with everything outside the buffer's edges left out.
 */
#include "platform/report/pixel_buffer.h"

#include "platform/pixels.h"

#include <algorithm>

namespace platform {

void PixelBuffer::fill(Rect rect, std::uint32_t rgb)
{
    Rect const area = intersect(rect, { 0, 0, m_width, m_height });
    // The mask clears the top byte, which stored pixels keep at zero.
    for (int y = area.top; y < area.bottom; ++y)
        std::fill_n(m_pixels.begin() + static_cast<std::ptrdiff_t>(index(area.left, y)), area.width(), rgb & 0xFFFFFF);
}

void PixelBuffer::blend(int x, int y, std::uint32_t rgb, std::uint32_t coverage)
{
    if (!contains(x, y) || coverage == 0)
        return;
    // rgb at that coverage is a premultiplied source.
    std::uint32_t source = coverage << 24;
    for (int shift : { 16, 8, 0 })
        source |= pixels::multiply_255(pixels::channel(rgb, shift), coverage) << shift;
    std::uint32_t& pixel = m_pixels[index(x, y)];
    pixel = pixels::blend_over(source, pixel);
}

void PixelBuffer::composite(int x, int y, int width, int height, std::vector<std::uint32_t> const& argb)
{
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // Tested for each pixel, so an image that hangs over an edge still shows its inner
            // part; argb must hold width * height pixels, row by row.
            if (!contains(x + column, y + row))
                continue;
            std::uint32_t& pixel = m_pixels[index(x + column, y + row)];
            pixel = pixels::blend_over(argb[static_cast<std::size_t>(row * width + column)], pixel);
        }
    }
}

} // namespace platform
