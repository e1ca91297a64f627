/*
 * Fills a local table of function pointers from two shared libraries and publishes it in one
 * assignment, so that a lookup that throws leaves the global table unset and a later call starts
 * over.
 */
#include "xcb_library.h"

#include "platform/shared_library.h"

namespace platform::x11 {

XcbLibrary xcb;

void load_xcb()
{
    if (xcb.connect)
        return;
    XcbLibrary loaded;
    SharedLibrary const core("libxcb.so.1", "X11");
    SharedLibrary const render("libxcb-render.so.0", "X11");
#define LOGOVIEW_XCB_RESOLVE(name) core.resolve("xcb_" #name, loaded.name);
    LOGOVIEW_XCB_FUNCTIONS(LOGOVIEW_XCB_RESOLVE)
#undef LOGOVIEW_XCB_RESOLVE
#define LOGOVIEW_XCB_RESOLVE(name) render.resolve("xcb_" #name, loaded.name);
    LOGOVIEW_XCB_RENDER_FUNCTIONS(LOGOVIEW_XCB_RESOLVE)
#undef LOGOVIEW_XCB_RESOLVE
    render.resolve("xcb_render_id", loaded.render_id);
    xcb = loaded;
}

} // namespace platform::x11
