// Call stacks on POSIX systems.
#include "platform/platform.h"

#include <execinfo.h>

#include <algorithm>

namespace platform {

std::vector<void*> capture_stack(int skip)
{
    constexpr int max_frames = 64;
    void* frames[max_frames];
    int const count = ::backtrace(frames, max_frames);
    // Leave out this function as well.
    int const first = std::min(count, std::max(skip, 0) + 1);
    return std::vector<void*>(frames + first, frames + count);
}

} // namespace platform
