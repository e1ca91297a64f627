// floor_wayland: the least a picture window can do on Wayland. Maps a
// 248x424 toplevel with one wl_shm buffer holding a 184x181 image, and ends
// when asked to close. What the compositor and process start cost alone, for
// scale, as floor is on X11.
#include "xdg-shell-client.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int s_width = 248;
constexpr int s_height = 424;

// Shared by the listeners, which get its address as their data pointer, and by main, which polls
// the two flags between dispatches. It lives on main's stack, so it outlasts each dispatch.
struct State {
    wl_compositor* compositor { nullptr };
    wl_shm* shm { nullptr };
    xdg_wm_base* wm_base { nullptr };
    bool configured { false };
    bool closed { false };
};

// Called once per global the compositor announces. Interfaces not named here are passed over, and
// a pointer stays null when its global never comes, which main checks after the roundtrip.
void on_global(void* data, wl_registry* registry, std::uint32_t name, char const* interface, std::uint32_t)
{
    auto* state = static_cast<State*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        state->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (std::strcmp(interface, wl_shm_interface.name) == 0)
        state->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0)
        state->wm_base = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}

void on_global_remove(void*, wl_registry*, std::uint32_t) { }

wl_registry_listener const s_registry_listener { on_global, on_global_remove };

// A compositor may treat a client that leaves pings unanswered as hung.
void on_ping(void*, xdg_wm_base* wm_base, std::uint32_t serial)
{
    xdg_wm_base_pong(wm_base, serial);
}

xdg_wm_base_listener const s_wm_base_listener { on_ping };

// The acknowledgement has to precede the commit that carries the first buffer; the flag then lets
// main go on to that commit.
void on_surface_configure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    static_cast<State*>(data)->configured = true;
}

xdg_surface_listener const s_surface_listener { on_surface_configure };

// The suggested size is ignored, since the one buffer has a fixed size.
void on_toplevel_configure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) { }

void on_toplevel_close(void* data, xdg_toplevel*)
{
    static_cast<State*>(data)->closed = true;
}

// The two null entries are for events of later protocol versions; they are not sent here because
// the shell is bound at version 1.
xdg_toplevel_listener const s_toplevel_listener { on_toplevel_configure, on_toplevel_close, nullptr, nullptr };

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    State state;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &s_registry_listener, &state);
    // Blocks until the compositor has handled the registry request, so on_global has run for the
    // initial globals.
    wl_display_roundtrip(display);
    if (!state.compositor || !state.shm || !state.wm_base)
        return 1;
    xdg_wm_base_add_listener(state.wm_base, &s_wm_base_listener, &state);

    wl_surface* surface = wl_compositor_create_surface(state.compositor);
    xdg_surface* shell_surface = xdg_wm_base_get_xdg_surface(state.wm_base, surface);
    xdg_surface_add_listener(shell_surface, &s_surface_listener, &state);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shell_surface);
    xdg_toplevel_add_listener(toplevel, &s_toplevel_listener, &state);
    xdg_toplevel_set_title(toplevel, "floor");
    // This commit has no buffer on purpose: it asks for the first configure, and attaching a
    // buffer before that is a protocol error.
    wl_surface_commit(surface);

    // The picture, drawn while the compositor answers.
    int const stride = s_width * 4;
    // 248 * 4 = 992 bytes a row, times 424 rows = 420608 bytes.
    int const size = stride * s_height;
    int fd = memfd_create("floor", MFD_CLOEXEC);
    // A new memfd is empty, and touching mapped pages past its end would raise SIGBUS.
    if (fd < 0 || ftruncate(fd, size) != 0)
        return 1;
    auto* pixels = static_cast<std::uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (int i = 0; i < s_width * s_height; ++i)
        pixels[i] = 0xFFF0F0F0;
    // Fills columns 16 to 199 of rows 224 to 404, inside the 248x424 buffer; the first index is
    // 224 * 248 + 16 = 55568.
    for (int y = 224; y < 224 + 181; ++y) {
        for (int x = 16; x < 16 + 184; ++x)
            pixels[y * s_width + x] = 0xFF33CC33;
    }
    wl_shm_pool* pool = wl_shm_create_pool(state.shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, s_width, s_height, stride, WL_SHM_FORMAT_XRGB8888);

    while (!state.configured && wl_display_dispatch(display) != -1) { }
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, s_width, s_height);
    wl_surface_commit(surface);
    // Dispatching also sends the queued attach, damage and commit before it waits; -1 means the
    // connection failed.
    while (!state.closed && wl_display_dispatch(display) != -1) { }

    wl_display_disconnect(display);
    return 0;
}
