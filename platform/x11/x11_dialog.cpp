// The modal error report on X11: a task-dialog-like window of our own, a white
// area with the error icon and the text above a grey strip with the buttons,
// drawn with core X requests and the text font of x11_text into a back
// buffer, so that it shows on a server without RENDER too. It
// runs its own event loop; the application's other windows keep repainting
// but get no input.
#include "x11_backend.h"
#include "x11_text.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

// Loaded only while a report is open, so that start-up never touches fontconfig.
constexpr char const* s_font_pattern = "sans-serif:pixelsize=12";

constexpr std::uint32_t s_content_color = 0xFFFFFF;
constexpr std::uint32_t s_strip_color = 0xF0F0F0;
constexpr std::uint32_t s_strip_border_color = 0xDFDFDF;
constexpr std::uint32_t s_text_color = 0x000000;
constexpr std::uint32_t s_button_face = 0xE1E1E1;
constexpr std::uint32_t s_button_border = 0xADADAD;
constexpr std::uint32_t s_button_pressed_face = 0xCCE4F7;
constexpr std::uint32_t s_button_pressed_border = 0x005499;
constexpr std::uint32_t s_default_button_border = 0x0078D7;
constexpr std::uint32_t s_icon_color = 0xE81123;

constexpr int s_icon_size = 32;
constexpr int s_margin = 12;          // around the icon and the text
constexpr int s_icon_gap = 12;        // between icon and text
constexpr int s_max_text_width = 480; // longer lines wrap at spaces
constexpr int s_min_width = 320;
constexpr int s_button_width = 75;
constexpr int s_button_height = 23;
constexpr int s_button_padding = 16;  // a long label widens its button
constexpr int s_button_gap = 6;
constexpr int s_strip_padding = 10;

// Coverage (0..1) of a pixel by a shape, sampled 4 x 4 times.
template<typename Inside>
float coverage(int x, int y, Inside inside)
{
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx)
            hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
    }
    return hits / 16.0f;
}

// Squared distance from (px, py) to the segment (ax, ay)-(bx, by). Squares
// keep the drawing free of the maths library, which would otherwise be
// loaded at every start.
float segment_distance_squared(float px, float py, float ax, float ay, float bx, float by)
{
    float const dx = bx - ax;
    float const dy = by - ay;
    float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0f, 1.0f);
    float const ex = px - (ax + t * dx);
    float const ey = py - (ay + t * dy);
    return ex * ex + ey * ey;
}

// Rounds a non-negative value to the nearest whole number.
std::uint32_t round_up_half(float value)
{
    return static_cast<std::uint32_t>(value + 0.5f);
}

// The error icon: a red disc with a white X, anti-aliased, premultiplied ARGB.
std::vector<std::uint32_t> error_icon_pixels()
{
    constexpr float centre = s_icon_size / 2.0f;
    constexpr float radius = centre - 0.5f;
    constexpr float arm = 6.5f;         // half the length of each stroke along an axis
    constexpr float half_stroke = 1.6f;
    std::vector<std::uint32_t> pixels(s_icon_size * s_icon_size);
    for (int y = 0; y < s_icon_size; ++y) {
        for (int x = 0; x < s_icon_size; ++x) {
            float const disc = coverage(x, y, [&](float px, float py) {
                return (px - centre) * (px - centre) + (py - centre) * (py - centre) <= radius * radius;
            });
            float const cross = coverage(x, y, [&](float px, float py) {
                constexpr float limit = half_stroke * half_stroke;
                return segment_distance_squared(px, py, centre - arm, centre - arm, centre + arm, centre + arm) <= limit
                    || segment_distance_squared(px, py, centre + arm, centre - arm, centre - arm, centre + arm) <= limit;
            });
            auto const mix = [&](int shift) {
                float const red_part = ((s_icon_color >> shift) & 0xFF) * (1 - cross);
                float const white_part = 255.0f * cross;
                return round_up_half((red_part + white_part) * disc);
            };
            auto const alpha = round_up_half(255 * disc);
            pixels[y * s_icon_size + x] = alpha << 24 | mix(16) << 16 | mix(8) << 8 | mix(0);
        }
    }
    return pixels;
}

// The icon as it shows on the content area: premultiplied source-over on its
// colour, rounded as the X server rounds.
std::vector<std::uint32_t> error_icon_on_content()
{
    auto pixels = error_icon_pixels();
    for (std::uint32_t& pixel : pixels) {
        std::uint32_t const inverse_alpha = 255 - (pixel >> 24);
        std::uint32_t opaque = 0;
        for (int shift : { 16, 8, 0 }) {
            std::uint32_t const t = ((s_content_color >> shift) & 0xFF) * inverse_alpha + 0x80;
            opaque |= std::min<std::uint32_t>(((pixel >> shift) & 0xFF) + (((t >> 8) + t) >> 8), 255) << shift;
        }
        pixel = opaque;
    }
    return pixels;
}

class X11Dialog {
public:
    X11Dialog(::Window owner, Report const& report);
    ~X11Dialog();
    X11Dialog(X11Dialog const&) = delete;
    X11Dialog& operator=(X11Dialog const&) = delete;

    int run();

private:
    void load_resources();
    void lay_out(std::string const& text);
    void create_window(std::string const& title);
    void place_window();
    void create_icon();
    void paint();
    void draw_button(int index);
    void fill(int x, int y, int width, int height, std::uint32_t rgb);
    int text_width(std::string const& text) const;

    void handle_event(XEvent& event);
    void handle_key(XKeyEvent& event);
    std::optional<int> button_at(int x, int y) const;

    x11::Connection const& m_connection;
    Display* m_display;
    ::Window m_owner;
    ::Window m_window { None };
    std::unique_ptr<x11::TextFont> m_font;
    Pixmap m_back_buffer { None };
    std::unique_ptr<x11::X11Bitmap> m_icon;
    Atom m_net_wm_ping { None };

    std::vector<std::string> m_lines;
    int m_line_height { 0 };
    int m_width { 0 };
    int m_height { 0 };
    int m_text_x { 0 };
    int m_text_y { 0 };
    int m_strip_top { 0 };
    ReportModel m_model;
    std::vector<XRectangle> m_button_rects;  // in the order of the model's buttons
};

X11Dialog::X11Dialog(::Window owner, Report const& report)
    : m_connection(x11::g_connection)
    , m_display(m_connection.display)
    , m_owner(owner)
    , m_model(report)
    , m_button_rects(m_model.buttons().size())
{
    load_resources();
    lay_out(report.text);
    create_window(report.title);
    create_icon();
}

X11Dialog::~X11Dialog()
{
    m_icon.reset();
    m_font.reset();  // its drawing state refers to the back buffer
    if (m_back_buffer)
        XFreePixmap(m_display, m_back_buffer);
    if (m_window)
        XDestroyWindow(m_display, m_window);
    XFlush(m_display);
}

void X11Dialog::load_resources()
{
    m_font = x11::TextFont::open(s_font_pattern, s_text_color);
    m_line_height = m_font->ascent() + m_font->descent();
    m_net_wm_ping = XInternAtom(m_display, "_NET_WM_PING", False);
}

int X11Dialog::text_width(std::string const& text) const
{
    return m_font->width(text);
}

// Splits the text into lines, wraps long ones at spaces, and sizes the window
// and its parts from the result.
void X11Dialog::lay_out(std::string const& text)
{
    m_lines = wrap_lines(split_lines(text), s_max_text_width, [&](std::string const& line) { return text_width(line); });

    int text_block_width = 0;
    for (auto const& line : m_lines)
        text_block_width = std::max(text_block_width, text_width(line));
    int const text_block_height = static_cast<int>(m_lines.size()) * m_line_height;

    m_text_x = s_margin + s_icon_size + s_icon_gap;
    // A short text sits level with the middle of the icon.
    m_text_y = s_margin + std::max(0, (s_icon_size - text_block_height) / 2);
    m_strip_top = s_margin + std::max(s_icon_size, text_block_height) + s_margin;

    int buttons_width = 0;
    for (std::size_t i = 0; i < m_button_rects.size(); ++i) {
        XRectangle& rect = m_button_rects[i];
        rect.width = static_cast<unsigned short>(
            std::max(s_button_width, text_width(button_label(m_model.buttons()[i])) + s_button_padding));
        rect.height = s_button_height;
        buttons_width += rect.width + s_button_gap;
    }
    buttons_width -= s_button_gap;

    m_width = std::max({ m_text_x + text_block_width + s_margin, buttons_width + 2 * s_strip_padding, s_min_width });
    m_height = m_strip_top + s_strip_padding + s_button_height + s_strip_padding;

    int x = m_width - s_strip_padding - buttons_width;
    for (XRectangle& rect : m_button_rects) {
        rect.x = static_cast<short>(x);
        rect.y = static_cast<short>(m_strip_top + s_strip_padding);
        x += rect.width + s_button_gap;
    }
}

void X11Dialog::create_window(std::string const& title)
{
    XSetWindowAttributes attributes {};
    attributes.background_pixmap = None;  // the back buffer covers everything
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

    m_back_buffer = XCreatePixmap(m_display, m_window, m_width, m_height, m_connection.depth);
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

void X11Dialog::create_icon()
{
    auto const pixels = error_icon_on_content();
    m_icon.reset(static_cast<x11::X11Bitmap*>(x11::upload_bitmap(s_icon_size, s_icon_size, pixels, false)));
}

void X11Dialog::fill(int x, int y, int width, int height, std::uint32_t rgb)
{
    XSetForeground(m_display, m_connection.gc, x11::pixel_for(rgb));
    XFillRectangle(m_display, m_back_buffer, m_connection.gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void X11Dialog::draw_button(int index)
{
    bool const focused = index == m_model.focused();
    bool const pressed = index == m_model.pressed() && m_model.pressed_inside();
    std::string_view const caption = m_model.buttons()[static_cast<std::size_t>(index)];
    std::string const label = button_label(caption);
    auto const access_key = button_access_key(caption);
    // The focused button is the one Enter presses, so it wears the default
    // button's border.
    XRectangle const& r = m_button_rects[static_cast<std::size_t>(index)];
    std::uint32_t const border = pressed ? s_button_pressed_border : focused ? s_default_button_border : s_button_border;
    fill(r.x, r.y, r.width, r.height, border);
    fill(r.x + 1, r.y + 1, r.width - 2, r.height - 2, pressed ? s_button_pressed_face : s_button_face);
    if (focused && !pressed) {
        // A second border line marks the default button.
        fill(r.x + 1, r.y + 1, r.width - 2, 1, border);
        fill(r.x + 1, r.y + r.height - 2, r.width - 2, 1, border);
        fill(r.x + 1, r.y + 1, 1, r.height - 2, border);
        fill(r.x + r.width - 2, r.y + 1, 1, r.height - 2, border);
    }

    int const label_width = text_width(label);
    int const text_x = r.x + (r.width - label_width) / 2;
    int const baseline = r.y + (r.height - m_line_height) / 2 + m_font->ascent();
    m_font->draw(m_back_buffer, text_x, baseline, label);
    if (access_key) {
        auto const before = label.substr(0, *access_key);
        auto const letter = label.substr(*access_key, 1);
        fill(text_x + text_width(before), baseline + 2, text_width(letter), 1, s_text_color);
    }

    if (focused) {
        // Dotted focus ring inside the border.
        std::vector<XRectangle> dots;
        int const left = r.x + 3;
        int const top = r.y + 3;
        int const right = r.x + r.width - 4;
        int const bottom = r.y + r.height - 4;
        for (int x = left; x <= right; x += 2) {
            dots.push_back({ static_cast<short>(x), static_cast<short>(top), 1, 1 });
            dots.push_back({ static_cast<short>(x), static_cast<short>(bottom), 1, 1 });
        }
        for (int y = top + 2; y < bottom; y += 2) {
            dots.push_back({ static_cast<short>(left), static_cast<short>(y), 1, 1 });
            dots.push_back({ static_cast<short>(right), static_cast<short>(y), 1, 1 });
        }
        XSetForeground(m_display, m_connection.gc, x11::pixel_for(s_text_color));
        XFillRectangles(m_display, m_back_buffer, m_connection.gc, dots.data(), static_cast<int>(dots.size()));
    }
}

void X11Dialog::paint()
{
    fill(0, 0, m_width, m_strip_top, s_content_color);
    fill(0, m_strip_top, m_width, m_height - m_strip_top, s_strip_color);
    fill(0, m_strip_top, m_width, 1, s_strip_border_color);

    XCopyArea(m_display, m_icon->pixmap, m_back_buffer, m_connection.gc, 0, 0, s_icon_size, s_icon_size, s_margin, s_margin);

    int baseline = m_text_y + m_font->ascent();
    for (auto const& line : m_lines) {
        m_font->draw(m_back_buffer, m_text_x, baseline, line);
        baseline += m_line_height;
    }

    for (int i = 0; i < static_cast<int>(m_button_rects.size()); ++i)
        draw_button(i);

    XCopyArea(m_display, m_back_buffer, m_window, m_connection.gc, 0, 0, m_width, m_height, 0, 0);
}

std::optional<int> X11Dialog::button_at(int x, int y) const
{
    for (int i = 0; i < static_cast<int>(m_button_rects.size()); ++i) {
        XRectangle const& r = m_button_rects[static_cast<std::size_t>(i)];
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return i;
    }
    return std::nullopt;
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

void X11Dialog::handle_key(XKeyEvent& event)
{
    m_model.key(report_key(event));
}

void X11Dialog::handle_event(XEvent& event)
{
    int const focused = m_model.focused();
    bool const shown_pressed = m_model.pressed() && m_model.pressed_inside();
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0)
            paint();
        break;
    case UnmapNotify:
        // Minimised by a window manager that ignored the hints: back on
        // screen at once.
        if (!m_model.answer())
            XMapRaised(m_display, m_window);
        break;
    case MapNotify: {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, m_window, &attributes) && attributes.map_state == IsViewable)
            XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        break;
    }
    case KeyPress:
        handle_key(event.xkey);
        break;
    case ButtonPress:
        if (event.xbutton.button == Button1)
            m_model.pointer_down(button_at(event.xbutton.x, event.xbutton.y));
        break;
    case MotionNotify:
        m_model.pointer_moved(button_at(event.xmotion.x, event.xmotion.y));
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1)
            m_model.pointer_up(button_at(event.xbutton.x, event.xbutton.y));
        break;
    case ClientMessage:
        if (event.xclient.message_type == x11::atom(x11::AtomName::WmProtocols)) {
            Atom const protocol = static_cast<Atom>(event.xclient.data.l[0]);
            if (protocol == x11::atom(x11::AtomName::WmDeleteWindow)) {
                m_model.close();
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
    bool const changed = focused != m_model.focused() || shown_pressed != (m_model.pressed() && m_model.pressed_inside());
    if (changed && !m_model.answer())
        paint();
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
            if (!m_model.answer())
                handle_event(event);
            return true;
        }
        return is_input(event);
    };
    for (;;) {
        x11::process_events(intercept);
        if (auto const answer = m_model.answer())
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
