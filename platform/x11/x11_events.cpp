// Events from the server, one handler per event type. Close requests and
// exposures funnel into the window's listener.
#include "x11_backend.h"

namespace platform {
namespace {

using namespace x11;

// The last exposure of a series paints at once, so that a window repaints
// even while a nested loop holds the event queue.
void on_expose(xcb_generic_event_t& event)
{
    auto const& expose = reinterpret_cast<xcb_expose_event_t&>(event);
    X11Window* window = find_window(expose.window);
    if (!window)
        return;
    g_connection.core->input_damage(*window);
    if (expose.count == 0)
        g_connection.core->paint_if_due(*window);
}

void on_configure(xcb_generic_event_t& event)
{
    auto const& configure = reinterpret_cast<xcb_configure_notify_event_t&>(event);
    if (Window* window = find_window(configure.window)) {
        window->client_width = configure.width;
        window->client_height = configure.height;
    }
}

void on_map(xcb_generic_event_t& event)
{
    if (X11Window* window = find_window(reinterpret_cast<xcb_map_notify_event_t&>(event).window))
        window->mapped = true;
}

void on_unmap(xcb_generic_event_t& event)
{
    if (X11Window* window = find_window(reinterpret_cast<xcb_unmap_notify_event_t&>(event).window))
        window->mapped = false;
}

// WM_DELETE_WINDOW from the window manager (close box, Alt+F4, window menu),
// or _NET_CLOSE_WINDOW sent straight to one of our windows.
void on_client_message(xcb_generic_event_t& event)
{
    auto const& message = reinterpret_cast<xcb_client_message_event_t&>(event);
    Window* window = find_window(message.window);
    if (window && x11::is_close_request(message))
        g_connection.core->input_close_request(*window);
}

void on_focus(xcb_generic_event_t& event)
{
    X11Window* window = find_window(event_window(event));
    if (auto const active = activation_change(event); window && active)
        accessibility::window_activated(window, *active);
}

using Handler = void (*)(xcb_generic_event_t&);

// The core event types run up to the generic event's.
constexpr int event_types = XCB_GE_GENERIC + 1;

struct HandlerTable {
    Handler handlers[event_types] {};
    constexpr HandlerTable()
    {
        handlers[XCB_EXPOSE] = on_expose;
        handlers[XCB_CONFIGURE_NOTIFY] = on_configure;
        handlers[XCB_MAP_NOTIFY] = on_map;
        handlers[XCB_UNMAP_NOTIFY] = on_unmap;
        handlers[XCB_CLIENT_MESSAGE] = on_client_message;
        handlers[XCB_FOCUS_IN] = on_focus;
        handlers[XCB_FOCUS_OUT] = on_focus;
    }
};

constexpr HandlerTable s_table;

} // namespace

namespace x11 {

bool is_close_request(xcb_client_message_event_t const& message)
{
    bool const delete_request = message.type == atom(AtomName::WmProtocols) && message.format == 32
        && message.data.data32[0] == atom(AtomName::WmDeleteWindow);
    return delete_request || message.type == atom(AtomName::NetCloseWindow);
}

xcb_window_t event_window(xcb_generic_event_t const& event)
{
    switch (event_type(event)) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        // These share their layout up to the event window.
        return reinterpret_cast<xcb_key_press_event_t const&>(event).event;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
        return reinterpret_cast<xcb_focus_in_event_t const&>(event).event;
    case XCB_EXPOSE:
        return reinterpret_cast<xcb_expose_event_t const&>(event).window;
    case XCB_VISIBILITY_NOTIFY:
        return reinterpret_cast<xcb_visibility_notify_event_t const&>(event).window;
    case XCB_DESTROY_NOTIFY:
    case XCB_UNMAP_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_GRAVITY_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
        // These name the window they are reported to right after the
        // sequence number.
        return reinterpret_cast<xcb_map_notify_event_t const&>(event).event;
    case XCB_PROPERTY_NOTIFY:
        return reinterpret_cast<xcb_property_notify_event_t const&>(event).window;
    case XCB_CLIENT_MESSAGE:
        return reinterpret_cast<xcb_client_message_event_t const&>(event).window;
    default:
        return XCB_NONE;
    }
}

std::optional<bool> activation_change(xcb_generic_event_t const& event)
{
    int const type = event_type(event);
    if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT)
        return std::nullopt;
    auto const& focus = reinterpret_cast<xcb_focus_in_event_t const&>(event);
    if (focus.mode == XCB_NOTIFY_MODE_GRAB || focus.mode == XCB_NOTIFY_MODE_UNGRAB || focus.detail == XCB_NOTIFY_DETAIL_INFERIOR
        || focus.detail == XCB_NOTIFY_DETAIL_POINTER)
        return std::nullopt;
    return type == XCB_FOCUS_IN;
}

void dispatch_event(xcb_generic_event_t& event)
{
    int const type = event_type(event);
    if (type < event_types && s_table.handlers[type])
        s_table.handlers[type](event);
}

} // namespace x11
} // namespace platform
