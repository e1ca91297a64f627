/*
 * Splits and wraps the report's text, interprets the "&" in captions, and keeps the state of the
 * dialog: focus, held button and answer. Keys and pointer events change that state, and whatever
 * answers the report goes through answer_with, which keeps the first answer. Buttons are known by
 * their index in the report's list throughout.
 */
#include "platform/report/report_model.h"

#include "platform/names.h"


namespace platform {

std::string button_label(std::string_view caption)
{
    std::string text(caption);
    // Only the first "&" goes; a later one stays in the label.
    if (auto const at = caption.find('&'); at != std::string_view::npos)
        text.erase(at, 1);
    return text;
}

std::optional<std::size_t> button_access_key(std::string_view caption)
{
    auto const at = caption.find('&');
    // An "&" at the very end marks no letter, so there is no access key.
    if (at == std::string_view::npos || at + 1 >= caption.size())
        return std::nullopt;
    // The "&" and the letter after it share an offset once the "&" is removed: in "E&xit" it is at
    // 1, and so is the x of "Exit".
    return at;
}

std::vector<std::string> split_lines(std::string const& text)
{
    // Starting with one line means an empty text gives one empty line, and a text ending in a line
    // break gives an empty last line.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

std::vector<std::string> wrap_lines(std::vector<std::string> const& lines, int max_width,
    std::function<int(std::string const&)> const& width)
{
    std::vector<std::string> wrapped;
    for (auto const& line : lines) {
        if (width(line) <= max_width) {
            wrapped.push_back(line);
            continue;
        }
        std::string current;
        std::size_t start = 0;
        // The test includes line.size() so that a space at the end is followed by one last empty
        // word, which keeps that space.
        while (start <= line.size()) {
            std::size_t end = line.find(' ', start);
            if (end == std::string::npos)
                end = line.size();
            std::string const word = line.substr(start, end - start);
            std::string candidate = current.empty() ? word : current + ' ' + word;
            // An empty current takes any word, however wide, so no empty line is pushed ahead of
            // an overlong word. With a limit of 10 and one unit per character, "hello big world"
            // breaks into "hello big" (9) and "world".
            if (!current.empty() && width(candidate) > max_width) {
                wrapped.push_back(current);
                current = word;
            } else {
                current = std::move(candidate);
            }
            start = end + 1;
        }
        wrapped.push_back(current);
    }
    return wrapped;
}

ReportModel::ReportModel(Report const& report)
    : m_report(report)
    , m_focused(report.default_button)
{
}

void ReportModel::answer_with(int button)
{
    if (!m_answer)
        m_answer = button;
}

void ReportModel::move_focus(int step)
{
    int const count = static_cast<int>(m_report.buttons.size());
    if (count == 0)
        return;
    // The remainder of a negative number is negative in C++, so count is added and the remainder
    // taken again: from button 0 of 3, a step of -1 gives -1, then 2.
    m_focused = ((m_focused + step) % count + count) % count;
}

void ReportModel::key(ReportKey key)
{
    if (m_answer)
        return;
    using Name = ReportKey::Name;
    switch (key.name) {
    case Name::Enter:
    case Name::Space:
        answer_with(m_focused);
        break;
    case Name::Escape:
        close();
        break;
    case Name::F4:
        // Alt+F4 closes; a window manager usually turns it into a close
        // request first, but without one the key arrives here.
        if (key.alt)
            close();
        break;
    case Name::Tab:
        move_focus(key.shift ? -1 : 1);
        break;
    case Name::Left:
    case Name::Up:
        move_focus(-1);
        break;
    case Name::Right:
    case Name::Down:
        move_focus(1);
        break;
    case Name::Letter:
        // An access key works with and without Alt, as on a dialog whose
        // focus is on a button.
        for (std::size_t i = 0; i < m_report.buttons.size(); ++i) {
            std::string_view const caption = m_report.buttons[i];
            auto const at = button_access_key(caption);
            // The offset from the caption indexes the label here, as button_access_key guarantees.
            // The first button that matches answers, without taking the focus.
            if (at && names_equal(button_label(caption).substr(*at, 1), std::string_view(&key.letter, 1))) {
                answer_with(static_cast<int>(i));
                break;
            }
        }
        break;
    case Name::Other:
        break;
    }
}

void ReportModel::focus(int button)
{
    if (!m_answer && button >= 0 && button < static_cast<int>(m_report.buttons.size()))
        m_focused = button;
}

void ReportModel::close()
{
    answer_with(m_report.cancel_button);
}

void ReportModel::pointer_down(std::optional<int> button)
{
    if (m_answer)
        return;
    // A press outside the buttons stores none, so the moves and the release that follow it do
    // nothing.
    m_pressed = button;
    m_pressed_inside = button.has_value();
    if (button)
        m_focused = *button;
}

void ReportModel::pointer_moved(std::optional<int> button)
{
    // While a button is held, only that button counts as inside; sliding on to another one does
    // not press it.
    if (m_pressed)
        m_pressed_inside = button == m_pressed;
}

void ReportModel::pointer_up(std::optional<int> button)
{
    if (!m_pressed)
        return;
    // Copied before the reset, since the release ends the hold whether or not it counts as a
    // click.
    int const pressed = *m_pressed;
    m_pressed.reset();
    m_pressed_inside = false;
    // A key may have answered while the button was held down; then the release must not count.
    if (button == pressed && !m_answer)
        answer_with(pressed);
}

} // namespace platform
