// The back end of a Windows program: the system's own windows.
#include "win32_backend.h"

namespace platform {

std::unique_ptr<Backend> choose_backend()
{
    return std::make_unique<win32::Win32Backend>();
}

} // namespace platform
