// Frames drawn by the client, through libdecor, where the compositor draws
// none (it offers no xdg-decoration). libdecor is loaded then and only
// then: loading it costs a start more than its frames are worth elsewhere.
#include "wayland_backend.h"

#include "platform/shared_library.h"

#include <libdecor.h>

#include <cstdio>

namespace platform::wayland {

namespace {

// The functions of libdecor used here, looked up when it is loaded; called
// by their own names through the library (one of them is called "new").
#define LOGOVIEW_LIBDECOR_FUNCTIONS(X) \
    X(libdecor_new) \
    X(libdecor_unref) \
    X(libdecor_dispatch) \
    X(libdecor_decorate) \
    X(libdecor_frame_unref) \
    X(libdecor_frame_set_title) \
    X(libdecor_frame_set_app_id) \
    X(libdecor_frame_set_min_content_size) \
    X(libdecor_frame_set_max_content_size) \
    X(libdecor_frame_unset_capabilities) \
    X(libdecor_frame_map) \
    X(libdecor_frame_get_xdg_toplevel) \
    X(libdecor_frame_commit) \
    X(libdecor_state_new) \
    X(libdecor_state_free) \
    X(libdecor_configuration_get_content_size) \
    X(libdecor_configuration_get_window_state)

struct Library {
    libdecor* context { nullptr };
#define LOGOVIEW_LIBDECOR_MEMBER(name) decltype(&::name) name { nullptr };
    LOGOVIEW_LIBDECOR_FUNCTIONS(LOGOVIEW_LIBDECOR_MEMBER)
#undef LOGOVIEW_LIBDECOR_MEMBER
};

Library s_library;
// Tried once: a system without it shows windows without frames.
bool s_tried { false };

void on_error(libdecor*, libdecor_error, char const* message)
{
    std::fprintf(stderr, "Wayland: libdecor: %s\n", message);
}


void on_configure(libdecor_frame* frame, libdecor_configuration* configuration, void* data)
{
    auto& toplevel = *static_cast<Toplevel*>(data);
    int width = 0;
    int height = 0;
    if (!s_library.libdecor_configuration_get_content_size(configuration, frame, &width, &height)) {
        width = toplevel.width();
        height = toplevel.height();
    }
    libdecor_state* state = s_library.libdecor_state_new(width, height);
    s_library.libdecor_frame_commit(frame, state, configuration);
    s_library.libdecor_state_free(state);
    libdecor_window_state window_state = LIBDECOR_WINDOW_STATE_NONE;
    s_library.libdecor_configuration_get_window_state(configuration, &window_state);
    toplevel.configure(width, height, window_state & LIBDECOR_WINDOW_STATE_ACTIVE);
    toplevel.acknowledged();
}

void on_close(libdecor_frame*, void* data)
{
    static_cast<Toplevel*>(data)->handler().on_close();
}

// The frame changed: our surface shows its part again.
void on_commit(libdecor_frame*, void* data)
{
    wl_surface_commit(static_cast<Toplevel*>(data)->surface());
}

void on_dismiss_popup(libdecor_frame*, char const*, void*) { }

// Set at loading; the members reserved for later versions stay null.
libdecor_interface s_interface {};
libdecor_frame_interface s_frame_interface {};


bool load()
{
    if (s_tried)
        return s_library.context != nullptr;
    s_tried = true;
    s_interface.error = on_error;
    s_frame_interface.configure = on_configure;
    s_frame_interface.close = on_close;
    s_frame_interface.commit = on_commit;
    s_frame_interface.dismiss_popup = on_dismiss_popup;
    try {
        SharedLibrary const decor("libdecor-0.so.0", "Wayland");
        Library l;
#define LOGOVIEW_LIBDECOR_RESOLVE(name) decor.resolve(#name, l.name);
        LOGOVIEW_LIBDECOR_FUNCTIONS(LOGOVIEW_LIBDECOR_RESOLVE)
#undef LOGOVIEW_LIBDECOR_RESOLVE
        l.context = l.libdecor_new(g_connection.display, &s_interface);
        if (l.context)
            s_library = l;
    } catch (Error const&) {
        // Without libdecor, the windows go without frames.
    }
    return s_library.context != nullptr;
}

} // namespace

libdecor_frame* decorate(Toplevel& toplevel, ToplevelParams const& params)
{
    if (!load())
        return nullptr;
    Library& l = s_library;
    libdecor_frame* frame = l.libdecor_decorate(l.context, toplevel.surface(), &s_frame_interface, &toplevel);
    if (!frame)
        return nullptr;
    l.libdecor_frame_set_title(frame, params.title.c_str());
    l.libdecor_frame_set_app_id(frame, LOGOVIEW_APP_ID);
    if (params.fixed) {
        l.libdecor_frame_set_min_content_size(frame, params.width, params.height);
        l.libdecor_frame_set_max_content_size(frame, params.width, params.height);
        l.libdecor_frame_unset_capabilities(frame, static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN));
    }
    l.libdecor_frame_map(frame);
    return frame;
}

xdg_toplevel* decorated_toplevel(libdecor_frame* frame)
{
    return s_library.libdecor_frame_get_xdg_toplevel(frame);
}

void undecorate(libdecor_frame* frame)
{
    s_library.libdecor_frame_unref(frame);
}

void dispatch_decorations()
{
    if (s_library.context)
        s_library.libdecor_dispatch(s_library.context, 0);
}

void release_decorations()
{
    if (s_library.context)
        s_library.libdecor_unref(s_library.context);
    s_library = {};
    s_tried = false;
}

} // namespace platform::wayland
