#include "platform/memory_canvas.h"

#include "platform/pixels.h"

#include <algorithm>
#include <cstring>

namespace platform {

void MemoryCanvas::fill(Rect area, std::uint32_t rgb)
{
    // One row filled, the others copied from it: a copy moves a row many
    // pixels at a time, where a fill of 32-bit values goes one by one (a
    // whole window's fill was a tenth of the first frame's instructions).
    std::uint32_t* const first = row(area.top) + area.left;
    std::fill_n(first, area.width(), (rgb & 0xFFFFFF) | m_alpha_bits);
    for (int y = area.top + 1; y < area.bottom; ++y)
        std::memcpy(row(y) + area.left, first, static_cast<std::size_t>(area.width()) * sizeof *first);
}

void MemoryCanvas::blend_rgba8(std::uint8_t const* source, std::uint32_t* destination, std::size_t count)
{
    // Premultiplied a piece at a time, in a buffer that stays in the cache.
    std::uint32_t piece[256];
    for (std::size_t done = 0; done < count; done += std::size(piece)) {
        std::size_t const n = std::min(std::size(piece), count - done);
        pixels::argb_from_rgba8(source + 4 * done, n, piece);
        pixels::premultiply({ piece, n });
        pixels::blend_over(piece, destination + done, n, m_alpha_bits);
    }
}

void MemoryCanvas::copy(Bitmap const& bitmap, int source_x, int source_y, Rect area)
{
    auto const& memory = static_cast<MemoryBitmap const&>(bitmap);
    for (int y = 0; y < area.height(); ++y) {
        std::uint32_t* destination = row(area.top + y) + area.left;
        auto const count = static_cast<std::size_t>(area.width());
        if (memory.rgba) {
            std::uint8_t const* source = memory.rgba + static_cast<std::size_t>(source_y + y) * memory.stride
                + static_cast<std::size_t>(source_x) * 4;
            if (bitmap.blended)
                blend_rgba8(source, destination, count);
            else
                pixels::copy_opaque_rgba8(source, destination, count, m_alpha_bits);
            continue;
        }
        std::uint32_t const* source = memory.pixels.get() + static_cast<std::size_t>(source_y + y) * bitmap.width + source_x;
        if (bitmap.blended) {
            pixels::blend_over(source, destination, count, m_alpha_bits);
        } else {
            pixels::copy_opaque(source, destination, count, m_alpha_bits);
        }
    }
}

} // namespace platform
