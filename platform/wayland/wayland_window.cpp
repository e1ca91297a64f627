// The Wayland back end: the connection and its globals, top-level windows,
// and the event loop.
//
// What the protocol leaves out, and this back end with it: a client cannot
// place its windows (WindowParams' position goes unused), has no hidden
// window of its own to lead the others (the application window is never
// shown), and cannot give a window an icon (the compositor takes it from the
// desktop entry that app_id names: LOGOVIEW_APP_ID, the entry's file name).
#include "wayland_backend.h"

#include "platform/memory_canvas.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::wayland {

Connection g_connection;

Error error(std::string_view what)
{
    return Error { "Wayland: " + std::string(what) };
}

namespace {

void on_ping(void*, xdg_wm_base* base, std::uint32_t serial)
{
    xdg_wm_base_pong(base, serial);
}

xdg_wm_base_listener const s_wm_base_listener { on_ping };

template<typename Interface>
Interface* bind(wl_registry* registry, std::uint32_t name, wl_interface const& interface, std::uint32_t version,
    std::uint32_t wanted)
{
    return static_cast<Interface*>(wl_registry_bind(registry, name, &interface, std::min(version, wanted)));
}

void on_global(void*, wl_registry* registry, std::uint32_t name, char const* interface, std::uint32_t version)
{
    Connection& c = g_connection;
    std::string_view const which = interface;
    // Version 4 for damage in buffer coordinates.
    if (which == wl_compositor_interface.name && version >= 4)
        c.compositor = bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
    else if (which == wl_shm_interface.name)
        c.shm = bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    else if (which == xdg_wm_base_interface.name) {
        c.wm_base = bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(c.wm_base, &s_wm_base_listener, nullptr);
    } else if (which == zxdg_decoration_manager_v1_interface.name)
        c.decoration_manager
            = bind<zxdg_decoration_manager_v1>(registry, name, zxdg_decoration_manager_v1_interface, version, 1);
    else if (which == xdg_activation_v1_interface.name)
        c.activation = bind<xdg_activation_v1>(registry, name, xdg_activation_v1_interface, version, 1);
    else if (which == wl_seat_interface.name && !c.seat)
        bind_seat(registry, name, version);
}

void on_global_remove(void*, wl_registry*, std::uint32_t) { }

wl_registry_listener const s_registry_listener { on_global, on_global_remove };

// Why the connection failed: a protocol error names the object and the code.
std::string connection_failure()
{
    wl_display* display = g_connection.display;
    int const code = wl_display_get_error(display);
    if (code != EPROTO)
        return std::string("lost the connection to the compositor: ") + std::strerror(code);
    wl_interface const* interface = nullptr;
    std::uint32_t object = 0;
    std::uint32_t const error_code = wl_display_get_protocol_error(display, &interface, &object);
    return "protocol error " + std::to_string(error_code) + " on " + (interface ? interface->name : "an unknown interface") + "@"
        + std::to_string(object);
}

// The connection is gone for good (the compositor ended, or it found a
// fault in what we sent): nothing more can be shown. The diagnostic log and
// stderr say why.
[[noreturn]] void connection_lost()
{
    std::string const message = error(connection_failure()).message;
    write_diagnostic(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

void disconnect()
{
    Connection& c = g_connection;
    release_input();
    release_decorations();
    if (c.activation)
        xdg_activation_v1_destroy(c.activation);
    if (c.decoration_manager)
        zxdg_decoration_manager_v1_destroy(c.decoration_manager);
    // Whatever was bound: a start that failed may lack any of them.
    if (c.wm_base)
        xdg_wm_base_destroy(c.wm_base);
    if (c.shm)
        wl_shm_destroy(c.shm);
    if (c.compositor)
        wl_compositor_destroy(c.compositor);
    wl_registry_destroy(c.registry);
    wl_display_disconnect(c.display);
    c = {};
}

void connect()
{
    load_wayland();
    Connection& c = g_connection;
    int const answered_socket = take_answered_socket();
    c.display = answered_socket != -1 ? wl_display_connect_to_fd(answered_socket) : wl_display_connect(nullptr);
    if (!c.display) {
        char const* name = std::getenv("WAYLAND_DISPLAY");
        throw error(std::string("cannot connect to the compositor \"") + (name ? name : "wayland-0") + "\": "
            + std::strerror(errno));
    }
    c.registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(c.registry, &s_registry_listener, nullptr);
    // The globals; what binding them sends (the seat's abilities) comes
    // with the events of the first frame.
    bool const answered = wl_display_roundtrip(c.display) != -1;
    char const* missing = !c.compositor ? "wl_compositor 4" : !c.shm ? "wl_shm" : !c.wm_base ? "xdg_wm_base" : nullptr;
    if (!answered || missing) {
        std::string const why = answered ? std::string("the compositor offers no ") + missing : connection_failure();
        disconnect();
        throw error(why);
    }
}

WaylandWindow* wayland_window(Window* window)
{
    return static_cast<WaylandWindow*>(window);
}

class WaylandBackend final : public Backend, public accessibility::Host {
public:
    char const* name() const override { return "Wayland"; }

    void initialize() override
    {
        if (!g_connection.display) {
            connect();
            g_connection.core = this;
        }
    }

    // Our buffers are 32-bit ARGB; the colour is 24 bits of it.
    int screen_depth() override { return 24; }

    // No protocol for a window's icon: the desktop file gives it.
    bool takes_icons() const override { return false; }

    Window* active_window() override { return find_window(g_connection.keyboard_focus); }

    Bitmap* create_bitmap(int width, int height, std::unique_ptr<std::uint32_t[]> pixels, bool premultiplied) override
    {
        // Composed by us, with no server to refuse blending.
        return new MemoryBitmap(width, height, premultiplied, std::move(pixels));
    }

    Bitmap* create_bitmap_of_rows(int width, int height, std::uint8_t const* rgba, std::size_t stride, bool blended) override
    {
        return new MemoryBitmap(width, height, blended, rgba, stride);
    }

    void process_messages() override { process_events(); }

private:
    void native_finalize() override
    {
        if (g_connection.display)
            disconnect();
    }

    std::unique_ptr<Window> make_application_window(std::string const&, WindowListener* listener) override
    {
        // The protocol has no hidden window to lead the others: this one
        // never gets a surface, and its title goes nowhere (the app_id of
        // every toplevel names the program's desktop entry instead).
        WindowParams params;
        params.listener = listener;
        return std::make_unique<WaylandWindow>(params, true);
    }

    std::unique_ptr<Window> make_window(WindowParams const& params) override
    {
        WindowParams sized = params;
        sized.client_width = std::max(params.client_width, 1);
        sized.client_height = std::max(params.client_height, 1);
        return std::make_unique<WaylandWindow>(sized, false);
    }

    void native_show(Window& window) override
    {
        auto* shown = wayland_window(&window);
        if (shown->application_window || shown->toplevel)
            return;
        // A new surface each time: a hidden toplevel is gone, as a client
        // cannot unmap one and map it again otherwise.
        shown->release_back_buffer();
        ToplevelParams params;
        params.title = shown->caption;
        params.width = shown->client_width;
        params.height = shown->client_height;
        shown->toplevel = std::make_unique<Toplevel>(params, *shown);
    }

    void native_hide(Window& window) override
    {
        auto* hidden = wayland_window(&window);
        hidden->release_back_buffer();
        hidden->toplevel.reset();
    }

    // Once configured, and while no frame of ours waits for the compositor.
    bool takes_frame(Window const& window) const override
    {
        auto const& toplevel = static_cast<WaylandWindow const&>(window).toplevel;
        return window.visible() && toplevel && toplevel->ready();
    }

    bool native_wait(int timeout_ms) override { return wait_for_events(timeout_ms); }

    int native_show_report(Window* owner, Report const& report) override { return wayland::show_report(*this, owner, report); }

    void start_accessibility() override { accessibility::start(*this); }
    // No client knows where its windows are: extents are the window's own.
    std::optional<accessibility::Point> client_origin(Window const*) const override { return std::nullopt; }

    // No protocol for a window's icon: the desktop file gives it.
    void apply_icon(Window&, IconImages const&) override { }
};

// Reads what the compositor sent, without waiting; false when nothing had
// come.
bool read_events(int timeout_ms)
{
    wl_display* display = g_connection.display;
    // Events already read in would not wake the poll.
    if (wl_display_prepare_read(display) != 0)
        return true;
    flush();
    // The accessibility bus is served beside the display.
    pollfd fds[] = { { wl_display_get_fd(display), POLLIN, 0 },
        { accessibility::descriptor(), accessibility::poll_events(), 0 } };
    int ready;
    do
        ready = poll(fds, fds[1].fd < 0 ? 1 : 2, timeout_ms);
    while (ready == -1 && errno == EINTR);
    if (ready <= 0 || !(fds[0].revents & POLLIN)) {
        wl_display_cancel_read(display);
        return ready > 0;
    }
    if (wl_display_read_events(display) == -1)
        connection_lost();
    return true;
}

} // namespace

WaylandWindow* find_window(wl_surface* surface)
{
    if (!g_connection.core || !surface)
        return nullptr;
    for (Window* window : g_connection.core->windows()) {
        auto* shown = wayland_window(window);
        if (shown->toplevel && shown->toplevel->surface() == surface)
            return shown;
    }
    return nullptr;
}

std::unique_ptr<Backend> make_backend()
{
    return std::make_unique<WaylandBackend>();
}

void process_events()
{
    wl_display* display = g_connection.display;
    accessibility::dispatch();
    for (;;) {
        read_events(0);
        int const dispatched = wl_display_dispatch_pending(display);
        if (dispatched == -1)
            connection_lost();
        dispatch_decorations();
        // One frame for every invalidation since the last, once the
        // compositor is ready for it.
        bool const painted = g_connection.core && g_connection.core->paint_due_windows();
        flush();
        if (dispatched == 0 && !painted)
            return;
    }
}

void flush()
{
    wl_display* display = g_connection.display;
    while (wl_display_flush(display) == -1) {
        if (errno != EAGAIN)
            connection_lost();
        // The socket is full: the requests wait in our buffer until it
        // takes more.
        pollfd fd { wl_display_get_fd(display), POLLOUT, 0 };
        while (poll(&fd, 1, -1) == -1 && errno == EINTR) { }
    }
}

bool wait_for_events(int timeout_ms)
{
    return read_events(timeout_ms);
}

} // namespace platform::wayland
