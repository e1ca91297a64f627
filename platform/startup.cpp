#include "platform/startup.h"

#include "platform/window_core.h"

#include <cstdint>
#include <cstdlib>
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
    // Here a page fault costs about what mapping ten pages in one call does:
    // the heap the first frame needs (its pictures, the pixels for the
    // server, the icon) is mapped at once. Freed, it stays with the heap.
    constexpr std::size_t first_frame_heap = 640 << 10;
    if (void* heap = std::malloc(first_frame_heap)) {
        prepare_large_memory({ static_cast<std::uint8_t*>(heap), first_frame_heap });
        std::free(heap);
    }
#endif
}

void send_icons_after_first_frame(Window* window)
{
    Backend& windows = backend();
    while (window && window->first_frame_due) {
        windows.process_messages();
        if (!window->first_frame_due || !windows.wait_message(s_icon_wait_ms))
            break;
    }
    windows.send_icons();
}

} // namespace platform
