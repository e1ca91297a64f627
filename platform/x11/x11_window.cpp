// The X11 back end: connection, top-level windows and their properties, and
// the event loop.
#include "x11_backend.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <optional>
#include <utility>

namespace platform {
namespace x11 {

// Shared by the whole back end. connect() fills it and native_finalize empties it; a null
// connection member means there is no display, which initialize, native_finalize and the X11Window
// destructor test for.
Connection g_connection;

std::string error_text(int code)
{
    // The core errors, worded as the X client library words them.
    static char const* const core[] = {
        nullptr,
        "BadRequest (invalid request code or no such operation)",
        "BadValue (integer parameter out of range for operation)",
        "BadWindow (invalid Window parameter)",
        "BadPixmap (invalid Pixmap parameter)",
        "BadAtom (invalid Atom parameter)",
        "BadCursor (invalid Cursor parameter)",
        "BadFont (invalid Font parameter)",
        "BadMatch (invalid parameter attributes)",
        "BadDrawable (invalid Pixmap or Window parameter)",
        "BadAccess (attempt to access private resource denied)",
        "BadAlloc (insufficient resources for operation)",
        "BadColor (invalid Colormap parameter)",
        "BadGC (invalid GC parameter)",
        "BadIDChoice (invalid resource ID chosen for this connection)",
        "BadName (named color or font does not exist)",
        "BadLength (poly request too large or internal Xlib length error)",
        "BadImplementation (server does not implement operation)",
    };
    // Entry 0 is a null pointer and must not reach std::string. Codes past the table, such as
    // those of extensions, are given as plain numbers: 3 is worded as BadWindow, 130 becomes
    // "130".
    if (code > 0 && code < static_cast<int>(std::size(core)))
        return core[code];
    return std::to_string(code);
}

// Builds the exception for the caller to throw. A code of 0 means there is no X error to name, and
// the message ends after what.
Error error(std::string_view what, int code)
{
    std::string message = "X11: ";
    message += what;
    if (code != 0) {
        message += ": ";
        message += error_text(code);
    }
    return Error { message };
}

void sync()
{
    // The answer itself is of no interest. The server handles requests in order, so once this
    // reply is here, every request sent before it has been processed.
    std::free(xcb.get_input_focus_reply(g_connection.connection, xcb.get_input_focus(g_connection.connection), nullptr));
}

void set_property(xcb_window_t id, xcb_atom_t property, xcb_atom_t type, std::string_view text)
{
    // Format 8: the length counts bytes, and no ending zero is added.
    xcb.change_property(g_connection.connection, XCB_PROP_MODE_REPLACE, id, property, type, 8,
        static_cast<std::uint32_t>(text.size()), text.data());
}

void set_property(xcb_window_t id, xcb_atom_t property, xcb_atom_t type, std::span<std::uint32_t const> values)
{
    // Format 32: the length counts 32-bit values, not bytes.
    xcb.change_property(g_connection.connection, XCB_PROP_MODE_REPLACE, id, property, type, 32,
        static_cast<std::uint32_t>(values.size()), values.data());
}

namespace {

// The text in ISO Latin-1 when every character has a code there.
std::optional<std::string> latin1(std::string const& utf8)
{
    std::string result;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto const byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            result += static_cast<char>(byte);
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
            // 0xC2 and 0xC3 lead the characters U+0080 to U+00FF. For C3 A9, 0x03 << 6 is 0xC0,
            // and with 0x29 from the second byte the result is 0xE9.
            result += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            // One character outside the range gives up the whole text, so no partly converted
            // title is ever set.
            return std::nullopt;
        }
    }
    return result;
}

} // namespace

void set_title(xcb_window_t id, std::string const& text, bool icon)
{
    xcb_atom_t const utf8 = atom(AtomName::Utf8String);
    auto const plain = latin1(text);
    // The older property gets Latin-1 typed as STRING when the text fits, otherwise the UTF-8 text
    // under its own type. The _NET_WM property below gets UTF-8 in either case.
    set_property(id, icon ? XCB_ATOM_WM_ICON_NAME : XCB_ATOM_WM_NAME, plain ? xcb_atom_t { XCB_ATOM_STRING } : utf8,
        plain ? *plain : text);
    set_property(id, atom(icon ? AtomName::NetWmIconName : AtomName::NetWmName), utf8, text);
}

void set_process_properties(xcb_window_t id)
{
    std::uint32_t const pid = static_cast<std::uint32_t>(getpid());
    set_property(id, atom(AtomName::NetWmPid), XCB_ATOM_CARDINAL, std::span { &pid, 1 });
    // The buffer is zeroed and its last byte kept from gethostname, so the name is terminated even
    // if it was cut short.
    char host[HOST_NAME_MAX + 1] = {};
    // A process id means something only on its own host, hence the machine name beside it.
    if (gethostname(host, sizeof host - 1) == 0)
        set_property(id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, std::string_view { host });
}

void map_raised(xcb_window_t id)
{
    // Restacked before it is mapped, so the window appears on top at once. Both requests are only
    // queued here; the caller flushes.
    std::uint32_t const above = XCB_STACK_MODE_ABOVE;
    xcb.configure_window(g_connection.connection, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb.map_window(g_connection.connection, id);
}

void focus_if_viewable(xcb_window_t id)
{
    xcb_connection_t* c = g_connection.connection;
    // The server refuses the focus to a window that is not viewable with a BadMatch error, so its
    // state is asked first, at the cost of a round trip. No reply leaves the focus alone.
    auto* attributes = xcb.get_window_attributes_reply(c, xcb.get_window_attributes(c, id), nullptr);
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
        xcb.set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    std::free(attributes);
}

// Gives null for a window of another program, and also before initialize or after native_finalize,
// when there is no core. The cast holds because the back end makes its windows as X11Window only.
X11Window* find_window(xcb_window_t id)
{
    if (!g_connection.core)
        return nullptr;
    for (Window* window : g_connection.core->windows()) {
        if (native_handle(window) == id)
            return static_cast<X11Window*>(window);
    }
    return nullptr;
}

} // namespace x11

namespace {

using namespace x11;

// A request that fails on the server (a window gone already, say) costs
// nothing worse than a line on stderr.
void report_x_error(xcb_generic_error_t const& failure)
{
    std::fprintf(stderr, "X11: request %d failed: %s\n", failure.major_code, error_text(failure.error_code).c_str());
}

// Properties both top-level windows carry: the class, the group leader, the
// protocols and the process.
void set_common_properties(xcb_window_t id, std::string const& app_title, xcb_window_t leader)
{
    // Instance and class name, each ended by a zero byte.
    std::string const class_hint = app_title + '\0' + app_title + '\0';
    // The string's own length is passed on, so both zero bytes are sent: the title "Demo" makes 10
    // bytes.
    set_property(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, class_hint);

    enum : std::uint32_t { InputHint = 1, StateHint = 2, WindowGroupHint = 64, NormalState = 1 };
    // flags, input, initial state, icon pixmap, window, x, y, mask, group
    std::uint32_t const hints[9] = { InputHint | StateHint | WindowGroupHint, 1, NormalState, 0, 0, 0, 0, 0, leader };
    // The flags add up to 67 and tell the reader which fields count; the zeros for icon and
    // position are ignored.
    set_property(id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints);
    set_property(id, atom(AtomName::WmClientLeader), XCB_ATOM_WINDOW, std::span { &leader, 1 });

    std::uint32_t const protocols[] = { atom(AtomName::WmDeleteWindow) };
    // With WM_DELETE_WINDOW listed, the window manager asks by message when the user closes the
    // window, instead of cutting the connection.
    set_property(id, atom(AtomName::WmProtocols), XCB_ATOM_ATOM, protocols);

    set_process_properties(id);
}

void send_icon(X11Window& window, IconImages const& icon)
{
    xcb_connection_t* c = g_connection.connection;
    if (!icon || icon->empty()) {
        // Without an icon the property is removed, as an earlier one would otherwise stay in use.
        xcb.delete_property(c, window.id, atom(AtomName::NetWmIcon));
        return;
    }
    // All images go into one array, each as width, height and then its pixels. A 16x16 and a 32x32
    // image take 258 + 1026 = 1284 values, reserved at once.
    std::size_t size = 0;
    for (auto const& image : *icon)
        size += 2 + image.argb.size();
    std::vector<std::uint32_t> data;
    data.reserve(size);
    for (auto const& image : *icon) {
        data.push_back(static_cast<std::uint32_t>(image.width));
        data.push_back(static_cast<std::uint32_t>(image.height));
        data.insert(data.end(), image.argb.begin(), image.argb.end());
    }
    set_property(window.id, atom(AtomName::NetWmIcon), XCB_ATOM_CARDINAL, data);
}

// A visual does not carry its depth, so the depth is taken from the list the visual was found in.
// It is left untouched when null is returned.
xcb_visualtype_t* find_visual(xcb_screen_t* screen, xcb_visualid_t id, int& depth)
{
    for (auto d = xcb.screen_allowed_depths_iterator(screen); d.rem; xcb.depth_next(&d)) {
        for (auto v = xcb.depth_visuals_iterator(d.data); v.rem; xcb.visualtype_next(&v)) {
            if (v.data->visual_id == id) {
                depth = d.data->depth;
                return v.data;
            }
        }
    }
    return nullptr;
}

// Opens the display named by DISPLAY and reads the screen.
void connect()
{
    load_xcb();
    int screen_number = 0;
    xcb_connection_t* c = xcb.connect(nullptr, &screen_number);
    // xcb_connect returns an object even when it fails, and that object still has to be released
    // by disconnect. g_connection is not set yet, so initialize can be called again after the
    // throw.
    if (xcb.connection_has_error(c)) {
        xcb.disconnect(c);
        char const* name = std::getenv("DISPLAY");
        throw error(std::string("cannot open display \"") + (name ? name : "") + "\"");
    }
    // Asked now, answered while the rest goes out.
    xcb.prefetch_maximum_request_length(c);
    xcb.prefetch_extension_data(c, xcb.render_id);

    g_connection.connection = c;
    auto screens = xcb.setup_roots_iterator(xcb.get_setup(c));
    // Screens form a list without an index: for a display named ":0.1" screen_number is 1 and one
    // step is taken.
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb.screen_next(&screens);
    xcb_screen_t* screen = screens.data;
    g_connection.screen = screen;
    g_connection.root = screen->root;
    g_connection.visual = find_visual(screen, screen->root_visual, g_connection.depth);
    if (!g_connection.visual || g_connection.visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR) {
        xcb.disconnect(c);
        // Emptied before the throw, so that nothing later uses the closed connection and
        // initialize can try again.
        g_connection = {};
        throw error("the screen's default visual is not TrueColor");
    }

    // One round trip for every atom.
    static char const* const names[] = {
        "WM_PROTOCOLS",
        "WM_DELETE_WINDOW",
        "WM_CLIENT_LEADER",
        "_NET_WM_NAME",
        "_NET_WM_ICON_NAME",
        "_NET_WM_ICON",
        "_NET_WM_PID",
        "_NET_CLOSE_WINDOW",
        "UTF8_STRING",
        "_NET_WM_PING",
        "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_DIALOG",
        "_NET_WM_STATE",
        "_NET_WM_STATE_MODAL",
        "_MOTIF_WM_HINTS",
        "WM_LOCALE_NAME",
    };
    // The position in names is the index into atoms, so the order must follow AtomName. The
    // assertion catches a missing name, not two that are swapped.
    static_assert(std::size(names) == static_cast<std::size_t>(AtomName::Count));
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb.intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    // Asked between the atom requests and their replies, so the answer travels in the same round
    // trip; look_up_render comes at the end.
    ask_for_render();

    g_connection.gc = xcb.generate_id(c);
    // With graphics exposures on, the server would answer copies made with this context with
    // further events, which would fill the queue.
    std::uint32_t const no_exposures = 0;
    xcb.create_gc(c, g_connection.gc, g_connection.root, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);

    for (std::size_t i = 0; i < std::size(names); ++i) {
        auto* reply = xcb.intern_atom_reply(c, cookies[i], nullptr);
        // A failed request leaves XCB_NONE and the loop goes on, so a single missing atom does not
        // stop the start.
        g_connection.atoms[i] = reply ? reply->atom : XCB_NONE;
        std::free(reply);
    }
    // Now, while the server has nothing else of ours to do, rather than
    // behind the first window's requests.
    look_up_render();
}

// Puts the Backend interface on top of g_connection and makes the windows. By storing itself as
// core it lets free functions such as find_window and process_events reach those windows; it also
// serves as host to the accessibility code.
class X11Backend final : public Backend, public accessibility::Host {
public:
    char const* name() const override { return "X11"; }

    void initialize() override
    {
        // A second call does nothing. core is set only after connect() has returned, so a
        // connection that failed leaves no core behind.
        if (!g_connection.connection) {
            connect();
            g_connection.core = this;
        }
    }

    int screen_depth() override { return g_connection.depth; }

    Window* active_window() override
    {
        xcb_connection_t* c = g_connection.connection;
        // The server is asked each time, which costs a round trip. If the focus is in another
        // program or nowhere, find_window knows no such id and the result is null.
        auto* focus = xcb.get_input_focus_reply(c, xcb.get_input_focus(c), nullptr);
        X11Window* window = focus ? find_window(focus->focus) : nullptr;
        std::free(focus);
        return window;
    }

    Bitmap* create_bitmap(int width, int height, std::unique_ptr<std::uint32_t[]> pixels, bool premultiplied) override
    {
        // Multiplied as size_t because the product can exceed an int: 50000 x 50000 is 2500000000.
        // The pixel buffer is freed when this call ends, so the span must not be kept.
        std::size_t const count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        return upload_bitmap(width, height, { pixels.get(), count }, premultiplied);
    }

    Bitmap* create_bitmap_of_rows(int width, int height, std::uint8_t const* rgba, std::size_t stride, bool blended) override
    {
        return upload_bitmap_of_rows(width, height, rgba, stride, blended);
    }

    void process_messages() override { process_events(nullptr); }

private:
    void native_finalize() override
    {
        // Nothing to release if initialize never connected or this has run before.
        if (!g_connection.connection)
            return;
        xcb.free_gc(g_connection.connection, g_connection.gc);
        // An event that wait_for_event took but nobody handled is still owned here.
        std::free(g_connection.held_event);
        xcb.disconnect(g_connection.connection);
        // Windows destroyed after this see no connection and send nothing, and a new initialize
        // connects afresh.
        g_connection = {};
    }

    std::unique_ptr<Window> make_application_window(std::string const& title, WindowListener* listener) override
    {
        // Never mapped: it leads the group of the program's windows and
        // carries the application title for the taskbar.
        xcb_window_t id = xcb.generate_id(g_connection.connection);
        // An input-only window must have depth 0 and no border, and a size of zero would be
        // refused, hence 1 x 1.
        xcb.create_window(g_connection.connection, 0, id, g_connection.root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        set_title(id, title);
        set_title(id, title, true);
        // It is passed as its own leader; windows that name it as owner join its group.
        set_common_properties(id, title, id);
        return std::make_unique<X11Window>(id, listener, true, 0, 0);
    }

    std::unique_ptr<Window> make_window(WindowParams const& params) override
    {
        // Growing the window keeps what is drawn at the top left, where the
        // content stays; only the new strips need painting.
        std::uint32_t const attributes[] = { pixel_for(button_face_color()), XCB_GRAVITY_NORTH_WEST,
            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE };
        // The server refuses a width or height of 0. The corrected size is used from here on: for
        // the window, the size hints and the X11Window.
        int const width = std::max(params.client_width, 1);
        int const height = std::max(params.client_height, 1);
        xcb_window_t id = xcb.generate_id(g_connection.connection);
        // The values in attributes are read in ascending order of the mask bits: back pixel, bit
        // gravity, event mask. A new attribute has to be inserted at its bit's place, not simply
        // appended.
        xcb.create_window(g_connection.connection, XCB_COPY_FROM_PARENT, id, g_connection.root,
            static_cast<std::int16_t>(params.left), static_cast<std::int16_t>(params.top), static_cast<std::uint16_t>(width),
            static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXEL | XCB_CW_BIT_GRAVITY | XCB_CW_EVENT_MASK, attributes);

        set_title(id, params.caption);
        set_title(id, params.app_title, true);
        // An owned window joins the group of its owner; one without an owner leads a group of its
        // own.
        xcb_window_t leader = params.owner ? native_handle(params.owner) : id;
        set_common_properties(id, params.app_title, leader);

        // The stored position is the frame's outer top-left corner, used as
        // it is even off every monitor; no minimum size.
        enum : std::uint32_t { USPosition = 1, PPosition = 4, PSize = 8, PWinGravity = 512 };
        std::uint32_t size_hints[18] = {};
        // The flags add up to 525. Fields 5 to 16, minimum size among them, stay zero and are
        // ignored because their flags are not set.
        size_hints[0] = USPosition | PPosition | PSize | PWinGravity;
        // A negative position keeps its bit pattern: -10 is sent as 0xFFFFFFF6, which the reader
        // takes as signed again.
        size_hints[1] = static_cast<std::uint32_t>(params.left);
        size_hints[2] = static_cast<std::uint32_t>(params.top);
        size_hints[3] = static_cast<std::uint32_t>(width);
        size_hints[4] = static_cast<std::uint32_t>(height);
        size_hints[17] = XCB_GRAVITY_NORTH_WEST;
        set_property(id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, size_hints);

        return std::make_unique<X11Window>(id, params.listener, false, width, height);
    }

    void native_show(Window& window) override
    {
        // Sent at once: the server maps while the program goes on working.
        map_raised(native_handle(&window));
        xcb.flush(g_connection.connection);
    }

    void native_hide(Window& window) override
    {
        // Withdrawn: unmapped, and the window manager told so, as the
        // window may not be mapped yet.
        xcb_window_t const id = native_handle(&window);
        xcb.unmap_window(g_connection.connection, id);
        xcb_unmap_notify_event_t notice {};
        notice.response_type = XCB_UNMAP_NOTIFY;
        notice.event = g_connection.root;
        notice.window = id;
        // send_event reads a full 32 bytes, but the notice is shorter, so it is copied into a
        // zeroed buffer of that size.
        char event[32] = {};
        std::memcpy(event, &notice, sizeof notice);
        xcb.send_event(g_connection.connection, 0, g_connection.root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, event);
        xcb.flush(g_connection.connection);
    }

    // An unmapped window is painted once its exposure comes.
    bool takes_frame(Window const& window) const override
    {
        return window.visible() && static_cast<X11Window const&>(window).mapped;
    }

    bool native_wait(int timeout_ms) override { return wait_for_event(timeout_ms); }

    int native_show_report(Window* owner, Report const& report) override { return x11::show_report(*this, owner, report); }

    void start_accessibility() override { accessibility::start(*this); }
    std::optional<accessibility::Point> client_origin(Window const* window) const override
    {
        return root_position(native_handle(window));
    }

    void apply_icon(Window& window, IconImages const& images) override
    {
        send_icon(static_cast<X11Window&>(window), images);
    }
};

// The connection is gone for good (the server ended, say): nothing more
// can be shown.
[[noreturn]] void connection_lost()
{
    std::fprintf(stderr, "X11: lost the connection to the display\n");
    std::exit(1);
}

// The next event from the server without waiting, or none.
xcb_generic_event_t* next_event()
{
    // The held event was taken from the queue before those still in it, so handing it out first
    // keeps the order. The exchange clears it, so it is neither handled nor freed twice. The
    // caller frees what it gets.
    if (xcb_generic_event_t* held = std::exchange(g_connection.held_event, nullptr))
        return held;
    xcb_generic_event_t* event = xcb.poll_for_event(g_connection.connection);
    // Looked at only when no event is left, so events that arrived before the loss are still
    // handled.
    if (!event && xcb.connection_has_error(g_connection.connection))
        connection_lost();
    return event;
}

} // namespace

namespace x11 {

X11Window::~X11Window()
{
    // The back buffer goes first, while the window still exists. After native_finalize there is no
    // connection, and the server has already removed the window itself.
    release_back_buffer();
    if (g_connection.connection)
        xcb.destroy_window(g_connection.connection, id);
}

std::unique_ptr<Backend> make_backend()
{
    return std::make_unique<X11Backend>();
}

// Handles everything that is waiting, then paints, and repeats until a round paints nothing, since
// new events can arrive meanwhile. intercept sees each event first and keeps it from
// dispatch_event by returning true; an empty one lets all of them through.
void process_events(std::function<bool(xcb_generic_event_t&)> const& intercept)
{
    accessibility::dispatch();
    for (;;) {
        while (xcb_generic_event_t* event = next_event()) {
            // Type 0 marks an error of an earlier request, which arrives in the same queue as the
            // events. It is reported and never shown to intercept.
            if (event->response_type == 0)
                report_x_error(*reinterpret_cast<xcb_generic_error_t*>(event));
            else if (!intercept || !intercept(*event))
                dispatch_event(*event);
            std::free(event);
        }
        // Exposures are merged: each window paints once for all of them.
        bool const painted = g_connection.core && g_connection.core->paint_due_windows();
        // Flushed in every round, even when nothing was painted, because the handlers above may
        // have queued requests of their own.
        xcb.flush(g_connection.connection);
        if (!painted)
            return;
    }
}

// Returns true when there is something to handle, and leaves the handling to process_events. A
// timeout of 0 only looks, a negative one waits without limit.
bool wait_for_event(int timeout_ms)
{
    xcb_connection_t* c = g_connection.connection;
    // Requests still in the buffer must go out before sleeping, or the server would never send the
    // events they lead to.
    xcb.flush(c);
    // Events read in already (while waiting for a reply, say) would not
    // wake the poll below: take one, to be handled next.
    if (!g_connection.held_event)
        g_connection.held_event = xcb.poll_for_event(c);
    if (g_connection.held_event)
        return true;
    // A broken connection also shows up as no event; without this check the poll would be left to
    // wait on it.
    if (xcb.connection_has_error(c))
        connection_lost();
    // The accessibility bus is served beside the display.
    pollfd fds[] = { { xcb.get_file_descriptor(c), POLLIN, 0 },
        { accessibility::descriptor(), accessibility::poll_events(), 0 } };
    // Without an accessibility bus its descriptor is negative and only the display is polled. A
    // timeout, or a poll that a signal interrupts, gives false.
    return poll(fds, fds[1].fd < 0 ? 1 : 2, timeout_ms) > 0;
}

std::optional<accessibility::Point> root_position(xcb_window_t id)
{
    xcb_connection_t* c = g_connection.connection;
    // Translates the window's own corner (0, 0) to root coordinates. A position relative to the
    // parent would not do, as window managers commonly put top-level windows inside a frame. There
    // is no reply if the window is gone.
    auto* position = xcb.translate_coordinates_reply(c, xcb.translate_coordinates(c, id, g_connection.root, 0, 0), nullptr);
    if (!position)
        return std::nullopt;
    accessibility::Point const point { position->dst_x, position->dst_y };
    std::free(position);
    return point;
}

} // namespace x11
} // namespace platform
