// State shared by the files of the X11 back end (the report dialog among
// them).
#pragma once

#include "platform/report/report_model.h"
#include "platform/window_core.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include <functional>
#include <string_view>
#include <vector>

namespace platform {

namespace x11 {

class X11Window final : public Window {
public:
    X11Window(::Window window_id, WindowListener* window_listener, bool is_application_window, int width, int height)
        : Window(window_listener, is_application_window, width, height)
        , id(window_id)
    {
    }
    ~X11Window() override;

    ::Window const id;
    bool mapped { false };

private:
    void make_back_buffer(int width, int height) override;
    void free_back_buffer() override;
    std::unique_ptr<Canvas> back_buffer_canvas() override;
    void present() override;

    // The back buffer every paint draws into before it is copied on screen.
    Pixmap m_back_buffer { None };
    ::Picture m_back_picture { None };  // for blending, made on first use
};

class X11Bitmap final : public Bitmap {
public:
    X11Bitmap(int pixel_width, int pixel_height, bool is_premultiplied)
        : Bitmap(pixel_width, pixel_height, is_premultiplied)
    {
    }
    ~X11Bitmap() override;

    Pixmap pixmap { None };
    ::Picture picture { None };  // premultiplied bitmaps only
};

enum class AtomName {
    WmProtocols,
    WmDeleteWindow,
    WmClientLeader,
    NetWmName,
    NetWmIconName,
    NetWmIcon,
    NetWmPid,
    NetCloseWindow,
    Utf8String,
    Count,
};

struct Connection {
    Display* display { nullptr };
    int screen { 0 };
    ::Window root { None };
    Visual* visual { nullptr };
    int depth { 0 };
    GC gc { nullptr };
    Atom atoms[static_cast<int>(AtomName::Count)] {};
    std::vector<X11Window*> windows;
    // Blending, looked up at the start; why it cannot be used, if it cannot.
    char const* render_missing { nullptr };
    XRenderPictFormat* argb32_format { nullptr };
    XRenderPictFormat* screen_format { nullptr };
};

extern Connection g_connection;

inline Atom atom(AtomName name)
{
    return g_connection.atoms[static_cast<int>(name)];
}

inline Display* display()
{
    return g_connection.display;
}

inline ::Window native_handle(Window const* window)
{
    return static_cast<X11Window const*>(window)->id;
}

// A failure of the window system as platform::Error: "X11: ", what failed,
// and the server's text for the error code when there is one.
Error error(std::string_view what, int code = Success);

// Keeps the protocol errors of the requests made while it lives instead of
// printing them, so that a failure can reach the caller as an Error.
class ErrorTrap {
public:
    ErrorTrap();
    // Waits for the server, so that no error of the trapped requests is left
    // to the default handler.
    ~ErrorTrap();
    ErrorTrap(ErrorTrap const&) = delete;
    ErrorTrap& operator=(ErrorTrap const&) = delete;

    // Waits for the server; throws error(what, code) for the first request
    // that failed.
    void check(std::string_view what);

private:
    XErrorHandler m_previous;
    bool m_checked { false };
};

// The back end; its state is g_connection.
std::unique_ptr<Backend> make_backend();

X11Window* find_window(::Window id);
// Handles one event read from the server; a nested loop (the report
// dialog's) passes on here what is not its own, so the windows repaint.
void dispatch_event(XEvent& event);
// Reads every queued event and paints the windows waiting for it. A nested
// loop (the report dialog's) passes intercept, which sees each event first
// and returns true for those it has dealt with.
void process_events(std::function<bool(XEvent&)> const& intercept);
// Waits for the server until an event comes or timeout_ms pass (never,
// when negative); whether an event came.
bool wait_for_event(int timeout_ms);
// The report with the window of the report component.
int show_report(Window* owner, Report const& report);
// A picture on the server, for create_bitmap.
Bitmap* upload_bitmap(int width, int height, std::span<std::uint32_t const> pixels, bool premultiplied);
// A pixel value of the screen's visual for 0xRRGGBB.
unsigned long pixel_for(std::uint32_t rgb);
// Looks up blending (the RENDER extension and its picture formats).
void look_up_render();
// Makes sure blending is available; throws platform::Error when it is not.
void require_render();

} // namespace x11
} // namespace platform
