// State shared by the files of the X11 back end (the report dialog among
// them). It speaks the protocol through XCB: a start loads no more than the
// protocol library and its RENDER part.
#pragma once

#include "platform/accessibility/accessibility.h"
#include "platform/report/report_model.h"
#include "platform/window_core.h"

#include "xcb_library.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace x11 {

class X11Bitmap;

class X11Window final : public Window {
public:
    X11Window(xcb_window_t window_id, WindowListener* window_listener, bool is_application_window, int width, int height)
        : Window(window_listener, is_application_window, width, height)
        , id(window_id)
    {
    }
    ~X11Window() override;

    xcb_window_t const id;
    bool mapped { false };

private:
    void make_back_buffer(int width, int height) override;
    void free_back_buffer() override;
    std::unique_ptr<Canvas> back_buffer_canvas() override;
    void present() override;

    // The back buffer every paint draws into before it is copied on screen.
    xcb_pixmap_t m_back_buffer { XCB_NONE };
    xcb_render_picture_t m_back_picture { XCB_NONE };  // for blending, made on first use
    // Bitmaps this paint drew before they were settled: settled once the
    // frame is out.
    std::vector<X11Bitmap const*> m_unsettled;
};

class X11Bitmap final : public Bitmap {
public:
    X11Bitmap(int pixel_width, int pixel_height, bool is_premultiplied)
        : Bitmap(pixel_width, pixel_height, is_premultiplied)
    {
    }
    ~X11Bitmap() override;

    // Throws the first failure of the requests that made it, once. Neither
    // making nor drawing a bitmap waits for the server: a window settles
    // what it drew once its frame is out. A refused bitmap draws nothing.
    void settle() const;
    bool settled() const { return !made; }

    // Both XCB_NONE once refused.
    mutable xcb_pixmap_t pixmap { XCB_NONE };
    mutable xcb_render_picture_t picture { XCB_NONE };  // premultiplied bitmaps only
    // Until settled: the pixmap's creation, its picture's (premultiplied
    // bitmaps only), and every other request that made or drew it.
    mutable std::optional<xcb_void_cookie_t> made;
    mutable std::optional<xcb_void_cookie_t> picture_made;
    mutable std::vector<xcb_void_cookie_t> pending;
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
    // The report's.
    NetWmPing,
    NetWmWindowType,
    NetWmWindowTypeDialog,
    NetWmState,
    NetWmStateModal,
    MotifWmHints,
    WmLocaleName,
    Count,
};

struct Connection {
    xcb_connection_t* connection { nullptr };
    xcb_screen_t* screen { nullptr };
    xcb_window_t root { XCB_NONE };
    xcb_visualtype_t* visual { nullptr };
    int depth { 0 };
    xcb_gcontext_t gc { XCB_NONE };
    xcb_atom_t atoms[static_cast<int>(AtomName::Count)] {};
    // The core, whose list of windows is ours too.
    Backend* core { nullptr };
    // An event taken from the connection while waiting, not handled yet.
    xcb_generic_event_t* held_event { nullptr };
    // Blending, looked up at the start; why it cannot be used, if it cannot.
    char const* render_missing { nullptr };
    xcb_render_pictformat_t argb32_format { XCB_NONE };
    xcb_render_pictformat_t screen_format { XCB_NONE };
};

extern Connection g_connection;

inline xcb_atom_t atom(AtomName name)
{
    return g_connection.atoms[static_cast<int>(name)];
}

inline xcb_connection_t* connection()
{
    return g_connection.connection;
}

// Waits until the server has handled every request sent so far.
void sync();

inline xcb_window_t native_handle(Window const* window)
{
    return static_cast<X11Window const*>(window)->id;
}

// A failure of the window system as platform::Error: "X11: ", what failed,
// and the server's text for the error code when there is one.
Error error(std::string_view what, int code = 0);

// The server's text for a protocol error code, as the X client library
// words it ("BadAlloc (insufficient resources for operation)").
std::string error_text(int code);

// The property's format-8 or format-32 data, replacing what was there.
void set_property(xcb_window_t id, xcb_atom_t property, xcb_atom_t type, std::string_view text);
void set_property(xcb_window_t id, xcb_atom_t property, xcb_atom_t type, std::span<std::uint32_t const> values);

// The window's title in the old property (WM_NAME, or WM_ICON_NAME with
// icon set) and its UTF-8 twin; the old one is ISO Latin-1 where every
// character has a code there.
void set_title(xcb_window_t id, std::string const& text, bool icon = false);
// The process and host the window belongs to.
void set_process_properties(xcb_window_t id);

// Raises and maps the window, as the X client library's XMapRaised.
void map_raised(xcb_window_t id);
// Gives the window the focus when it is viewable.
void focus_if_viewable(xcb_window_t id);

// The back end; its state is g_connection.
std::unique_ptr<Backend> make_backend();

X11Window* find_window(xcb_window_t id);
// The window an event is for (its event window), or XCB_NONE.
xcb_window_t event_window(xcb_generic_event_t const& event);
// The event's type without the bit of events sent by a client.
inline int event_type(xcb_generic_event_t const& event)
{
    return event.response_type & 0x7F;
}
// WM_DELETE_WINDOW, or a _NET_CLOSE_WINDOW sent to the window itself.
bool is_close_request(xcb_client_message_event_t const& message);
// Handles one event read from the server; a nested loop (the report
// dialog's) passes on here what is not its own, so the windows repaint.
void dispatch_event(xcb_generic_event_t& event);
// Reads every queued event and paints the windows waiting for it. A nested
// loop (the report dialog's) passes intercept, which sees each event first
// and returns true for those it has dealt with.
void process_events(std::function<bool(xcb_generic_event_t&)> const& intercept);
// Waits for the server until an event comes or timeout_ms pass (never,
// when negative); whether an event came.
bool wait_for_event(int timeout_ms);
// The report with the window of the report component; host shows it to
// assistive technology.
int show_report(accessibility::Host& host, Window* owner, Report const& report);
// Whether a focus event means that its window gained (true) or lost (false)
// the keyboard focus; none for the moves within a window and the grabs.
std::optional<bool> activation_change(xcb_generic_event_t const& event);
// Where the window's top-left corner is on the root window.
std::optional<accessibility::Point> root_position(xcb_window_t id);
// A picture on the server, for create_bitmap.
Bitmap* upload_bitmap(int width, int height, std::span<std::uint32_t const> pixels, bool premultiplied);
// The same from a picture's rows (Backend::create_bitmap_of_rows).
Bitmap* upload_bitmap_of_rows(int width, int height, std::uint8_t const* rgba, std::size_t stride, bool blended);
// A pixel value of the screen's visual for 0xRRGGBB.
std::uint32_t pixel_for(std::uint32_t rgb);
// Asks for the RENDER extension's picture formats; look_up_render reads
// the answer, so that other requests can go in between.
void ask_for_render();
void look_up_render();
// Makes sure blending is available; throws platform::Error when it is not.
void require_render();

} // namespace x11
} // namespace platform
