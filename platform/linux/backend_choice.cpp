// Which window system the Linux program speaks, decided at start from the
// desktop it runs in. Every back end is linked in, but each opens its window
// system's libraries only when it starts (x11/xcb_library.h), so that a
// start loads those of the one chosen and no other's.
#include "platform/wayland/wayland.h"
#include "platform/x11/x11_backend.h"

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

struct Candidate {
    // Whether its window system answers; null for the last resort.
    bool (*answers)();
    std::unique_ptr<Backend> (*make)();
};

// In order of preference: Wayland where a compositor answers, even with an X
// server beside it. The last is taken when none before it answers: without
// any display, its start says what is missing.
constexpr Candidate s_candidates[] = {
    { wayland::answers, wayland::make_backend },
    { nullptr, x11::make_backend },
};

// A compositor that answered but lacks what the program needs: X11 where a
// display is set (an X server beside the compositor, or Xwayland in it).
std::unique_ptr<Backend> fallback(Backend const& failed)
{
    char const* display = std::getenv("DISPLAY");
    if (std::string_view(failed.name()) != "Wayland" || !display || !*display)
        return nullptr;
    return x11::make_backend();
}

} // namespace

std::unique_ptr<Backend> choose_backend()
{
    set_fallback_backend(fallback);
    for (Candidate const& candidate : s_candidates) {
        if (!candidate.answers || candidate.answers())
            return candidate.make();
    }
    return std::prev(std::end(s_candidates))->make();
}

} // namespace platform
