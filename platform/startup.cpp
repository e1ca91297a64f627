#include "platform/startup.h"

#include "platform/window_core.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

constexpr int s_icon_wait_ms = 100;

} // namespace

void prepare_startup()
{
#if defined(__GLIBC__)
    // Picture buffers (a few hundred KiB) come and go while the first frame
    // is made; handing their pages back to the system and faulting them in
    // again costs more start-up time than the memory is worth.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

void after_first_frame(Window* window)
{
    Backend& windows = backend();
    while (window && window->first_frame_due()) {
        windows.process_messages();
        if (!window->first_frame_due() || !windows.wait_message(s_icon_wait_ms))
            break;
    }
    windows.send_icons();
    windows.start_accessibility();
}

} // namespace platform
