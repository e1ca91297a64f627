#include "platform/report/pixel_buffer.h"

#include <algorithm>

namespace platform {

namespace {

// a * b / 255 rounded, for bytes.
std::uint32_t multiply(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t const t = a * b + 0x80;
    return ((t >> 8) + t) >> 8;
}

} // namespace

void PixelBuffer::fill(Rect rect, std::uint32_t rgb)
{
    Rect const area = intersect(rect, { 0, 0, m_width, m_height });
    for (int y = area.top; y < area.bottom; ++y)
        std::fill_n(m_pixels.begin() + static_cast<std::ptrdiff_t>(index(area.left, y)), area.width(), rgb & 0xFFFFFF);
}

void PixelBuffer::blend(int x, int y, std::uint32_t rgb, std::uint32_t coverage)
{
    if (!contains(x, y) || coverage == 0)
        return;
    std::uint32_t& pixel = m_pixels[index(x, y)];
    std::uint32_t mixed = 0;
    for (int shift : { 16, 8, 0 }) {
        std::uint32_t const source = (rgb >> shift) & 0xFF;
        std::uint32_t const target = (pixel >> shift) & 0xFF;
        mixed |= (multiply(source, coverage) + multiply(target, 255 - coverage)) << shift;
    }
    pixel = mixed;
}

void PixelBuffer::composite(int x, int y, int width, int height, std::vector<std::uint32_t> const& argb)
{
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            if (!contains(x + column, y + row))
                continue;
            std::uint32_t const source = argb[static_cast<std::size_t>(row * width + column)];
            std::uint32_t& pixel = m_pixels[index(x + column, y + row)];
            std::uint32_t const inverse_alpha = 255 - (source >> 24);
            std::uint32_t mixed = 0;
            for (int shift : { 16, 8, 0 })
                mixed |= std::min<std::uint32_t>(((source >> shift) & 0xFF) + multiply((pixel >> shift) & 0xFF, inverse_alpha), 255) << shift;
            pixel = mixed;
        }
    }
}

} // namespace platform
