// AT-SPI over sd-bus: the check, the connection, the object tree and the
// events. Objects are named by path and looked up again at every message
// from the host's windows and the open report, so nothing here goes stale.
#include "accessibility.h"

#include "platform/report/report_view.h"
#include "platform/window_core.h"
#include "sd_bus_library.h"

#include <atspi/atspi-constants.h>

#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

namespace platform::accessibility {

namespace {

// The object paths we answer for start with s_prefix, because connect registers on_object_call as
// the fallback for that subtree. s_null lies outside it and stands for "no object" in answers that
// must still carry a path.
constexpr char const* s_prefix = "/org/a11y/atspi/accessible";
constexpr char const* s_root = "/org/a11y/atspi/accessible/root";
constexpr char const* s_null = "/org/a11y/atspi/null";
constexpr char const* s_registry = "org.a11y.atspi.Registry";
// A call to a bus service that does not answer gives up after this long,
// so that a hung service never holds up the program.
constexpr std::uint64_t s_call_timeout_us = 1'000'000;

// Interface names as they arrive in calls. interfaces hands them out, has_interface compares
// against them and on_object_call picks the handler by them, so a new interface has to be added in
// all of these places.
constexpr std::string_view s_accessible = "org.a11y.atspi.Accessible";
constexpr std::string_view s_component = "org.a11y.atspi.Component";
constexpr std::string_view s_application = "org.a11y.atspi.Application";
constexpr std::string_view s_action = "org.a11y.atspi.Action";
constexpr std::string_view s_image = "org.a11y.atspi.Image";
constexpr std::string_view s_text = "org.a11y.atspi.Text";
constexpr std::string_view s_properties = "org.freedesktop.DBus.Properties";

// How AT-SPI names an object across the bus: the connection that owns it and its path there. It
// travels as the D-Bus struct "(so)", see append_ref.
struct Ref {
    std::string bus;
    std::string path;
};

// One object of the tree: what it is and what of the window core or the
// report it shows.
struct Node {
    // Adding a kind means extending the switches of path_of, children, parent, role, role_name,
    // name, window_rect and interfaces, as well as node_at, which turns a path back into a node. A
    // kind missing from a switch gets that function's fallback value.
    enum class Kind { Application, Frame, Image, Alert, Label, Button };
    // A default Node is the application root; the code writes Node {} wherever it means the root.
    Kind kind { Kind::Application };
    // Set for Frame and Image, null for the other kinds. It is not owned, and a Node is built
    // afresh for each message or event instead of being kept.
    Window* window { nullptr };
    // For an Image the position in picture_areas, for a Button the position in the report's
    // buttons; 0 and without meaning otherwise. It is not the index in the parent: button 0 is
    // child 1 of the alert, since the label comes first.
    int index { 0 };
};
using Kind = Node::Kind;

// What the calls, the events and the open report share. There is one connection and at most one
// current report.
struct State {
    // Null until connect has succeeded, and null again once dispatch finds the connection broken.
    // The event functions test it, so they can be called whether or not anyone is listening.
    sd_bus* bus { nullptr };
    // Set by start before anything else there. shown_windows reads it without a check, so start
    // has to run before the tree is asked for anything.
    Host* host { nullptr };
    // The parent we report for the application. Until on_embedded brings the registry's own
    // answer, the registry's root serves in its place.
    Ref desktop { s_registry, s_root };
    // The registry's number for us, which it sets.
    std::int32_t id { 0 };
    // Not owned. The constructor of OpenReport sets it and the destructor clears it; while it is
    // null the tree has no alert, label or buttons.
    OpenReport* report { nullptr };
    // Each report's objects have paths of their own: a closed report's
    // stay defunct.
    int report_serial { 0 };
};

State s;

char const* unique_name()
{
    // The empty string stands in when there is no connection, so callers can put the result into a
    // Ref or a message without testing it. The text belongs to the bus object and goes with it.
    char const* name = nullptr;
    if (!s.bus || sd.sd_bus_get_unique_name(s.bus, &name) < 0 || !name)
        return "";
    return name;
}

// The visible top-level windows: the frames.
std::vector<Window*> shown_windows()
{
    std::vector<Window*> result;
    // The application window is left out: it lends its title to the root object through
    // application_name and is not a frame of its own.
    for (Window* window : s.host->live_windows()) {
        if (window->visible() && !window->application_window)
            result.push_back(window);
    }
    return result;
}

// The application title, which the application window's listener gives.
std::string application_name()
{
    for (Window* window : s.host->live_windows()) {
        if (window->application_window && window->listener)
            return window->listener->accessible_name();
    }
    return {};
}

// ---------------------------------------------------------------------------
// Paths.

std::string window_path(Window const* window)
{
    // Two hex digits for each byte of a pointer and one more for the terminator, so 17 characters
    // where pointers have 8 bytes. to_chars writes no terminator itself; it is given one character
    // less than the array, and the zero initialisation supplies the end.
    char digits[2 * sizeof(std::uintptr_t) + 1] = {};
    std::to_chars(digits, digits + sizeof digits - 1, reinterpret_cast<std::uintptr_t>(window), 16);
    // A window at address 0x5581c0 becomes "/org/a11y/atspi/accessible/w5581c0". node_at never
    // turns the digits back into a pointer; it builds the paths of the windows now shown and
    // compares, so the path of a window that is gone matches nothing unless a new one has its
    // address.
    return std::string(s_prefix) + "/w" + digits;
}

// The serial goes up with each OpenReport, so the third report is ".../report3" and calls still
// aimed at ".../report2" find no object.
std::string report_path()
{
    return std::string(s_prefix) + "/report" + std::to_string(s.report_serial);
}

std::string path_of(Node const& node)
{
    // node_at reads these forms back; the two must change together. Below a frame there are only
    // picture numbers, below the alert there are "text" and button numbers.
    switch (node.kind) {
    case Kind::Application:
        return s_root;
    case Kind::Frame:
        return window_path(node.window);
    case Kind::Image:
        return window_path(node.window) + "/" + std::to_string(node.index);
    case Kind::Alert:
        return report_path();
    case Kind::Label:
        return report_path() + "/text";
    case Kind::Button:
        return report_path() + "/" + std::to_string(node.index);
    }
    return s_null;
}

std::optional<int> parse_index(std::string_view text)
{
    int value = 0;
    // The whole text has to be a number that is not negative: "3" gives 3, while "", "3x", "-1"
    // and a number too large for int give nothing. The test of end is what refuses "3x", as
    // from_chars stops at the x without an error.
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc {} || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

std::vector<Rect> picture_areas(Window const* window)
{
    // A window without a listener has no pictures, and so no children.
    return window->listener ? window->listener->picture_areas() : std::vector<Rect> {};
}

// The live object a path names, if any.
std::optional<Node> node_at(std::string_view path)
{
    if (path == s_root)
        return Node {};
    // The report's objects exist in the tree only while it is open, so its paths are tried only
    // then.
    if (s.report) {
        std::string const report = report_path();
        if (path == report)
            return Node { Kind::Alert };
        // The slash is part of the comparison so that ".../report1" does not claim a path
        // beginning with ".../report12".
        if (path.starts_with(report + "/")) {
            std::string_view const rest = path.substr(report.size() + 1);
            if (rest == "text")
                return Node { Kind::Label };
            auto const index = parse_index(rest);
            // The bound is checked here, once, and name, window_rect and handle_action then index
            // the buttons without checking again.
            if (index && *index < static_cast<int>(s.report->report().buttons.size()))
                return Node { Kind::Button, nullptr, *index };
            return std::nullopt;
        }
    }
    // Windows that are hidden are not looked at, so the paths of a frame and its pictures stop
    // resolving when it is hidden and resolve again when it is shown.
    for (Window* window : shown_windows()) {
        std::string const frame = window_path(window);
        if (path == frame)
            return Node { Kind::Frame, window };
        if (path.starts_with(frame + "/")) {
            auto const index = parse_index(path.substr(frame.size() + 1));
            // The same holds for pictures: the index is checked against the areas the listener
            // gives now, and window_rect relies on that when it indexes them.
            if (index && *index < static_cast<int>(picture_areas(window).size()))
                return Node { Kind::Image, window, *index };
        }
    }
    return std::nullopt;
}

Ref ref_of(Node const& node)
{
    return { unique_name(), path_of(node) };
}

// ---------------------------------------------------------------------------
// The tree.

std::vector<Node> children(Node const& node)
{
    std::vector<Node> result;
    // The order here is the order of child indices in GetChildAtIndex, GetIndexInParent and the
    // ChildrenChanged events. Frames come first and the alert after them, so with two frames shown
    // the alert is child 2.
    switch (node.kind) {
    case Kind::Application:
        for (Window* window : shown_windows())
            result.push_back({ Kind::Frame, window });
        if (s.report)
            result.push_back({ Kind::Alert });
        break;
    case Kind::Frame:
        for (std::size_t i = 0; i < picture_areas(node.window).size(); ++i)
            result.push_back({ Kind::Image, node.window, static_cast<int>(i) });
        break;
    case Kind::Alert:
        // The label is child 0 and the buttons follow, so button i is child i + 1.
        result.push_back({ Kind::Label });
        for (std::size_t i = 0; i < s.report->report().buttons.size(); ++i)
            result.push_back({ Kind::Button, nullptr, static_cast<int>(i) });
        break;
    default:
        break;
    }
    return result;
}

std::optional<Node> parent(Node const& node)
{
    switch (node.kind) {
    case Kind::Application:
        // The application has no parent inside our own tree. property answers "Parent" for it with
        // s.desktop instead, which lives on another connection.
        return std::nullopt;
    case Kind::Frame:
    case Kind::Alert:
        return Node {};
    case Kind::Image:
        return Node { Kind::Frame, node.window };
    case Kind::Label:
    case Kind::Button:
        return Node { Kind::Alert };
    }
    return std::nullopt;
}

int index_in_parent(Node const& node)
{
    auto const up = parent(node);
    if (!up)
        return -1;
    // The position is found by listing the parent's children anew and comparing paths, which tell
    // two nodes apart. A node that is no longer listed, such as a frame just hidden, gives -1, as
    // does the root.
    auto const siblings = children(*up);
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (path_of(siblings[i]) == path_of(node))
            return static_cast<int>(i);
    }
    return -1;
}

AtspiRole role(Node const& node)
{
    switch (node.kind) {
    case Kind::Application:
        return ATSPI_ROLE_APPLICATION;
    case Kind::Frame:
        return ATSPI_ROLE_FRAME;
    case Kind::Image:
        return ATSPI_ROLE_IMAGE;
    case Kind::Alert:
        return ATSPI_ROLE_ALERT;
    case Kind::Label:
        return ATSPI_ROLE_LABEL;
    case Kind::Button:
        return ATSPI_ROLE_PUSH_BUTTON;
    }
    return ATSPI_ROLE_UNKNOWN;
}

char const* role_name(Node const& node)
{
    // These have to name the same roles as the function above, since a client may ask for either.
    switch (node.kind) {
    case Kind::Application:
        return "application";
    case Kind::Frame:
        return "frame";
    case Kind::Image:
        return "image";
    case Kind::Alert:
        return "alert";
    case Kind::Label:
        return "label";
    case Kind::Button:
        return "push button";
    }
    return "unknown";
}

std::string name(Node const& node)
{
    switch (node.kind) {
    case Kind::Application:
        return application_name();
    case Kind::Frame:
        return node.window->listener ? node.window->listener->accessible_name() : std::string();
    case Kind::Image:
        // A picture has no name of its own; clients get an empty one.
        return {};
    case Kind::Alert:
        return s.report->report().title;
    case Kind::Label:
        return s.report->report().text;
    case Kind::Button:
        return button_label(s.report->report().buttons[static_cast<std::size_t>(node.index)]);
    }
    return {};
}

using StateSet = std::array<std::uint32_t, 2>;

void add(StateSet& set, AtspiStateType state)
{
    // The states are one set of 64 bits in two words, lower numbers first: state 5 is bit 5 of
    // word 0, and state 37 is bit 5 of word 1.
    set[static_cast<std::size_t>(state) / 32] |= 1u << (static_cast<unsigned>(state) % 32);
}

StateSet states(Node const& node)
{
    StateSet set {};
    if (node.kind == Kind::Application)
        return set;
    // An object that can be looked up at all is on show, as shown_windows leaves out hidden
    // windows and the report is in the tree only while it is open. These four therefore hold for
    // everything below the root.
    for (AtspiStateType state : { ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE, ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING })
        add(set, state);
    switch (node.kind) {
    case Kind::Frame:
        if (s.host->focused_window() == node.window)
            add(set, ATSPI_STATE_ACTIVE);
        break;
    case Kind::Alert:
        add(set, ATSPI_STATE_MODAL);
        // The report is not one of the host's windows here, so its active state comes from what
        // OpenReport::activated last recorded and not from focused_window.
        if (s.report->active())
            add(set, ATSPI_STATE_ACTIVE);
        break;
    case Kind::Button:
        add(set, ATSPI_STATE_FOCUSABLE);
        // Read from the model at the time of the call, so it can be ahead of the focus that
        // changed has announced.
        if (s.report->view().model().focused() == node.index)
            add(set, ATSPI_STATE_FOCUSED);
        if (s.report->report().default_button == node.index)
            add(set, ATSPI_STATE_IS_DEFAULT);
        break;
    default:
        break;
    }
    return set;
}


// Client coordinates of the object in its window.
Rect window_rect(Node const& node)
{
    switch (node.kind) {
    case Kind::Application:
        return {};
    case Kind::Frame:
        return { 0, 0, node.window->client_width, node.window->client_height };
    case Kind::Image: {
        auto const areas = picture_areas(node.window);
        // The index must be one that node_at or children has just produced from the same list;
        // there is no second check.
        return areas[static_cast<std::size_t>(node.index)];
    }
    case Kind::Alert:
        return { 0, 0, s.report->view().width(), s.report->view().height() };
    case Kind::Label: {
        ReportLayout const& layout = s.report->view().layout();
        // A baseline is the foot of a line, so the text's box begins one line height above the
        // first one. With the baseline at 40, lines of 18 and three lines, it runs from 22 to 22 +
        // 54 = 76.
        int const top = layout.first_baseline - layout.line_height;
        return { layout.text_x, top, layout.width - ReportMetrics::margin,
            top + layout.line_height * static_cast<int>(layout.lines.size()) };
    }
    case Kind::Button:
        return s.report->view().layout().buttons[static_cast<std::size_t>(node.index)].rect;
    }
    return {};
}

// Where the object's window has its client area on the screen; (0, 0)
// where the window system does not say.
Point window_origin(Node const& node)
{
    std::optional<Point> origin;
    // Pictures share their frame's origin and the report's label and buttons share the report's,
    // because window_rect gives client coordinates for all of them. The root has no window and
    // keeps (0, 0).
    if (node.kind == Kind::Frame || node.kind == Kind::Image)
        origin = s.host->client_origin(node.window);
    else if (node.kind != Kind::Application)
        origin = s.report->origin();
    return origin.value_or(Point {});
}

Rect extents(Node const& node, std::uint32_t coord_type)
{
    // Start from client coordinates and shift by whatever the caller measures from. A picture at
    // 10, 20 in a window whose client area begins at 300, 200 lies at 310, 220 on the screen. Any
    // other coordinate type leaves the offset at zero, which gives positions relative to the
    // window.
    Rect rect = window_rect(node);
    Point offset {};
    if (coord_type == ATSPI_COORD_TYPE_SCREEN) {
        offset = window_origin(node);
    } else if (coord_type == ATSPI_COORD_TYPE_PARENT) {
        // The application has no rectangle to measure from, so a frame or an alert asked for
        // parent coordinates keeps its client coordinates.
        if (auto const up = parent(node); up && up->kind != Kind::Application) {
            Rect const outer = window_rect(*up);
            offset = { -outer.left, -outer.top };
        }
    }
    return { rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y };
}

std::vector<std::string_view> interfaces(Node const& node)
{
    // These two are offered by every object. Frames and the alert have nothing beyond them.
    std::vector<std::string_view> result { s_accessible, s_component };
    switch (node.kind) {
    case Kind::Application:
        result.push_back(s_application);
        break;
    case Kind::Image:
        result.push_back(s_image);
        break;
    case Kind::Label:
        result.push_back(s_text);
        break;
    case Kind::Button:
        result.push_back(s_action);
        break;
    default:
        break;
    }
    return result;
}

bool has_interface(Node const& node, std::string_view interface)
{
    // The gate in front of the handlers and property. Because of it handle_action sees buttons
    // only and handle_text sees the label only, and both may use the open report without testing
    // for it.
    for (std::string_view name : interfaces(node)) {
        if (name == interface)
            return true;
    }
    return false;
}

// "<Alt>o" for a caption with an access key, else nothing.
std::string key_binding(std::string_view caption)
{
    auto const at = button_access_key(caption);
    if (!at)
        return {};
    // The access key is a position in the label, not in the caption it was found from, so the
    // letter is taken from button_label.
    char const letter = button_label(caption)[*at];
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    return std::string("<Alt>") + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

// ---------------------------------------------------------------------------
// The label's text, counted in characters as AT-SPI counts it.

std::size_t character_count(std::string_view text)
{
    std::size_t count = 0;
    for (char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Byte offset of the character at index (the end when past it).
std::size_t byte_offset(std::string_view text, std::size_t index)
{
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        // seen goes up only at bytes that begin a character, since the first test cuts off the
        // second. In "né!" the index 2 passes offsets 0 and 1, skips the byte at 2 and stops at
        // offset 3.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == index)
            return at;
    }
    return text.size();
}

// Characters [start, end) of text, end -1 meaning to the end.
std::string characters(std::string_view text, std::int32_t start, std::int32_t end)
{
    std::size_t const count = character_count(text);
    // A negative start counts as 0 and an end past the text as its end. A start at or past the end
    // gives an empty string.
    std::size_t const from = static_cast<std::size_t>(std::max(start, 0));
    std::size_t const to = end < 0 ? count : std::min(static_cast<std::size_t>(end), count);
    if (from >= to)
        return {};
    std::size_t const first = byte_offset(text, from);
    // From "né!", start 1 and end 2 give the byte offsets 1 and 3, so the two bytes of "é" come
    // out together. Cutting by characters keeps the result valid UTF-8 when the text is.
    return std::string(text.substr(first, byte_offset(text, to) - first));
}

// ---------------------------------------------------------------------------
// Messages.

class Message {
public:
    // Takes over the caller's reference and drops it at the end of the scope, on early returns
    // too. Copying is forbidden because two owners would drop the same reference twice.
    explicit Message(sd_bus_message* message = nullptr)
        : m(message)
    {
    }
    ~Message()
    {
        if (m)
            sd.sd_bus_message_unref(m);
    }
    Message(Message const&) = delete;
    Message& operator=(Message const&) = delete;
    sd_bus_message* m;
};

void append_string(sd_bus_message* m, std::string const& text)
{
    // For strings and object paths sd-bus takes the character pointer itself; for numbers it takes
    // a pointer to the value. The type letter and what is passed have to agree, as the compiler
    // cannot check them.
    sd.sd_bus_message_append_basic(m, 's', text.c_str());
}

void append_ref(sd_bus_message* m, Ref const& ref)
{
    // The container has to be closed again before anything else is appended, or what follows would
    // land inside the struct.
    sd.sd_bus_message_open_container(m, 'r', "so");
    sd.sd_bus_message_append_basic(m, 's', ref.bus.c_str());
    sd.sd_bus_message_append_basic(m, 'o', ref.path.c_str());
    sd.sd_bus_message_close_container(m);
}

Ref null_ref()
{
    // An object path may not be empty on D-Bus, so "nothing" is an empty bus name with the null
    // path.
    return { std::string(), s_null };
}

using Value = std::variant<std::string, std::int32_t, Ref>;

char const* signature(Value const& value)
{
    // Follows the order of the alternatives in Value. The variant container is opened with this
    // signature and append_value then fills it, so the three must stay in step.
    switch (value.index()) {
    case 0:
        return "s";
    case 1:
        return "i";
    default:
        return "(so)";
    }
}

void append_value(sd_bus_message* m, Value const& value)
{
    if (auto const* text = std::get_if<std::string>(&value))
        append_string(m, *text);
    else if (auto const* number = std::get_if<std::int32_t>(&value))
        sd.sd_bus_message_append_basic(m, 'i', number);
    else
        append_ref(m, std::get<Ref>(value));
}

// An entry of the list that GetAll walks. The values come from property, so Get and GetAll cannot
// disagree.
struct Property {
    std::string_view interface;
    char const* name;
};

// A property that property knows but this list lacks would answer to Get and be absent from
// GetAll.
constexpr Property s_property_names[] = {
    { s_accessible, "Name" },
    { s_accessible, "Description" },
    { s_accessible, "Parent" },
    { s_accessible, "ChildCount" },
    { s_accessible, "Locale" },
    { s_accessible, "AccessibleId" },
    { s_accessible, "HelpText" },
    { s_application, "ToolkitName" },
    { s_application, "Version" },
    { s_application, "AtspiVersion" },
    { s_application, "Id" },
    { s_action, "NActions" },
    { s_image, "ImageDescription" },
    { s_image, "ImageLocale" },
    { s_text, "CharacterCount" },
    { s_text, "CaretOffset" },
};

std::optional<Value> property(Node const& node, std::string_view interface, std::string_view property)
{
    // A known property of an interface this object lacks counts as unknown: "NActions" exists on a
    // button and not on a frame.
    if (!has_interface(node, interface))
        return std::nullopt;
    if (interface == s_accessible) {
        if (property == "Name")
            return name(node);
        if (property == "Parent") {
            auto const up = parent(node);
            // The root's parent is the desktop, which belongs to the registry's connection; the
            // other parents are objects of our own.
            return up ? ref_of(*up) : s.desktop;
        }
        if (property == "ChildCount")
            return static_cast<std::int32_t>(children(node).size());
        // Known properties with nothing to say are answered with empty text, so a client gets a
        // value and not an error.
        if (property == "Description" || property == "Locale" || property == "AccessibleId" || property == "HelpText")
            return std::string();
    } else if (interface == s_application) {
        if (property == "ToolkitName")
            return std::string("logoview");
        if (property == "Version")
            return std::string("1.0");
        if (property == "AtspiVersion")
            return std::string("2.1");
        // The number the registry gave us through Set, or 0 before it has.
        if (property == "Id")
            return s.id;
    } else if (interface == s_action) {
        if (property == "NActions")
            return std::int32_t { 1 };
    } else if (interface == s_image) {
        if (property == "ImageDescription" || property == "ImageLocale")
            return std::string();
    } else if (interface == s_text) {
        // Counted in characters, matching the offsets that handle_text takes and returns.
        if (property == "CharacterCount")
            return static_cast<std::int32_t>(character_count(name(node)));
        if (property == "CaretOffset")
            return std::int32_t { 0 };
    }
    return std::nullopt;
}

int unknown(sd_bus_message* call, char const* what)
{
    return sd.sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.UnknownMethod", "%s %s", what, sd.sd_bus_message_get_member(call));
}

// A method return with the results that fill adds; sent at once.
template<typename Fill>
int reply(sd_bus_message* call, Fill fill)
{
    // fill must append exactly the results the method is declared to return, in order. If the
    // return message cannot be created, fill is not run and the error goes back to sd-bus as the
    // handler's result.
    sd_bus_message* raw = nullptr;
    if (int const r = sd.sd_bus_message_new_method_return(call, &raw); r < 0)
        return r;
    Message const result(raw);
    fill(result.m);
    // With no bus given, sd-bus sends the message over the connection it was made for. Sending
    // takes a reference of its own, so result may drop ours right after.
    return sd.sd_bus_send(nullptr, result.m, nullptr);
}

int reply_string(sd_bus_message* call, std::string const& text)
{
    return reply(call, [&](sd_bus_message* m) { append_string(m, text); });
}

int reply_int(sd_bus_message* call, std::int32_t value)
{
    return reply(call, [&](sd_bus_message* m) { sd.sd_bus_message_append_basic(m, 'i', &value); });
}

int reply_bool(sd_bus_message* call, bool value)
{
    // D-Bus booleans are passed to sd-bus as an int; a pointer to a bool would make it read past
    // the one byte.
    int const flag = value;
    return reply(call, [&](sd_bus_message* m) { sd.sd_bus_message_append_basic(m, 'b', &flag); });
}

int reply_ref(sd_bus_message* call, Ref const& ref)
{
    return reply(call, [&](sd_bus_message* m) { append_ref(m, ref); });
}

int reply_empty_dictionary(sd_bus_message* call)
{
    return reply(call, [](sd_bus_message* m) {
        // An empty array still needs its container opened and closed, since the element type is
        // part of the message's signature.
        sd.sd_bus_message_open_container(m, 'a', "{ss}");
        sd.sd_bus_message_close_container(m);
    });
}

template<typename T>
T read(sd_bus_message* m, char type)
{
    // Starts at zero, so an argument that cannot be read counts as 0. T has to be the type that
    // the letter stands for: a 32-bit integer for 'i' and 'u'.
    T value {};
    sd.sd_bus_message_read_basic(m, type, &value);
    return value;
}

int handle_properties(sd_bus_message* call, Node const& node, std::string_view member)
{
    if (member == "Get") {
        char const* interface = nullptr;
        char const* name = nullptr;
        sd.sd_bus_message_read(call, "ss", &interface, &name);
        // The strings read from the call point into it, and the call outlives this handler, so
        // they need no copies.
        auto const value = property(node, interface ? interface : "", name ? name : "");
        if (!value)
            return sd.sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.UnknownProperty", "no property %s", name);
        return reply(call, [&](sd_bus_message* m) {
            sd.sd_bus_message_open_container(m, 'v', signature(*value));
            append_value(m, *value);
            sd.sd_bus_message_close_container(m);
        });
    }
    if (member == "GetAll") {
        char const* interface = nullptr;
        sd.sd_bus_message_read(call, "s", &interface);
        std::string_view const wanted = interface ? interface : "";
        return reply(call, [&](sd_bus_message* m) {
            sd.sd_bus_message_open_container(m, 'a', "{sv}");
            // An interface we do not know, or one this object lacks, gives an empty dictionary and
            // not an error.
            for (Property const& entry : s_property_names) {
                if (entry.interface != wanted)
                    continue;
                if (auto const value = property(node, entry.interface, entry.name)) {
                    // Each entry is a dictionary entry holding a name and a variant, so two
                    // containers are opened and both are closed, the inner one first.
                    sd.sd_bus_message_open_container(m, 'e', "sv");
                    sd.sd_bus_message_append_basic(m, 's', entry.name);
                    sd.sd_bus_message_open_container(m, 'v', signature(*value));
                    append_value(m, *value);
                    sd.sd_bus_message_close_container(m);
                    sd.sd_bus_message_close_container(m);
                }
            }
            sd.sd_bus_message_close_container(m);
        });
    }
    if (member == "Set") {
        char const* interface = nullptr;
        char const* name = nullptr;
        // Reads the interface and the name, which also moves the message on to the value; the read
        // of the variant below depends on that.
        sd.sd_bus_message_read(call, "ss", &interface, &name);
        // The registry numbers the applications it knows.
        if (node.kind == Kind::Application && std::string_view(name ? name : "") == "Id") {
            sd.sd_bus_message_read(call, "v", "i", &s.id);
            // Set returns nothing, but the caller still waits for an answer, so an empty one is
            // sent.
            return reply(call, [](sd_bus_message*) {});
        }
        return sd.sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.PropertyReadOnly", "%s is read-only", name);
    }
    return unknown(call, "Properties");
}

int handle_accessible(sd_bus_message* call, Node const& node, std::string_view member)
{
    if (member == "GetChildAtIndex") {
        auto const index = read<std::int32_t>(call, 'i');
        auto const all = children(node);
        // An index outside the children, a negative one included, is answered with the null
        // reference and not with an error.
        return reply_ref(call, index >= 0 && index < static_cast<int>(all.size()) ? ref_of(all[static_cast<std::size_t>(index)]) : null_ref());
    }
    if (member == "GetChildren") {
        return reply(call, [&](sd_bus_message* m) {
            sd.sd_bus_message_open_container(m, 'a', "(so)");
            for (Node const& child : children(node))
                append_ref(m, ref_of(child));
            sd.sd_bus_message_close_container(m);
        });
    }
    if (member == "GetIndexInParent")
        return reply_int(call, index_in_parent(node));
    if (member == "GetRelationSet") {
        // None: a label with relations is not read as the alert's text.
        return reply(call, [](sd_bus_message* m) {
            sd.sd_bus_message_open_container(m, 'a', "(ua(so))");
            sd.sd_bus_message_close_container(m);
        });
    }
    if (member == "GetRole") {
        // The enumeration is copied into a 32-bit unsigned, which is what 'u' makes sd-bus read
        // through the pointer.
        std::uint32_t const value = role(node);
        return reply(call, [&](sd_bus_message* m) { sd.sd_bus_message_append_basic(m, 'u', &value); });
    }
    if (member == "GetRoleName" || member == "GetLocalizedRoleName")
        return reply_string(call, role_name(node));
    if (member == "GetState") {
        StateSet const set = states(node);
        return reply(call, [&](sd_bus_message* m) {
            sd.sd_bus_message_open_container(m, 'a', "u");
            // The two words go out in the order add fills them, states 0 to 31 first.
            for (std::uint32_t word : set)
                sd.sd_bus_message_append_basic(m, 'u', &word);
            sd.sd_bus_message_close_container(m);
        });
    }
    if (member == "GetAttributes")
        return reply_empty_dictionary(call);
    if (member == "GetApplication")
        return reply_ref(call, ref_of(Node {}));
    if (member == "GetInterfaces") {
        return reply(call, [&](sd_bus_message* m) {
            sd.sd_bus_message_open_container(m, 'a', "s");
            for (std::string_view name : interfaces(node))
                append_string(m, std::string(name));
            sd.sd_bus_message_close_container(m);
        });
    }
    return unknown(call, "Accessible");
}

bool contains(Rect rect, int x, int y)
{
    // The right and bottom edges do not belong to the rectangle, so a point on the border between
    // two neighbours is in one of them only. A rectangle from 0 to 100 holds 99 and not 100.
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// Moves the report's focus to the button and announces it.
void focus_button(int button)
{
    // The model moves first, because changed reads the focus from it. changed keeps silent while
    // the report is inactive or already answered, and then the focus has moved without an event.
    s.report->view().model().focus(button);
    s.report->changed();
}

int handle_component(sd_bus_message* call, Node const& node, std::string_view member)
{
    if (member == "Contains" || member == "GetAccessibleAtPoint") {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t coord_type = 0;
        sd.sd_bus_message_read(call, "iiu", &x, &y, &coord_type);
        if (member == "Contains")
            return reply_bool(call, contains(extents(node, coord_type), x, y));
        // Looks one level down only. From the root this finds a frame or the alert; the client
        // then asks that object for what lies inside it.
        for (Node const& child : children(node)) {
            if (contains(extents(child, coord_type), x, y))
                return reply_ref(call, ref_of(child));
        }
        return reply_ref(call, null_ref());
    }
    if (member == "GetExtents") {
        Rect const rect = extents(node, read<std::uint32_t>(call, 'u'));
        return reply(call, [&](sd_bus_message* m) {
            sd.sd_bus_message_append(m, "(iiii)", rect.left, rect.top, rect.width(), rect.height());
        });
    }
    if (member == "GetPosition") {
        Rect const rect = extents(node, read<std::uint32_t>(call, 'u'));
        return reply(call, [&](sd_bus_message* m) { sd.sd_bus_message_append(m, "ii", rect.left, rect.top); });
    }
    if (member == "GetSize") {
        // A size does not depend on where one measures from, so no coordinate type is read.
        Rect const rect = window_rect(node);
        return reply(call, [&](sd_bus_message* m) { sd.sd_bus_message_append(m, "ii", rect.width(), rect.height()); });
    }
    if (member == "GetLayer") {
        std::uint32_t const layer = node.kind == Kind::Frame || node.kind == Kind::Alert ? ATSPI_LAYER_WINDOW : ATSPI_LAYER_WIDGET;
        return reply(call, [&](sd_bus_message* m) { sd.sd_bus_message_append_basic(m, 'u', &layer); });
    }
    if (member == "GetMDIZOrder") {
        // The 16-bit type matters: 'n' makes sd-bus read two bytes through the pointer.
        std::int16_t const order = -1;
        return reply(call, [&](sd_bus_message* m) { sd.sd_bus_message_append_basic(m, 'n', &order); });
    }
    if (member == "GrabFocus") {
        // The report's buttons are the only objects here that take the focus, as states also says
        // by marking them focusable.
        if (node.kind != Kind::Button)
            return reply_bool(call, false);
        focus_button(node.index);
        return reply_bool(call, true);
    }
    if (member == "GetAlpha") {
        double const alpha = 1.0;
        return reply(call, [&](sd_bus_message* m) { sd.sd_bus_message_append_basic(m, 'd', &alpha); });
    }
    return unknown(call, "Component");
}

int handle_action(sd_bus_message* call, Node const& node, std::string_view member)
{
    std::string const& caption = s.report->report().buttons[static_cast<std::size_t>(node.index)];
    // This one takes no argument, so it is answered before the action index is read below.
    if (member == "GetActions") {
        return reply(call, [&](sd_bus_message* m) {
            sd.sd_bus_message_open_container(m, 'a', "(sss)");
            sd.sd_bus_message_append(m, "(sss)", "click", "", key_binding(caption).c_str());
            sd.sd_bus_message_close_container(m);
        });
    }
    // The methods from here on begin with the index of an action. A button has one, number 0, to
    // match "NActions" of 1.
    auto const index = read<std::int32_t>(call, 'i');
    if (index != 0)
        return sd.sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.InvalidArgs", "no action %d", index);
    if (member == "GetName" || member == "GetLocalizedName")
        return reply_string(call, "click");
    if (member == "GetDescription")
        return reply_string(call, "");
    if (member == "GetKeyBinding")
        return reply_string(call, key_binding(caption));
    if (member == "DoAction") {
        // The same path as a click on the button.
        ReportModel& model = s.report->view().model();
        // Press and release on the same button, so the model applies its own rules for a click and
        // this handler need not know them.
        model.pointer_down(node.index);
        model.pointer_up(node.index);
        // If the click has given the report its answer, changed says nothing; otherwise it
        // announces a focus that the click has moved.
        s.report->changed();
        return reply_bool(call, true);
    }
    return unknown(call, "Action");
}

int handle_image(sd_bus_message* call, Node const& node, std::string_view member)
{
    if (member == "GetImageExtents" || member == "GetImagePosition") {
        // A picture has the same place as its object, so the answers come from extents, as those
        // of the Component interface do.
        Rect const rect = extents(node, read<std::uint32_t>(call, 'u'));
        if (member == "GetImagePosition")
            return reply(call, [&](sd_bus_message* m) { sd.sd_bus_message_append(m, "ii", rect.left, rect.top); });
        return reply(call, [&](sd_bus_message* m) {
            sd.sd_bus_message_append(m, "(iiii)", rect.left, rect.top, rect.width(), rect.height());
        });
    }
    if (member == "GetImageSize") {
        Rect const rect = window_rect(node);
        return reply(call, [&](sd_bus_message* m) { sd.sd_bus_message_append(m, "ii", rect.width(), rect.height()); });
    }
    return unknown(call, "Image");
}

int handle_text(sd_bus_message* call, Node const& node, std::string_view member)
{
    // Taken once for the call, so the count and the pieces cut from it belong to the same text.
    std::string const text = name(node);
    auto const count = static_cast<std::int32_t>(character_count(text));
    if (member == "GetText") {
        std::int32_t start = 0;
        std::int32_t end = 0;
        sd.sd_bus_message_read(call, "ii", &start, &end);
        return reply_string(call, characters(text, start, end));
    }
    if (member == "GetCharacterAtOffset") {
        auto const offset = read<std::int32_t>(call, 'i');
        std::string const character = characters(text, offset, offset + 1);
        std::int32_t code = 0;
        // Decoded from UTF-8; nothing past the end.
        if (!character.empty()) {
            auto const lead = static_cast<unsigned char>(character[0]);
            int const extra = character.size() - 1;
            // A lead byte keeps fewer bits the more bytes follow it: 5, 4 or 3 for one, two or
            // three. For "é", C3 A9, the lead gives C3 & 1F = 3, and the next byte makes it 3 * 64
            // + 41 = 233. A single byte is its own code.
            code = extra == 0 ? lead : lead & (0x3F >> extra);
            for (std::size_t i = 1; i < character.size(); ++i)
                code = (code << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
        }
        return reply_int(call, code);
    }
    if (member == "GetStringAtOffset" || member == "GetTextAtOffset") {
        std::int32_t offset = 0;
        std::uint32_t unit = 0;
        sd.sd_bus_message_read(call, "iu", &offset, &unit);
        // A character when asked for one; the whole text for every larger
        // unit, as it is one short message.
        bool const character = member == "GetStringAtOffset" ? unit == ATSPI_TEXT_GRANULARITY_CHAR : unit == ATSPI_TEXT_BOUNDARY_CHAR;
        // The offset is kept within the text, so the range sent back is a valid one. With 5
        // characters, offset 2 gives 2 to 3, and offset 5 or more gives 5 to 5 with empty text.
        std::int32_t const start = character ? std::clamp(offset, 0, count) : 0;
        std::int32_t const end = character ? std::min(start + 1, count) : count;
        return reply(call, [&](sd_bus_message* m) {
            sd.sd_bus_message_append(m, "sii", characters(text, start, end).c_str(), start, end);
        });
    }
    if (member == "GetNSelections")
        return reply_int(call, 0);
    if (member == "GetDefaultAttributes" || member == "GetDefaultAttributeSet")
        return reply_empty_dictionary(call);
    if (member == "GetAttributes" || member == "GetAttributeRun") {
        return reply(call, [&](sd_bus_message* m) {
            sd.sd_bus_message_open_container(m, 'a', "{ss}");
            sd.sd_bus_message_close_container(m);
            // No attributes, and the run they hold for is the whole text, so a client that walks
            // from run to run is done after one.
            sd.sd_bus_message_append(m, "ii", 0, count);
        });
    }
    return unknown(call, "Text");
}

int handle_application(sd_bus_message* call, std::string_view member)
{
    if (member == "GetLocale") {
        // With a null pointer setlocale reports the current locale and changes nothing.
        char const* locale = std::setlocale(LC_MESSAGES, nullptr);
        return reply_string(call, locale ? locale : "C");
    }
    return unknown(call, "Application");
}

// Every call to an object of ours.
int on_object_call(sd_bus_message* call, void*, sd_bus_error*)
{
    char const* path = sd.sd_bus_message_get_path(call);
    char const* interface = sd.sd_bus_message_get_interface(call);
    char const* member = sd.sd_bus_message_get_member(call);
    // Returning 0 leaves the call to sd-bus, which answers it when no other handler does.
    if (!path || !interface || !member)
        return 0;
    // The path is looked up for each call, so the node holds what exists now. The handlers below
    // need that, for they use its window and index unchecked.
    auto const node = node_at(path);
    if (!node)
        return sd.sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.UnknownObject", "no object %s", path);
    std::string_view const name = interface;
    // Comes before has_interface because interfaces does not list the properties interface; the
    // interface whose property is wanted is an argument, and property checks that one.
    if (name == s_properties)
        return handle_properties(call, *node, member);
    if (!has_interface(*node, name))
        return sd.sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.UnknownInterface", "no interface %s", interface);
    if (name == s_accessible)
        return handle_accessible(call, *node, member);
    if (name == s_component)
        return handle_component(call, *node, member);
    if (name == s_action)
        return handle_action(call, *node, member);
    if (name == s_image)
        return handle_image(call, *node, member);
    if (name == s_text)
        return handle_text(call, *node, member);
    // has_interface has let the name through and the others are dealt with, so this can only be
    // the application interface on the root.
    return handle_application(call, member);
}

// The cache of older clients: we keep none, every answer is read live.
int on_cache_call(sd_bus_message* call, void*, sd_bus_error*)
{
    char const* member = sd.sd_bus_message_get_member(call);
    if (!member || std::string_view(member) != "GetItems")
        return 0;
    return reply(call, [](sd_bus_message* m) {
        // The list of objects is empty, but its full element type has to be given for the reply to
        // have the signature clients expect.
        sd.sd_bus_message_open_container(m, 'a', "((so)(so)(so)iiassusau)");
        sd.sd_bus_message_close_container(m);
    });
}

// ---------------------------------------------------------------------------
// Events.

void emit(Node const& source, char const* interface, char const* member, char const* detail, std::int32_t detail1,
    std::function<void(sd_bus_message*)> const& any_data)
{
    // Without a connection there is no one to tell, so the callers need not test for it.
    if (!s.bus)
        return;
    sd_bus_message* raw = nullptr;
    if (sd.sd_bus_message_new_signal(s.bus, &raw, path_of(source).c_str(), interface, member) < 0)
        return;
    Message const signal(raw);
    std::int32_t const detail2 = 0;
    // An AT-SPI event has a fixed body: a text, two numbers, one variant and a dictionary.
    // any_data must append exactly the one variant, or the dictionary that follows would be out of
    // place.
    sd.sd_bus_message_append(signal.m, "sii", detail, detail1, detail2);
    any_data(signal.m);
    sd.sd_bus_message_open_container(signal.m, 'a', "{sv}");
    sd.sd_bus_message_close_container(signal.m);
    sd.sd_bus_send(s.bus, signal.m, nullptr);
}

void emit_state(Node const& source, char const* state, bool on)
{
    // The name of the state is the event's detail, and on arrives as 1 or 0 in the first number.
    // The variant has nothing to tell and carries a 0.
    emit(source, "org.a11y.atspi.Event.Object", "StateChanged", state, on, [](sd_bus_message* m) {
        sd.sd_bus_message_append(m, "v", "i", 0);
    });
}

void emit_window(Node const& source, bool active)
{
    std::string const title = name(source);
    emit(source, "org.a11y.atspi.Event.Window", active ? "Activate" : "Deactivate", "", 0, [&](sd_bus_message* m) {
        sd.sd_bus_message_append(m, "v", "s", title.c_str());
    });
}

void emit_children_changed(Node const& child, bool added, int index)
{
    Ref const ref = ref_of(child);
    // The event comes from the root, the parent of the frames and the alert, with the child's
    // position as the number and its reference as the variant. index is passed in because a child
    // about to go has to be looked up before it leaves the list.
    emit(Node {}, "org.a11y.atspi.Event.Object", "ChildrenChanged", added ? "add" : "remove", index, [&](sd_bus_message* m) {
        sd.sd_bus_message_open_container(m, 'v', "(so)");
        append_ref(m, ref);
        sd.sd_bus_message_close_container(m);
    });
}

// ---------------------------------------------------------------------------
// The check and the connection.

// Reads a boolean property of org.a11y.Status without starting its service.
bool status_flag(sd_bus* session, char const* name)
{
    sd_bus_message* raw = nullptr;
    if (sd.sd_bus_message_new_method_call(session, &raw, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get") < 0)
        return false;
    Message const call(raw);
    sd.sd_bus_message_append(call.m, "ss", "org.a11y.Status", name);
    // If the service is not running, the call fails at once and the flag counts as false; asking
    // would otherwise start accessibility on a desktop that does not use it.
    sd.sd_bus_message_set_auto_start(call.m, 0);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* answer = nullptr;
    int const r = sd.sd_bus_call(session, call.m, s_call_timeout_us, &error, &answer);
    // Freed before the result is looked at, so that both ways out have released it.
    sd.sd_bus_error_free(&error);
    if (r < 0)
        return false;
    Message const result(answer);
    int flag = 0;
    // A property comes wrapped in a variant. Any failure, a value of another type included, reads
    // as "off".
    if (sd.sd_bus_message_read(result.m, "v", "b", &flag) < 0)
        return false;
    return flag;
}

// The accessibility bus's address when assistive technology is on.
std::optional<std::string> accessibility_bus_address()
{
    sd_bus* session = nullptr;
    // A connection for these questions alone, closed again below. Events and calls go over the
    // accessibility bus, which is a separate one.
    if (sd.sd_bus_open_user(&session) < 0)
        return std::nullopt;
    std::optional<std::string> address;
    // Either flag is enough, and the second is asked for only when the first is not set. With
    // GetAddress that makes up to three calls, each waiting at most s_call_timeout_us, one second.
    if (status_flag(session, "IsEnabled") || status_flag(session, "ScreenReaderEnabled")) {
        sd_bus_message* raw = nullptr;
        if (sd.sd_bus_message_new_method_call(session, &raw, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress") >= 0) {
            Message const call(raw);
            sd.sd_bus_message_set_auto_start(call.m, 0);
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_message* answer = nullptr;
            if (sd.sd_bus_call(session, call.m, s_call_timeout_us, &error, &answer) >= 0) {
                Message const result(answer);
                char const* text = nullptr;
                // text points into the answer, so it is copied into address while result still
                // holds the message.
                if (sd.sd_bus_message_read(result.m, "s", &text) >= 0 && text && *text)
                    address = text;
            }
            sd.sd_bus_error_free(&error);
        }
    }
    sd.sd_bus_flush_close_unref(session);
    return address;
}

// Whether there is a session bus to ask at all: named by the environment,
// or at its usual place. Without one not even the library is opened.
bool session_bus_named()
{
    if (auto const address = environment_variable("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty())
        return true;
    auto const runtime = environment_variable("XDG_RUNTIME_DIR");
    // With the directory /run/user/1000 this looks for /run/user/1000/bus. It tests that the name
    // exists, not that anyone answers there.
    return runtime && !runtime->empty() && access((*runtime + "/bus").c_str(), F_OK) == 0;
}

// The registry's answer to Embed: the desktop, our parent.
int on_embedded(sd_bus_message* answer, void*, sd_bus_error*)
{
    // An error, a timeout among them, leaves s.desktop as it was, so the application keeps a
    // parent to name.
    if (sd.sd_bus_message_is_method_error(answer, nullptr))
        return 0;
    char const* bus = nullptr;
    char const* path = nullptr;
    if (sd.sd_bus_message_read(answer, "(so)", &bus, &path) >= 0 && bus && path)
        s.desktop = { bus, path };
    return 0;
}

bool connect(std::string const& address)
{
    sd_bus* bus = nullptr;
    if (sd.sd_bus_new(&bus) < 0)
        return false;
    // The address and the client role have to be set before the start, and the role makes sd-bus
    // say hello and obtain our unique name. The handlers are in place before Embed is sent, since
    // the registry may call us from then on.
    if (sd.sd_bus_set_address(bus, address.c_str()) < 0 || sd.sd_bus_set_bus_client(bus, 1) < 0 || sd.sd_bus_start(bus) < 0
        || sd.sd_bus_add_fallback(bus, nullptr, s_prefix, on_object_call, nullptr) < 0
        || sd.sd_bus_add_fallback(bus, nullptr, "/org/a11y/atspi/cache", on_cache_call, nullptr) < 0) {
        sd.sd_bus_flush_close_unref(bus);
        return false;
    }
    // Set before the Embed call is built, because unique_name reads it. Further up it would leave
    // a dead connection behind when a step fails.
    s.bus = bus;
    sd_bus_message* raw = nullptr;
    if (sd.sd_bus_message_new_method_call(bus, &raw, s_registry, s_root, "org.a11y.atspi.Socket", "Embed") >= 0) {
        Message const call(raw);
        sd.sd_bus_message_append(call.m, "(so)", unique_name(), s_root);
        // Answered later, from the loop: the registry may ask us about
        // ourselves before it answers.
        sd.sd_bus_call_async(bus, nullptr, call.m, on_embedded, nullptr, s_call_timeout_us);
    }
    // True even if Embed could not be sent: the connection stands and calls to our objects are
    // answered.
    return true;
}

} // namespace

void start(Host& host)
{
    // Stored even when no connection follows. OpenReport works out the index in the tree whether
    // or not there is a bus, and that needs the host.
    s.host = &host;
    // An existing connection is kept, so this may be called again, as each new OpenReport does.
    if (s.bus || !session_bus_named())
        return;
    try {
        // Fills in the library's functions, so it has to come before anything that calls through
        // sd.
        load_sd_bus();
    } catch (Error const&) {
        // Without the library there is no one to speak to.
        return;
    }
    if (auto const address = accessibility_bus_address())
        connect(*address);
}

int descriptor()
{
    // For the caller's poll; -1 is a descriptor that poll passes over.
    return s.bus ? sd.sd_bus_get_fd(s.bus) : -1;
}

short poll_events()
{
    if (!s.bus)
        return 0;
    int const events = sd.sd_bus_get_events(s.bus);
    // A negative result is an error code and must not be taken for a set of poll flags.
    return events < 0 ? short { 0 } : static_cast<short>(events);
}

void dispatch()
{
    if (!s.bus)
        return;
    for (;;) {
        // Each call does one piece of work, sending what is queued or handing one message to our
        // handlers, and gives 0 when nothing is left. One wakeup can bring several messages, hence
        // the loop.
        int const r = sd.sd_bus_process(s.bus, nullptr);
        if (r < 0) {
            // The bus went away: nothing more to say to anyone.
            sd.sd_bus_flush_close_unref(s.bus);
            // From here on descriptor gives -1 and the events go nowhere, until start connects
            // anew with the next report.
            s.bus = nullptr;
            return;
        }
        if (r == 0)
            return;
    }
}

void window_activated(Window const* window, bool active)
{
    // The application window is not in the tree as a frame, so an event naming it would point to
    // an object that cannot be looked up.
    if (!s.bus || window->application_window)
        return;
    // The const is cast away because Node holds a plain pointer; the event only reads the window's
    // path and name.
    emit_window({ Kind::Frame, const_cast<Window*>(window) }, active);
}

OpenReport::OpenReport(Host& host, ReportView& view, Report const& report, std::function<std::optional<Point>()> origin)
    : m_view(view)
    , m_report(report)
    , m_origin(std::move(origin))
{
    // A screen reader started after the program still hears this report.
    start(host);
    // Raised before the report is entered and the event sent, so that the path in the event is
    // already the new one.
    ++s.report_serial;
    s.report = this;
    // s.report is set by now, so the alert is found among the root's children and has an index to
    // announce.
    emit_children_changed({ Kind::Alert }, true, index_in_parent({ Kind::Alert }));
}

OpenReport::~OpenReport()
{
    // Asked for while s.report is still set; afterwards the alert is no longer in the list and
    // this would give -1.
    int const index = index_in_parent({ Kind::Alert });
    emit_state({ Kind::Alert }, "defunct", true);
    // children reads the buttons through s.report, so this too comes before it is cleared.
    for (Node const& child : children({ Kind::Alert }))
        emit_state(child, "defunct", true);
    emit_children_changed({ Kind::Alert }, false, index);
    // Cleared before dispatch, which may also hand us waiting calls: those for this report are
    // then answered with "no object" and do not reach a report being destroyed.
    s.report = nullptr;
    // Sends them now: the program may end with the report (Abort).
    dispatch();
}

void OpenReport::activated(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit_window({ Kind::Alert }, active);
    emit_state({ Kind::Alert }, "active", active);
    // Activation first, then the focus: a screen reader speaks the new
    // window before the button in it.
    m_announced_focus = -1;
    // With the announced focus forgotten, changed names the focused button again although it may
    // be the same one as before. When the report loses activation nothing more is sent.
    if (active)
        changed();
}

void OpenReport::changed()
{
    int const focused = m_view.model().focused();
    // After the answer the focus is of no interest any more, and an unchanged focus is not
    // repeated, so this can be called after any input.
    if (!m_active || m_view.model().answer() || focused == m_announced_focus)
        return;
    // The old button loses the focus before the new one gets it: moving from button 0 to 1 sends
    // "focused" off for 0, then on for 1. After activation there is no old one, and -1 skips this.
    if (m_announced_focus >= 0)
        emit_state({ Kind::Button, nullptr, m_announced_focus }, "focused", false);
    emit_state({ Kind::Button, nullptr, focused }, "focused", true);
    m_announced_focus = focused;
}

} // namespace platform::accessibility
