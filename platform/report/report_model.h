// The error report apart from drawing: its lines, its buttons with their
// access keys, the default button, the focus order, and which keys and
// clicks answer it. The application shell gives the buttons and what closing
// means (platform::Report); a back end keeps only the native window and
// events.
#pragma once

#include "platform/platform.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A button's caption as shown, without the "&" that marks its access key.
std::string button_label(std::string_view caption);
// Byte offset in button_label(caption) of the underlined letter, if any.
std::optional<std::size_t> button_access_key(std::string_view caption);

// A key pressed on the report, without the window system's codes.
struct ReportKey {
    enum class Name {
        Enter,
        Space,
        Escape,
        Tab,
        Left,
        Right,
        Up,
        Down,
        F4,
        Letter,
        Other,
    };
    Name name { Name::Other };
    char letter { 0 };  // for Letter, in either case
    bool alt { false };
    bool shift { false };
};

// The lines of a text: CR LF ends a line, and so does a lone LF or CR; an
// empty line stays an empty line.
std::vector<std::string> split_lines(std::string const& text);
// Each line longer than max_width (as width measures it) broken at spaces;
// a single word wider than that keeps a line of its own.
std::vector<std::string> wrap_lines(std::vector<std::string> const& lines, int max_width,
    std::function<int(std::string const&)> const& width);

class ReportModel {
public:
    explicit ReportModel(Report const& report);

    // The captions, with "&" before the access key.
    std::span<std::string const> buttons() const { return m_report.buttons; }
    int default_button() const { return m_report.default_button; }

    // The button with the focus; it starts on the default button.
    int focused() const { return m_focused; }
    // The button that the pointer holds down, and whether the pointer is
    // over it (then it shows pressed).
    std::optional<int> pressed() const { return m_pressed; }
    bool pressed_inside() const { return m_pressed_inside; }
    // The button that answered, set once; later input changes nothing.
    std::optional<int> answer() const { return m_answer; }

    // Enter and Space press the focused button; Escape, Alt+F4 and a
    // button's access key (with or without Alt) answer; Tab and the arrow
    // keys move the focus round the buttons, Shift+Tab, Left and Up
    // backwards.
    void key(ReportKey key);
    // Assistive technology moved the focus to the button.
    void focus(int button);
    // The close box or the window menu: answers the cancel button.
    void close();
    // The primary pointer button went down, moved or came up over the given
    // button (none: elsewhere). A click is a press and a release on the
    // same button; the pressed button takes the focus.
    void pointer_down(std::optional<int> button);
    void pointer_moved(std::optional<int> button);
    void pointer_up(std::optional<int> button);

private:
    void move_focus(int step);
    void answer_with(int button);

    Report m_report;
    int m_focused { 0 };
    std::optional<int> m_pressed;
    bool m_pressed_inside { false };
    std::optional<int> m_answer;
};

} // namespace platform
