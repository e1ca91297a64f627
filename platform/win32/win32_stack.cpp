// Call stacks for the diagnostic log.
#include "win32_system.h"

namespace platform {

// Deep recursion must not flood the log; the innermost frames tell enough.
static constexpr int s_max_frames = 128;

[[gnu::noinline]] std::vector<void*> capture_stack(int skip)
{
    if (skip < 0)
        skip = 0;
    std::vector<void*> frames(s_max_frames);
    // One more to skip: this function's own frame.
    USHORT const count = RtlCaptureStackBackTrace(DWORD(skip + 1), s_max_frames, frames.data(), nullptr);
    frames.resize(count);
    return frames;
}

} // namespace platform
