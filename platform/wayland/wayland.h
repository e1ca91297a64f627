// The Wayland back end as the rest of the program sees it: whether a
// compositor answers, and the back end itself. Nothing of Wayland here, so
// that the choice at start costs no Wayland library.
#pragma once

#include "platform/platform.h"

#include <memory>

namespace platform::wayland {

// Whether a compositor listens where a client would connect: WAYLAND_SOCKET,
// else WAYLAND_DISPLAY (a path, or a name in XDG_RUNTIME_DIR), else
// wayland-0 in XDG_RUNTIME_DIR.
bool answers();

std::unique_ptr<Backend> make_backend();

} // namespace platform::wayland
