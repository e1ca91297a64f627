// A plain picture in memory that the report is drawn into and a back end puts
// on screen as it is.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <vector>

namespace platform {

// Opaque pixels 0x00RRGGBB (the top byte always zero), top row first, no
// padding between rows.
class PixelBuffer {
public:
    PixelBuffer(int width, int height)
        : m_width(width)
        , m_height(height)
        , m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    {
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    std::vector<std::uint32_t> const& pixels() const { return m_pixels; }
    std::uint32_t at(int x, int y) const { return m_pixels[index(x, y)]; }

    // Fills the part of rect that lies inside the buffer.
    void fill(Rect rect, std::uint32_t rgb);
    // Mixes rgb into the pixel by coverage (0 leaves it, 255 replaces it);
    // nothing outside the buffer.
    void blend(int x, int y, std::uint32_t rgb, std::uint32_t coverage);
    // Draws premultiplied 0xAARRGGBB pixels source-over with the top-left
    // corner at (x, y), rounded as an X server rounds.
    void composite(int x, int y, int width, int height, std::vector<std::uint32_t> const& argb);

private:
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
};

} // namespace platform
