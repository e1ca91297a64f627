// Everything the program does only to come on screen sooner, in one place.
#pragma once

#include "platform/platform.h"

namespace platform {

// Called once, first thing in main: the allocator's settings.
void prepare_startup();

// Sends the icons kept so far once the window's first frame is out; they
// would hold it up, since the window system takes their data before the
// drawing behind it. A window manager may keep the window unmapped, so the
// wait ends after 100 ms without any event as well. Handles the events that
// come meanwhile; window may be null (no wait). Then looks for assistive
// technology, which no first frame waits for either.
void send_icons_after_first_frame(Window* window);

} // namespace platform
