// The Wayland back end as the rest of the program sees it: whether a
// compositor answers, and the back end itself. Nothing of Wayland here, so
// that the choice at start costs no Wayland library.
#pragma once

#include "platform/platform.h"

#include <memory>

namespace platform::wayland {

// Whether a compositor listens where a client would connect: WAYLAND_SOCKET,
// else WAYLAND_DISPLAY (a path, or a name in XDG_RUNTIME_DIR), else
// wayland-0 in XDG_RUNTIME_DIR. The connection made to find out is kept
// for the back end's start, which would otherwise make another.
bool answers();
// That connection, once, for the back end; -1 when there is none.
int take_answered_socket();

std::unique_ptr<Backend> make_backend();

} // namespace platform::wayland
