// Call stacks for the diagnostic log.
#include "platform/platform.h"

#include <algorithm>
#include <execinfo.h>
#include <iterator>

namespace platform {

// Deep recursion must not flood the log; the innermost frames tell enough.
static constexpr int s_max_frames = 128;

[[gnu::noinline]] std::vector<void*> capture_stack(int skip)
{
    if (skip < 0)
        skip = 0;
    // Room for this function and whatever a sanitizer's interceptor of
    // backtrace() puts in front of it.
    int const wanted = s_max_frames + skip + 4;
    std::vector<void*> frames(static_cast<std::size_t>(wanted));
    frames.resize(static_cast<std::size_t>(backtrace(frames.data(), wanted)));
    // Our caller's frame starts where this function returns to.
    auto first = std::find(frames.begin(), frames.end(), __builtin_return_address(0));
    if (first == frames.end())
        first = frames.begin() + std::min<std::ptrdiff_t>(1, std::ssize(frames));
    first += std::min<std::ptrdiff_t>(skip, frames.end() - first);
    std::vector<void*> stack(first, frames.end());
    if (stack.size() > static_cast<std::size_t>(s_max_frames))
        stack.resize(static_cast<std::size_t>(s_max_frames));
    return stack;
}

} // namespace platform
