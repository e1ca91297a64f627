// The modal error report on X11: a window of our own that shows the report
// component's pixels (platform/report/) and gives it the keys and clicks. It
// runs its own event loop; the application's other windows keep repainting
// but get no input.
#include "platform/report/report_view.h"
#include "x11_backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace platform {

namespace {

class X11Dialog {
public:
    X11Dialog(::Window owner, Report const& report);
    ~X11Dialog();
    X11Dialog(X11Dialog const&) = delete;
    X11Dialog& operator=(X11Dialog const&) = delete;

    int run();

private:
    void create_window(std::string const& title);
    void place_window();
    void upload();
    void show();

    void handle_event(XEvent& event);

    x11::Connection const& m_connection;
    Display* m_display;
    ::Window m_owner;
    ::Window m_window { None };
    Atom m_net_wm_ping { None };
    ReportView m_view;
    int m_width;
    int m_height;
    // The view's pixels on the server, made again whenever they change.
    std::unique_ptr<x11::X11Bitmap> m_picture;
};

X11Dialog::X11Dialog(::Window owner, Report const& report)
    : m_connection(x11::g_connection)
    , m_display(m_connection.display)
    , m_owner(owner)
    , m_net_wm_ping(XInternAtom(m_display, "_NET_WM_PING", False))
    , m_view(report)
    , m_width(m_view.width())
    , m_height(m_view.height())
{
    create_window(report.title);
    upload();
}

X11Dialog::~X11Dialog()
{
    m_picture.reset();
    if (m_window)
        XDestroyWindow(m_display, m_window);
    XFlush(m_display);
}

void X11Dialog::create_window(std::string const& title)
{
    XSetWindowAttributes attributes {};
    attributes.background_pixmap = None;  // the report's pixels cover everything
    attributes.event_mask
        = ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask | StructureNotifyMask;
    m_window = XCreateWindow(m_display, m_connection.root, 0, 0, m_width, m_height, 0, m_connection.depth, InputOutput,
        m_connection.visual, CWBackPixmap | CWEventMask, &attributes);

    // Title as UTF-8 for EWMH window managers, and as text property for others.
    Xutf8SetWMProperties(m_display, m_window, title.c_str(), title.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
    XChangeProperty(m_display, m_window, x11::atom(x11::AtomName::NetWmName), x11::atom(x11::AtomName::Utf8String), 8,
        PropModeReplace, reinterpret_cast<unsigned char const*>(title.data()), static_cast<int>(title.size()));

    XClassHint class_hint {};
    std::string res_name = "report";
    std::string res_class = title;
    class_hint.res_name = res_name.data();
    class_hint.res_class = res_class.data();
    XSetClassHint(m_display, m_window, &class_hint);

    long const pid = getpid();
    XChangeProperty(m_display, m_window, x11::atom(x11::AtomName::NetWmPid), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<unsigned char const*>(&pid), 1);

    Atom protocols[] = { x11::atom(x11::AtomName::WmDeleteWindow), m_net_wm_ping };
    XSetWMProtocols(m_display, m_window, protocols, 2);

    Atom const type_dialog = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
        PropModeReplace, reinterpret_cast<unsigned char const*>(&type_dialog), 1);
    Atom const state_modal = XInternAtom(m_display, "_NET_WM_STATE_MODAL", False);
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_STATE", False), XA_ATOM, 32,
        PropModeReplace, reinterpret_cast<unsigned char const*>(&state_modal), 1);

    // Neither minimised nor maximised: minimised during start-up, it would
    // leave nothing of the program on screen. Most window managers read the
    // Motif hints: the functions allowed, and the frame's parts to match.
    // Some offer minimising all the same; handle_event undoes it.
    enum : long {
        MwmHintsFunctions = 1,
        MwmHintsDecorations = 2,
        MwmFunctionMove = 4,
        MwmFunctionClose = 32,
        MwmDecorationBorder = 2,
        MwmDecorationTitle = 8,
        MwmDecorationMenu = 16,
    };
    long const motif_hints[5] = { MwmHintsFunctions | MwmHintsDecorations, MwmFunctionMove | MwmFunctionClose,
        MwmDecorationBorder | MwmDecorationTitle | MwmDecorationMenu, 0, 0 };
    Atom const motif = XInternAtom(m_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(m_display, m_window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char const*>(motif_hints), 5);

    XWMHints hints {};
    hints.flags = InputHint;
    hints.input = True;
    if (m_owner) {
        XSetTransientForHint(m_display, m_window, m_owner);
        // Same window group as the owner, so that the taskbar entry stays one.
        if (XWMHints* owner_hints = XGetWMHints(m_display, m_owner)) {
            if (owner_hints->flags & WindowGroupHint) {
                hints.flags |= WindowGroupHint;
                hints.window_group = owner_hints->window_group;
            }
            XFree(owner_hints);
        }
    }
    XSetWMHints(m_display, m_window, &hints);

    place_window();
}

// Centred on the owner when it is on screen, else on the screen; kept inside
// the screen either way. The size is fixed.
void X11Dialog::place_window()
{
    int const screen_width = DisplayWidth(m_display, m_connection.screen);
    int const screen_height = DisplayHeight(m_display, m_connection.screen);
    int centre_x = screen_width / 2;
    int centre_y = screen_height / 2;
    XWindowAttributes owner_attributes;
    if (m_owner && XGetWindowAttributes(m_display, m_owner, &owner_attributes) && owner_attributes.map_state == IsViewable) {
        int root_x = 0;
        int root_y = 0;
        ::Window child;
        XTranslateCoordinates(m_display, m_owner, m_connection.root, 0, 0, &root_x, &root_y, &child);
        centre_x = root_x + owner_attributes.width / 2;
        centre_y = root_y + owner_attributes.height / 2;
    }
    int const x = std::clamp(centre_x - m_width / 2, 0, std::max(0, screen_width - m_width));
    int const y = std::clamp(centre_y - m_height / 2, 0, std::max(0, screen_height - m_height));
    XMoveWindow(m_display, m_window, x, y);

    XSizeHints* size_hints = XAllocSizeHints();
    size_hints->flags = USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity;
    size_hints->x = x;
    size_hints->y = y;
    size_hints->width = size_hints->min_width = size_hints->max_width = m_width;
    size_hints->height = size_hints->min_height = size_hints->max_height = m_height;
    // The window manager keeps the frame's centre where the window's centre is.
    size_hints->win_gravity = CenterGravity;
    XSetWMNormalHints(m_display, m_window, size_hints);
    XFree(size_hints);
}

// Sends the view's pixels to the server once per drawing; an exposure copies
// them from there.
void X11Dialog::upload()
{
    auto const& pixels = m_view.pixels();
    m_picture.reset(static_cast<x11::X11Bitmap*>(x11::upload_bitmap(pixels.width(), pixels.height(), pixels.pixels(), false)));
}

void X11Dialog::show()
{
    XCopyArea(m_display, m_picture->pixmap, m_window, m_connection.gc, 0, 0, static_cast<unsigned>(m_width),
        static_cast<unsigned>(m_height), 0, 0);
}

// The key as the report's model names it.
ReportKey report_key(XKeyEvent& event)
{
    using Name = ReportKey::Name;
    KeySym const key = XLookupKeysym(&event, 0);
    ReportKey result;
    result.alt = event.state & Mod1Mask;
    result.shift = (event.state & ShiftMask) || key == XK_ISO_Left_Tab;
    switch (key) {
    case XK_Return:
    case XK_KP_Enter:
        result.name = Name::Enter;
        break;
    case XK_space:
        result.name = Name::Space;
        break;
    case XK_Escape:
        result.name = Name::Escape;
        break;
    case XK_F4:
        result.name = Name::F4;
        break;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        result.name = Name::Tab;
        break;
    case XK_Left:
        result.name = Name::Left;
        break;
    case XK_Up:
        result.name = Name::Up;
        break;
    case XK_Right:
        result.name = Name::Right;
        break;
    case XK_Down:
        result.name = Name::Down;
        break;
    default:
        if ((key >= XK_a && key <= XK_z) || (key >= XK_0 && key <= XK_9)) {
            result.name = Name::Letter;
            result.letter = static_cast<char>(key);
        }
        break;
    }
    return result;
}

void X11Dialog::handle_event(XEvent& event)
{
    ReportModel& model = m_view.model();
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0)
            show();
        break;
    case UnmapNotify:
        // Minimised by a window manager that ignored the hints: back on
        // screen at once.
        if (!model.answer())
            XMapRaised(m_display, m_window);
        break;
    case MapNotify: {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, m_window, &attributes) && attributes.map_state == IsViewable)
            XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        break;
    }
    case KeyPress:
        model.key(report_key(event.xkey));
        break;
    case ButtonPress:
        if (event.xbutton.button == Button1)
            model.pointer_down(m_view.button_at(event.xbutton.x, event.xbutton.y));
        break;
    case MotionNotify:
        model.pointer_moved(m_view.button_at(event.xmotion.x, event.xmotion.y));
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1)
            model.pointer_up(m_view.button_at(event.xbutton.x, event.xbutton.y));
        break;
    case ClientMessage:
        if (event.xclient.message_type == x11::atom(x11::AtomName::WmProtocols)) {
            Atom const protocol = static_cast<Atom>(event.xclient.data.l[0]);
            if (protocol == x11::atom(x11::AtomName::WmDeleteWindow)) {
                model.close();
            } else if (protocol == m_net_wm_ping) {
                event.xclient.window = m_connection.root;
                XSendEvent(m_display, m_connection.root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
            }
        }
        break;
    default:
        break;
    }
    // What the focus or a held button looks like changed: show it, unless
    // the report is answered and goes.
    if (!model.answer() && m_view.update()) {
        upload();
        show();
    }
}

// Events for our other windows while the report is open: input, close
// requests among it, goes nowhere; everything else (painting above all) is
// handled as usual.
bool is_input(XEvent const& event)
{
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
        return true;
    case ClientMessage:
        if (event.xclient.message_type == x11::atom(x11::AtomName::NetCloseWindow))
            return true;
        return event.xclient.message_type == x11::atom(x11::AtomName::WmProtocols)
            && static_cast<Atom>(event.xclient.data.l[0]) == x11::atom(x11::AtomName::WmDeleteWindow);
    default:
        return false;
    }
}

int X11Dialog::run()
{
    XMapRaised(m_display, m_window);
    auto const intercept = [&](XEvent& event) {
        if (event.xany.window == m_window) {
            if (!m_view.model().answer())
                handle_event(event);
            return true;
        }
        return is_input(event);
    };
    for (;;) {
        x11::process_events(intercept);
        if (auto const answer = m_view.model().answer())
            return *answer;
        x11::wait_for_event(-1);
    }
}

} // namespace

int x11::show_report(Window* owner, Report const& report)
{
    Display* display = x11::display();
    // By its id: a handler run by the dialog's loop may destroy the window.
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    ::Window const previously_active = find_window(focus) ? focus : None;
    int result;
    {
        X11Dialog dialog(owner ? x11::native_handle(owner) : None, report);
        result = dialog.run();
    }
    // Give the focus back to the window that had it before the report.
    if (previously_active && x11::find_window(previously_active)) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, previously_active, &attributes) && attributes.map_state == IsViewable)
            XSetInputFocus(display, previously_active, RevertToParent, CurrentTime);
    }
    XFlush(display);
    return result;
}

} // namespace platform