// Everything the program does only to come on screen sooner, in one place.
#pragma once

#include "platform/platform.h"

namespace platform {

// Called once, first thing in main: the allocator's settings.
void prepare_startup();

// What waits for the window's first frame: sends the icons kept so far,
// which would hold the frame up, since the window system takes their data
// before the drawing behind it. A window manager may keep the window
// unmapped, so the wait ends after 100 ms without any event as well. Handles
// the events that come meanwhile; window may be null (no wait). Then looks
// for assistive technology, which no first frame waits for either.
void after_first_frame(Window* window);

} // namespace platform
