// Frames drawn by the client, through libdecor, where the compositor draws
// none (it offers no xdg-decoration). libdecor is loaded then and only
// then: loading it costs a start more than its frames are worth elsewhere.
#include "wayland_backend.h"

#include <libdecor.h>

#include <dlfcn.h>

#include <cstdio>

namespace platform::wayland {

namespace {

// The functions of libdecor used here, looked up when it is loaded.
struct Library {
    void* handle { nullptr };
    libdecor* context { nullptr };
    decltype(&libdecor_new) new_context;
    decltype(&libdecor_unref) unref;
    decltype(&libdecor_dispatch) dispatch;
    decltype(&libdecor_decorate) decorate;
    decltype(&libdecor_frame_unref) frame_unref;
    decltype(&libdecor_frame_set_title) set_title;
    decltype(&libdecor_frame_set_app_id) set_app_id;
    decltype(&libdecor_frame_set_min_content_size) set_min_content_size;
    decltype(&libdecor_frame_set_max_content_size) set_max_content_size;
    decltype(&libdecor_frame_unset_capabilities) unset_capabilities;
    decltype(&libdecor_frame_map) map;
    decltype(&libdecor_frame_get_xdg_toplevel) get_xdg_toplevel;
    decltype(&libdecor_frame_commit) commit;
    decltype(&libdecor_state_new) state_new;
    decltype(&libdecor_state_free) state_free;
    decltype(&libdecor_configuration_get_content_size) get_content_size;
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
    if (!s_library.get_content_size(configuration, frame, &width, &height)) {
        width = toplevel.width();
        height = toplevel.height();
    }
    libdecor_state* state = s_library.state_new(width, height);
    s_library.commit(frame, state, configuration);
    s_library.state_free(state);
    toplevel.configure(width, height);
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

template<typename Function>
bool look_up(Function& function, char const* name)
{
    function = reinterpret_cast<Function>(dlsym(s_library.handle, name));
    return function != nullptr;
}

bool load()
{
    if (s_tried)
        return s_library.context != nullptr;
    s_tried = true;
    Library& l = s_library;
    l.handle = dlopen("libdecor-0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!l.handle)
        return false;
    bool const found = look_up(l.new_context, "libdecor_new") && look_up(l.unref, "libdecor_unref")
        && look_up(l.dispatch, "libdecor_dispatch") && look_up(l.decorate, "libdecor_decorate")
        && look_up(l.frame_unref, "libdecor_frame_unref") && look_up(l.set_title, "libdecor_frame_set_title")
        && look_up(l.set_app_id, "libdecor_frame_set_app_id")
        && look_up(l.set_min_content_size, "libdecor_frame_set_min_content_size")
        && look_up(l.set_max_content_size, "libdecor_frame_set_max_content_size")
        && look_up(l.unset_capabilities, "libdecor_frame_unset_capabilities") && look_up(l.map, "libdecor_frame_map")
        && look_up(l.get_xdg_toplevel, "libdecor_frame_get_xdg_toplevel") && look_up(l.commit, "libdecor_frame_commit")
        && look_up(l.state_new, "libdecor_state_new") && look_up(l.state_free, "libdecor_state_free")
        && look_up(l.get_content_size, "libdecor_configuration_get_content_size");
    s_interface.error = on_error;
    s_frame_interface.configure = on_configure;
    s_frame_interface.close = on_close;
    s_frame_interface.commit = on_commit;
    s_frame_interface.dismiss_popup = on_dismiss_popup;
    if (found)
        l.context = l.new_context(g_connection.display, &s_interface);
    if (!l.context) {
        dlclose(l.handle);
        l.handle = nullptr;
    }
    return l.context != nullptr;
}

} // namespace

libdecor_frame* decorate(Toplevel& toplevel, ToplevelParams const& params)
{
    if (!load())
        return nullptr;
    Library& l = s_library;
    libdecor_frame* frame = l.decorate(l.context, toplevel.surface(), &s_frame_interface, &toplevel);
    if (!frame)
        return nullptr;
    l.set_title(frame, params.title.c_str());
    if (!params.app_id.empty())
        l.set_app_id(frame, params.app_id.c_str());
    if (params.fixed) {
        l.set_min_content_size(frame, params.width, params.height);
        l.set_max_content_size(frame, params.width, params.height);
        l.unset_capabilities(frame, static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE | LIBDECOR_ACTION_FULLSCREEN));
    }
    l.map(frame);
    return frame;
}

xdg_toplevel* decorated_toplevel(libdecor_frame* frame)
{
    return s_library.get_xdg_toplevel(frame);
}

void undecorate(libdecor_frame* frame)
{
    s_library.frame_unref(frame);
}

void dispatch_decorations()
{
    if (s_library.context)
        s_library.dispatch(s_library.context, 0);
}

void release_decorations()
{
    if (s_library.context)
        s_library.unref(s_library.context);
    if (s_library.handle)
        dlclose(s_library.handle);
    s_library = {};
    s_tried = false;
}

} // namespace platform::wayland
