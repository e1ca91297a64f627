// The modal error report on X11: a window of our own that shows the report
// component's pixels (platform/report/) and gives it the keys and clicks. It
// runs its own event loop; the application's other windows keep repainting
// but get no input.
#include "platform/report/report_keys.h"
#include "platform/report/report_view.h"
#include "x11_backend.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace platform {

using x11::xcb;

namespace {

using x11::atom;
using x11::AtomName;

class X11Dialog {
public:
    X11Dialog(accessibility::Host& host, xcb_window_t owner, Report const& report);
    ~X11Dialog();
    X11Dialog(X11Dialog const&) = delete;
    X11Dialog& operator=(X11Dialog const&) = delete;

    int run();

private:
    void create_window(std::string const& title);
    void set_titles(std::string const& title);
    void place_window();
    void upload();
    void show();
    ReportKey report_key(xcb_key_press_event_t const& event);

    void handle_event(xcb_generic_event_t& event);

    x11::Connection const& m_connection;
    xcb_connection_t* m_c;
    xcb_window_t m_owner;
    xcb_window_t m_window { XCB_NONE };
    ReportView m_view;
    accessibility::OpenReport m_access;
    int m_width;
    int m_height;
    // The view's pixels on the server, made again whenever they change.
    std::unique_ptr<x11::X11Bitmap> m_picture;
    // The keyboard's keysyms, asked for at the first key.
    std::vector<xcb_keysym_t> m_keysyms;
    int m_keysyms_per_code { 0 };
};

X11Dialog::X11Dialog(accessibility::Host& host, xcb_window_t owner, Report const& report)
    : m_connection(x11::g_connection)
    , m_c(m_connection.connection)
    , m_owner(owner)
    , m_view(report)
    , m_access(host, m_view, report, [this] { return x11::root_position(m_window); })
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
        xcb.destroy_window(m_c, m_window);
    xcb.flush(m_c);
}

// The title, and the locale it is in, as window managers of every age read
// them.
void X11Dialog::set_titles(std::string const& title)
{
    x11::set_title(m_window, title);
    x11::set_title(m_window, title, true);
    if (char const* locale = std::setlocale(LC_CTYPE, nullptr))
        x11::set_property(m_window, atom(AtomName::WmLocaleName), XCB_ATOM_STRING, std::string_view { locale });
}

void X11Dialog::create_window(std::string const& title)
{
    // No background: the report's pixels cover everything.
    std::uint32_t const attributes[] = { XCB_BACK_PIXMAP_NONE,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
            | XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE };
    m_window = xcb.generate_id(m_c);
    xcb.create_window(m_c, static_cast<std::uint8_t>(m_connection.depth), m_window, m_connection.root, 0, 0,
        static_cast<std::uint16_t>(m_width), static_cast<std::uint16_t>(m_height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        m_connection.visual->visual_id, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, attributes);

    set_titles(title);
    std::string const class_hint = std::string("report") + '\0' + title + '\0';
    x11::set_property(m_window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, class_hint);

    x11::set_process_properties(m_window);

    std::uint32_t const protocols[] = { atom(AtomName::WmDeleteWindow), atom(AtomName::NetWmPing) };
    x11::set_property(m_window, atom(AtomName::WmProtocols), XCB_ATOM_ATOM, protocols);

    std::uint32_t const type_dialog = atom(AtomName::NetWmWindowTypeDialog);
    x11::set_property(m_window, atom(AtomName::NetWmWindowType), XCB_ATOM_ATOM, std::span { &type_dialog, 1 });
    std::uint32_t const state_modal = atom(AtomName::NetWmStateModal);
    x11::set_property(m_window, atom(AtomName::NetWmState), XCB_ATOM_ATOM, std::span { &state_modal, 1 });

    // Neither minimised nor maximised: minimised during start-up, it would
    // leave nothing of the program on screen. Most window managers read the
    // Motif hints: the functions allowed, and the frame's parts to match.
    // Some offer minimising all the same; handle_event undoes it.
    enum : std::uint32_t {
        MwmHintsFunctions = 1,
        MwmHintsDecorations = 2,
        MwmFunctionMove = 4,
        MwmFunctionClose = 32,
        MwmDecorationBorder = 2,
        MwmDecorationTitle = 8,
        MwmDecorationMenu = 16,
    };
    std::uint32_t const motif_hints[5] = { MwmHintsFunctions | MwmHintsDecorations, MwmFunctionMove | MwmFunctionClose,
        MwmDecorationBorder | MwmDecorationTitle | MwmDecorationMenu, 0, 0 };
    xcb_atom_t const motif = atom(AtomName::MotifWmHints);
    x11::set_property(m_window, motif, motif, motif_hints);

    enum : std::uint32_t { InputHint = 1, WindowGroupHint = 64 };
    // flags, input, initial state, icon pixmap, window, x, y, mask, group
    std::uint32_t hints[9] = { InputHint, 1, 0, 0, 0, 0, 0, 0, 0 };
    if (m_owner) {
        x11::set_property(m_window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, std::span { &m_owner, 1 });
        // Same window group as the owner, so that the taskbar entry stays one.
        auto* owner_hints = xcb.get_property_reply(
            m_c, xcb.get_property(m_c, 0, m_owner, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
        if (owner_hints && owner_hints->format == 32 && xcb.get_property_value_length(owner_hints) >= 9 * 4) {
            auto const* values = static_cast<std::uint32_t const*>(xcb.get_property_value(owner_hints));
            if (values[0] & WindowGroupHint) {
                hints[0] |= WindowGroupHint;
                hints[8] = values[8];
            }
        }
        std::free(owner_hints);
    }
    x11::set_property(m_window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, hints);

    place_window();
}

// Centred on the owner when it is on screen, else on the screen; kept inside
// the screen either way. The size is fixed.
void X11Dialog::place_window()
{
    int const screen_width = m_connection.screen->width_in_pixels;
    int const screen_height = m_connection.screen->height_in_pixels;
    int centre_x = screen_width / 2;
    int centre_y = screen_height / 2;
    if (m_owner) {
        auto const attributes_cookie = xcb.get_window_attributes(m_c, m_owner);
        auto const geometry_cookie = xcb.get_geometry(m_c, m_owner);
        auto const position_cookie = xcb.translate_coordinates(m_c, m_owner, m_connection.root, 0, 0);
        auto* attributes = xcb.get_window_attributes_reply(m_c, attributes_cookie, nullptr);
        auto* geometry = xcb.get_geometry_reply(m_c, geometry_cookie, nullptr);
        auto* position = xcb.translate_coordinates_reply(m_c, position_cookie, nullptr);
        if (attributes && geometry && position && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            centre_x = position->dst_x + geometry->width / 2;
            centre_y = position->dst_y + geometry->height / 2;
        }
        std::free(attributes);
        std::free(geometry);
        std::free(position);
    }
    int const x = std::clamp(centre_x - m_width / 2, 0, std::max(0, screen_width - m_width));
    int const y = std::clamp(centre_y - m_height / 2, 0, std::max(0, screen_height - m_height));
    std::uint32_t const position[] = { static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y) };
    xcb.configure_window(m_c, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);

    enum : std::uint32_t { USPosition = 1, PPosition = 4, PSize = 8, PMinSize = 16, PMaxSize = 32, PWinGravity = 512 };
    auto const width = static_cast<std::uint32_t>(m_width);
    auto const height = static_cast<std::uint32_t>(m_height);
    // flags, x, y, size, minimum and maximum size; the window manager keeps
    // the frame's centre where the window's centre is.
    std::uint32_t size_hints[18] = { USPosition | PPosition | PSize | PMinSize | PMaxSize | PWinGravity,
        static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), width, height, width, height, width, height };
    size_hints[17] = XCB_GRAVITY_CENTER;
    x11::set_property(m_window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, size_hints);
}

// Sends the view's pixels to the server once per drawing; an exposure copies
// them from there.
void X11Dialog::upload()
{
    auto const& pixels = m_view.pixels();
    m_picture.reset(static_cast<x11::X11Bitmap*>(x11::upload_bitmap(pixels.width(), pixels.height(), pixels.pixels(), false)));
    m_picture->settle();
}

void X11Dialog::show()
{
    xcb.copy_area(m_c, m_picture->pixmap, m_window, m_connection.gc, 0, 0, 0, 0, static_cast<std::uint16_t>(m_width),
        static_cast<std::uint16_t>(m_height));
}

// The key as the report's model names it: the keysym of the key's first
// column, letters in lower case.
ReportKey X11Dialog::report_key(xcb_key_press_event_t const& event)
{
    xcb_setup_t const* setup = xcb.get_setup(m_c);
    if (m_keysyms.empty()) {
        auto* mapping = xcb.get_keyboard_mapping_reply(m_c,
            xcb.get_keyboard_mapping(m_c, setup->min_keycode, static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
            nullptr);
        if (mapping) {
            auto const* keysyms = xcb.get_keyboard_mapping_keysyms(mapping);
            m_keysyms.assign(keysyms, keysyms + xcb.get_keyboard_mapping_keysyms_length(mapping));
            m_keysyms_per_code = mapping->keysyms_per_keycode;
            std::free(mapping);
        }
    }
    std::size_t const index = static_cast<std::size_t>(event.detail - setup->min_keycode) * static_cast<std::size_t>(m_keysyms_per_code);
    xcb_keysym_t key = event.detail >= setup->min_keycode && index < m_keysyms.size() ? m_keysyms[index] : 0;
    return report_key_for_keysym(key, event.state & XCB_MOD_MASK_1, event.state & XCB_MOD_MASK_SHIFT);
}

void X11Dialog::handle_event(xcb_generic_event_t& event)
{
    // Whether the view drew the report again, to be shown.
    bool changed = false;
    switch (x11::event_type(event)) {
    case XCB_EXPOSE:
        if (reinterpret_cast<xcb_expose_event_t&>(event).count == 0)
            show();
        break;
    case XCB_UNMAP_NOTIFY:
        // Minimised by a window manager that ignored the hints: back on
        // screen at once.
        x11::map_raised(m_window);
        break;
    case XCB_MAP_NOTIFY:
        x11::focus_if_viewable(m_window);
        break;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
        if (auto const active = x11::activation_change(event))
            m_access.activated(*active);
        break;
    case XCB_KEY_PRESS:
        changed = m_view.key(report_key(reinterpret_cast<xcb_key_press_event_t&>(event)));
        break;
    case XCB_BUTTON_PRESS: {
        auto const& button = reinterpret_cast<xcb_button_press_event_t&>(event);
        if (button.detail == XCB_BUTTON_INDEX_1)
            changed = m_view.pointer_down(button.event_x, button.event_y);
        break;
    }
    case XCB_MOTION_NOTIFY: {
        auto const& motion = reinterpret_cast<xcb_motion_notify_event_t&>(event);
        changed = m_view.pointer_moved(motion.event_x, motion.event_y);
        break;
    }
    case XCB_BUTTON_RELEASE: {
        auto const& button = reinterpret_cast<xcb_button_release_event_t&>(event);
        if (button.detail == XCB_BUTTON_INDEX_1)
            changed = m_view.pointer_up(button.event_x, button.event_y);
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        auto& message = reinterpret_cast<xcb_client_message_event_t&>(event);
        if (x11::is_close_request(message)) {
            changed = m_view.close();
        } else if (message.type == atom(AtomName::WmProtocols) && message.data.data32[0] == atom(AtomName::NetWmPing)) {
            // The ping goes back to the root window, as it came.
            xcb_client_message_event_t pong = message;
            pong.response_type = XCB_CLIENT_MESSAGE;
            pong.window = m_connection.root;
            char bytes[32] = {};
            std::memcpy(bytes, &pong, sizeof pong);
            xcb.send_event(m_c, 0, m_connection.root,
                XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, bytes);
        }
        break;
    }
    default:
        break;
    }
    if (changed) {
        upload();
        show();
    }
}

// Events for our other windows while the report is open: input goes
// nowhere; everything else (painting above all) is handled as usual, and the
// core drops their close requests.
bool is_input(xcb_generic_event_t const& event)
{
    switch (x11::event_type(event)) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY:
        return true;
    default:
        return false;
    }
}

int X11Dialog::run()
{
    x11::map_raised(m_window);
    auto const intercept = [&](xcb_generic_event_t& event) {
        if (x11::event_type(event) == XCB_MAPPING_NOTIFY) {
            // The keyboard changed: asked for again at the next key.
            m_keysyms.clear();
            return true;
        }
        if (x11::event_window(event) == m_window) {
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
        // Assistive technology moves the focus through the model: shown as
        // the user's moves are, and told to it.
        if (m_view.update()) {
            upload();
            show();
        }
        m_access.changed();
        x11::wait_for_event(-1);
    }
}

} // namespace

int x11::show_report(accessibility::Host& host, Window* owner, Report const& report)
{
    xcb_connection_t* c = x11::connection();
    // By its id: a handler run by the dialog's loop may destroy the window.
    auto* focus = xcb.get_input_focus_reply(c, xcb.get_input_focus(c), nullptr);
    xcb_window_t const previously_active = focus && find_window(focus->focus) ? focus->focus : XCB_NONE;
    std::free(focus);
    int result;
    {
        X11Dialog dialog(host, owner ? x11::native_handle(owner) : XCB_NONE, report);
        result = dialog.run();
    }
    // Give the focus back to the window that had it before the report.
    if (previously_active && x11::find_window(previously_active))
        x11::focus_if_viewable(previously_active);
    xcb.flush(c);
    return result;
}

} // namespace platform
