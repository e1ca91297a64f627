// The system's colours.
#include "win32_system.h"

namespace platform {

std::uint32_t button_face_color()
{
    COLORREF const color = GetSysColor(COLOR_BTNFACE);
    // COLORREF keeps red in its lowest byte, so the channels are reassembled as 0xRRGGBB.
    return std::uint32_t(GetRValue(color)) << 16 | std::uint32_t(GetGValue(color)) << 8 | GetBValue(color);
}

} // namespace platform
