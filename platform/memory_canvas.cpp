#include "platform/memory_canvas.h"

#include "platform/pixels.h"

#include <algorithm>

namespace platform {

void MemoryCanvas::fill(Rect area, std::uint32_t rgb)
{
    for (int y = area.top; y < area.bottom; ++y)
        std::fill_n(row(y) + area.left, area.width(), (rgb & 0xFFFFFF) | m_alpha_bits);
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
