// Call stacks for the diagnostic log.
#include "platform/platform.h"

#include <algorithm>
#include <execinfo.h>

namespace platform {

// Deep recursion must not flood the log; the innermost frames tell enough.
static constexpr int s_max_frames = 128;

[[gnu::noinline]] std::vector<void*> capture_stack(int skip)
{
    if (skip < 0)
        skip = 0;
    // One more for this function itself.
    int const wanted = s_max_frames + skip + 1;
    std::vector<void*> frames(static_cast<std::size_t>(wanted));
    int const count = backtrace(frames.data(), wanted);
    frames.resize(static_cast<std::size_t>(count));
    auto const drop = std::min(frames.size(), static_cast<std::size_t>(skip) + 1);
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(drop));
    return frames;
}

} // namespace platform
