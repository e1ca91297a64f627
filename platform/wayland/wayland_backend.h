// State shared by the files of the Wayland back end (the report among them):
// the connection and its globals, toplevel surfaces with their buffers, and
// the seat's input.
#pragma once

#include "platform/accessibility/accessibility.h"
#include "platform/report/report_model.h"
#include "platform/window_core.h"
#include "wayland.h"
#include "wayland_library.h"

#include "xdg-activation-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct libdecor_frame;

namespace platform::wayland {

// A wl_shm buffer of its own memory (ARGB8888, premultiplied; ours are
// opaque), written only while the compositor does not hold it.
struct ShmBuffer {
    ShmBuffer(int buffer_width, int buffer_height);
    ~ShmBuffer();
    ShmBuffer(ShmBuffer const&) = delete;
    ShmBuffer& operator=(ShmBuffer const&) = delete;

    int const width;
    int const height;
    wl_buffer* buffer { nullptr };
    std::uint32_t* pixels { nullptr };
    // Attached and not released yet: the compositor may read it.
    bool busy { false };
};

// What a toplevel hears of the compositor.
class ToplevelHandler {
public:
    virtual ~ToplevelHandler() = default;
    // The compositor's size for the client area (0: the client chooses);
    // the surface is ready for a frame. Whether a new frame is to come:
    // if not, the surface takes the configure as it is.
    virtual bool on_configure(int width, int height) = 0;
    virtual void on_close() = 0;
    // The compositor activated the toplevel or took that away.
    virtual void on_activated(bool active) = 0;
};

class Toplevel;

struct ToplevelParams {
    std::string title;
    Toplevel const* parent { nullptr };
    // The client area asked for, and whether it stays so (minimum =
    // maximum) or the user may resize it.
    int width { 0 };
    int height { 0 };
    bool fixed { false };
};

// A surface in the toplevel role with its frame (drawn by the compositor
// where it offers, else by libdecor) and its buffers: what a window and the
// report have in common.
class Toplevel {
public:
    Toplevel(ToplevelParams const& params, ToplevelHandler& handler);
    ~Toplevel();
    Toplevel(Toplevel const&) = delete;
    Toplevel& operator=(Toplevel const&) = delete;

    wl_surface* surface() const { return m_surface; }
    xdg_toplevel* toplevel() const;
    // Configured, and no frame of ours is waiting for the compositor: a
    // new frame may go out.
    bool ready() const { return m_configured && !m_frame_pending; }
    // A buffer of that size that the compositor does not hold.
    ShmBuffer& free_buffer(int width, int height);
    // Shows the buffer as the surface's content, the whole of it damaged,
    // and asks to hear when the next frame may come.
    void present(ShmBuffer& buffer);
    void release_buffers();

    // The client area as last asked for or configured.
    int width() const { return m_width; }
    int height() const { return m_height; }

    // For the compositor's events: the size it asks (0: ours) and whether
    // the toplevel is the active one, then its configure acknowledged.
    void configure(int width, int height, bool activated);
    void acknowledged();
    void frame_done();
    ToplevelHandler& handler() { return m_handler; }
    // The compositor leaves the frame to us: libdecor draws it, or, without
    // libdecor, there is none.
    void draw_own_frame();

private:
    // The xdg_toplevel role, asking for the compositor's frame or not.
    void take_role(bool ask_for_frame);

    ToplevelHandler& m_handler;
    ToplevelParams m_params;
    wl_surface* m_surface { nullptr };
    xdg_surface* m_xdg_surface { nullptr };
    xdg_toplevel* m_xdg_toplevel { nullptr };
    zxdg_toplevel_decoration_v1* m_decoration { nullptr };
    libdecor_frame* m_frame { nullptr };
    wl_callback* m_frame_callback { nullptr };
    int m_width;
    int m_height;
    int m_asked_width { 0 };
    int m_asked_height { 0 };
    bool m_activated { false };
    bool m_configured { false };
    bool m_frame_pending { false };
    std::vector<std::unique_ptr<ShmBuffer>> m_buffers;
    // The buffer last shown, while it lives.
    ShmBuffer* m_shown { nullptr };
    bool m_show_again { false };
};

class WaylandWindow final : public Window, public ToplevelHandler {
public:
    WaylandWindow(WindowParams const& params, bool is_application_window);
    ~WaylandWindow() override;

    std::string const caption;
    // While shown.
    std::unique_ptr<Toplevel> toplevel;

    bool on_configure(int width, int height) override;
    void on_close() override;
    void on_activated(bool active) override { accessibility::window_activated(this, active); }

private:
    void make_back_buffer(int, int) override { }
    void free_back_buffer() override;
    std::unique_ptr<Canvas> back_buffer_canvas() override;
    void present() override;

    ShmBuffer* m_drawing { nullptr };
};

// Where the seat's input goes: the open report. Our other windows take none.
class InputTarget {
public:
    virtual ~InputTarget() = default;
    virtual wl_surface* surface() const = 0;
    virtual void key(ReportKey key) = 0;
    // The primary button, or the pointer's move, at (x, y) of the surface.
    virtual void pointer_down(int x, int y) = 0;
    virtual void pointer_moved(int x, int y) = 0;
    virtual void pointer_up(int x, int y) = 0;
};

struct Connection {
    wl_display* display { nullptr };
    wl_registry* registry { nullptr };
    wl_compositor* compositor { nullptr };
    wl_shm* shm { nullptr };
    xdg_wm_base* wm_base { nullptr };
    zxdg_decoration_manager_v1* decoration_manager { nullptr };
    xdg_activation_v1* activation { nullptr };
    wl_seat* seat { nullptr };
    wl_keyboard* keyboard { nullptr };
    wl_pointer* pointer { nullptr };
    xkb_context* xkb { nullptr };
    xkb_keymap* keymap { nullptr };
    xkb_state* keyboard_state { nullptr };
    wl_surface* keyboard_focus { nullptr };
    wl_surface* pointer_focus { nullptr };
    int pointer_x { 0 };
    int pointer_y { 0 };
    // The core, whose list of windows is ours too.
    Backend* core { nullptr };
    // The open report, if any: it alone takes input.
    InputTarget* modal { nullptr };
};

extern Connection g_connection;

// A failure as platform::Error: "Wayland: " and what failed.
Error error(std::string_view what);

// The shown window of that surface, or none.
WaylandWindow* find_window(wl_surface* surface);

// Reads and handles whatever the compositor sent, and paints the windows
// that wait for it and may.
void process_events();
// Waits until the compositor sends something or timeout_ms pass (never,
// when negative); whether something came.
bool wait_for_events(int timeout_ms);

// Seat and keyboard: set up when the seat is announced.
void bind_seat(wl_registry* registry, std::uint32_t name, std::uint32_t version);
void release_input();
// Asks the compositor to activate the surface, as for the user's action of
// serial on another of our surfaces.
void activate(wl_surface* surface, wl_surface* requesting, std::uint32_t serial);

// Client-side frames from libdecor, for a compositor that draws none; loaded
// at the first toplevel that needs one. Null when it cannot be had.
libdecor_frame* decorate(Toplevel& toplevel, ToplevelParams const& params);
xdg_toplevel* decorated_toplevel(libdecor_frame* frame);
void undecorate(libdecor_frame* frame);
// Runs libdecor's own work (its frames' surfaces) with the connection's.
// Sends every queued request; where the socket is full, waits until it
// takes them. Ends the program when the connection is lost.
void flush();
void dispatch_decorations();
void release_decorations();

int show_report(accessibility::Host& host, Window* owner, Report const& report);

} // namespace platform::wayland
