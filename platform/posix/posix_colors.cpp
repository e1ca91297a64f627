#include "platform/platform.h"

namespace platform {

// The system has no colour scheme of its own to ask: the usual light grey.
std::uint32_t button_face_color()
{
    return 0xF0F0F0;
}

} // namespace platform
