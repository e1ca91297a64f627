// Events from the server, one handler per event type. Close requests and
// exposures funnel into the window's listener.
#include "x11_backend.h"

namespace platform {
namespace {

using namespace x11;

// The last exposure of a series paints at once, so that a window repaints
// even while a nested loop holds the event queue.
void on_expose(XEvent& event)
{
    X11Window* window = find_window(event.xexpose.window);
    if (!window)
        return;
    window->paint_pending = true;
    if (event.xexpose.count == 0 && window->mapped)
        window->paint();
}

void on_configure(XEvent& event)
{
    if (Window* window = find_window(event.xconfigure.window)) {
        window->client_width = event.xconfigure.width;
        window->client_height = event.xconfigure.height;
    }
}

void on_map(XEvent& event)
{
    if (X11Window* window = find_window(event.xmap.window))
        window->mapped = true;
}

void on_unmap(XEvent& event)
{
    if (X11Window* window = find_window(event.xunmap.window))
        window->mapped = false;
}

// WM_DELETE_WINDOW from the window manager (close box, Alt+F4, window menu),
// or _NET_CLOSE_WINDOW sent straight to one of our windows.
void on_client_message(XEvent& event)
{
    XClientMessageEvent const& message = event.xclient;
    Window* window = find_window(message.window);
    if (!window || !window->listener)
        return;
    bool const delete_request = message.message_type == atom(AtomName::WmProtocols) && message.format == 32
        && static_cast<Atom>(message.data.l[0]) == atom(AtomName::WmDeleteWindow);
    if (delete_request || message.message_type == atom(AtomName::NetCloseWindow))
        window->listener->on_close_request();
}

using Handler = void (*)(XEvent&);

struct HandlerTable {
    Handler handlers[LASTEvent] {};
    constexpr HandlerTable()
    {
        handlers[Expose] = on_expose;
        handlers[ConfigureNotify] = on_configure;
        handlers[MapNotify] = on_map;
        handlers[UnmapNotify] = on_unmap;
        handlers[ClientMessage] = on_client_message;
    }
};

constexpr HandlerTable s_table;

} // namespace

namespace x11 {

void dispatch_event(XEvent& event)
{
    if (event.type >= 0 && event.type < LASTEvent && s_table.handlers[event.type])
        s_table.handlers[event.type](event);
}

} // namespace x11
} // namespace platform
