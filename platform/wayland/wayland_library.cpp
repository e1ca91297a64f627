#include "wayland_library.h"

#include "platform/shared_library.h"

namespace platform::wayland {

WaylandLibrary library;

// The protocol headers call the libraries by name, so each function listed
// is also a macro in the header; a function left out there fails here.
#define LOGOVIEW_DEFINED(prefix, name) static_assert(&(prefix##name) == &library.name);
#define LOGOVIEW_WAYLAND_DEFINED(name) LOGOVIEW_DEFINED(wl_, name)
#define LOGOVIEW_XKB_DEFINED(name) LOGOVIEW_DEFINED(xkb_, name)
LOGOVIEW_WAYLAND_FUNCTIONS(LOGOVIEW_WAYLAND_DEFINED)
LOGOVIEW_XKB_FUNCTIONS(LOGOVIEW_XKB_DEFINED)
#undef LOGOVIEW_XKB_DEFINED
#undef LOGOVIEW_WAYLAND_DEFINED
#undef LOGOVIEW_DEFINED

void load_wayland()
{
    if (library.display_connect)
        return;
    WaylandLibrary loaded = library;
    SharedLibrary const client("libwayland-client.so.0", "Wayland");
    // The names here are the libraries' own, not the definitions above.
#define LOGOVIEW_WAYLAND_RESOLVE(name) client.resolve("wl_" #name, loaded.name);
    LOGOVIEW_WAYLAND_FUNCTIONS(LOGOVIEW_WAYLAND_RESOLVE)
#undef LOGOVIEW_WAYLAND_RESOLVE
    library = loaded;
}

void load_xkb()
{
    if (library.context_new)
        return;
    WaylandLibrary loaded = library;
    SharedLibrary const keyboard("libxkbcommon.so.0", "Wayland");
#define LOGOVIEW_XKB_RESOLVE(name) keyboard.resolve("xkb_" #name, loaded.name);
    LOGOVIEW_XKB_FUNCTIONS(LOGOVIEW_XKB_RESOLVE)
#undef LOGOVIEW_XKB_RESOLVE
    library = loaded;
}

} // namespace platform::wayland
