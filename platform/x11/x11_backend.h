// State shared by the files of the X11 back end (the report dialog among
// them).
#pragma once

#include "platform/platform.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrender.h>

#include <functional>
#include <string_view>
#include <vector>

namespace platform {

struct Window {
    ::Window id { None };
    WindowListener* listener { nullptr };
    bool application_window { false };
    int width { 0 };
    int height { 0 };
    bool mapped { false };
    bool paint_pending { false };
    // Shown, and not painted since: its first frame is still to come.
    bool first_frame_due { false };
    // The back buffer every paint draws into before it is copied on screen.
    Pixmap back_buffer { None };
    int back_width { 0 };
    int back_height { 0 };
    ::Picture back_picture { None };  // for blending, made on first use
    // The icon's images while they wait to be sent (none: no icon).
    IconImages icon;
    bool icon_pending { false };
};

struct Bitmap {
    Pixmap pixmap { None };
    ::Picture picture { None };  // premultiplied bitmaps only
    int width { 0 };
    int height { 0 };
    bool premultiplied { false };
};

namespace x11 {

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
    std::vector<Window*> windows;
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
    return window->id;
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

Window* find_window(::Window id);
// Handles one event read from the server; a nested loop (the report
// dialog's) passes on here what is not its own, so the windows repaint.
void dispatch_event(XEvent& event);
// Reads every queued event and paints the windows waiting for it. A nested
// loop (the report dialog's) passes intercept, which sees each event first
// and returns true for those it has dealt with.
void process_events(std::function<bool(XEvent&)> const& intercept);
// Draws the window through its listener into its back buffer, then on screen.
void paint(Window& window);
// Frees the back buffer of a window being destroyed.
void release_back_buffer(Window& window);
// A pixel value of the screen's visual for 0xRRGGBB.
unsigned long pixel_for(std::uint32_t rgb);
// Looks up blending (the RENDER extension and its picture formats).
void look_up_render();
// Makes sure blending is available; throws platform::Error when it is not.
void require_render();

} // namespace x11
} // namespace platform
