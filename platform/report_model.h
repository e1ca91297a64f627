// The error report apart from drawing: its lines, its buttons with their
// access keys, the default button, the focus order, and which keys and
// clicks answer it. A back end that draws the report itself (X11, the
// classic Windows dialog) keeps only the drawing and the native events.
#pragma once

#include "platform/platform.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ReportButton {
    // With "&" before the access key, as a Windows button caption.
    std::string_view caption;
    DialogAnswer answer;

    // The caption as shown, without the "&".
    std::string label() const;
    // Byte offset in label() of the underlined letter, if there is one.
    std::optional<std::size_t> access_key() const;
};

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
    // "&OK" and "Abort", in this order; OK is the default button.
    std::span<ReportButton const> buttons() const;
    int default_button() const { return 0; }

    // The button with the focus; it starts on the default button.
    int focused() const { return m_focused; }
    // The button that the pointer holds down, and whether the pointer is
    // over it (then it shows pressed).
    std::optional<int> pressed() const { return m_pressed; }
    bool pressed_inside() const { return m_pressed_inside; }
    // Set once the report is answered; later input changes nothing.
    std::optional<DialogAnswer> answer() const { return m_answer; }

    // Enter and Space press the focused button; Escape, Alt+F4 and a
    // button's access key (with or without Alt) answer; Tab and the arrow
    // keys move the focus round the buttons, Shift+Tab, Left and Up
    // backwards.
    void key(ReportKey key);
    // The close box or the window menu: counts as OK.
    void close();
    // The primary pointer button went down, moved or came up over the given
    // button (none: elsewhere). A click is a press and a release on the
    // same button; the pressed button takes the focus.
    void pointer_down(std::optional<int> button);
    void pointer_moved(std::optional<int> button);
    void pointer_up(std::optional<int> button);

private:
    void move_focus(int step);
    void answer_with(DialogAnswer answer);

    int m_focused { default_button() };
    std::optional<int> m_pressed;
    bool m_pressed_inside { false };
    std::optional<DialogAnswer> m_answer;
};

} // namespace platform
