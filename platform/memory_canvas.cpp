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

void MemoryCanvas::copy(Bitmap const& bitmap, int source_x, int source_y, Rect area)
{
    auto const& pixels = static_cast<MemoryBitmap const&>(bitmap).pixels;
    for (int y = 0; y < area.height(); ++y) {
        std::uint32_t const* source = pixels.get() + static_cast<std::size_t>(source_y + y) * bitmap.width + source_x;
        std::uint32_t* destination = row(area.top + y) + area.left;
        auto const count = static_cast<std::size_t>(area.width());
        if (bitmap.premultiplied) {
            pixels::blend_over(source, destination, count, m_alpha_bits);
        } else {
            pixels::copy_opaque(source, destination, count, m_alpha_bits);
        }
    }
}

} // namespace platform
