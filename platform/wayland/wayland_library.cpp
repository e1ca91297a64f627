#include "wayland_library.h"

#include "platform/shared_library.h"

namespace platform::wayland {

WaylandLibrary library;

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
