// The error report's model: buttons, keys, clicks and lines, as every back
// end that draws the report itself answers them.
#include "platform/report/report_model.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using platform::ReportKey;
using platform::ReportModel;
using Name = ReportKey::Name;

// The report of the application shell: OK (the default, and what closing
// answers), then Abort.
constexpr int ok = 0;
constexpr int abort_button = 1;

// The default stays at OK and only the cancel button varies, so that a test can tell an answer
// taken from one from an answer taken from the other.
platform::Report report(int cancel_button = ok)
{
    return { "title", "text", { "&OK", "Abort" }, ok, cancel_button };
}

ReportKey plain(Name name)
{
    return { name };
}
// The two flags are Alt and then Shift; a letter of 0 goes with keys that are not letters.
ReportKey alt(Name name, char letter = 0)
{
    return { name, letter, true, false };
}
ReportKey shift(Name name)
{
    return { name, 0, false, true };
}
ReportKey letter(char c)
{
    return { Name::Letter, c };
}

TEST(ReportModel, ButtonsAsGivenWithTheirAccessKeysFocusOnTheDefault)
{
    ReportModel model(report());
    ASSERT_EQ(model.buttons().size(), 2u);
    EXPECT_EQ(model.buttons()[0], "&OK");
    EXPECT_EQ(platform::button_label(model.buttons()[0]), "OK");
    // The position counts in the label, without the ampersand: "E&xit" becomes "Exit" with its key
    // at 1, not 2.
    EXPECT_EQ(platform::button_access_key(model.buttons()[0]), 0u);
    EXPECT_EQ(platform::button_label("E&xit"), "Exit");
    EXPECT_EQ(platform::button_access_key("E&xit"), 1u);
    EXPECT_EQ(platform::button_label(model.buttons()[1]), "Abort");
    EXPECT_EQ(platform::button_access_key(model.buttons()[1]), std::nullopt);
    EXPECT_EQ(model.default_button(), 0);
    EXPECT_EQ(model.focused(), 0);
    EXPECT_EQ(model.answer(), std::nullopt);
}

TEST(ReportModel, KeysAnswerOrMoveTheFocusRoundTheButtons)
{
    struct Case {
        char const* what;
        std::vector<ReportKey> keys;
        std::optional<int> answer;
        int focused;
    };
    // Focus starts on button 0. With two buttons a step forward and a step back land on the same
    // one, so Down Left Down goes 0, 1, 0, 1. Enter and Space answer the focused button, while
    // Escape, Alt+F4 and the access key answer without moving the focus.
    Case const cases[] = {
        { "Enter", { plain(Name::Enter) }, ok, 0 },
        { "Space", { plain(Name::Space) }, ok, 0 },
        { "Escape", { plain(Name::Escape) }, ok, 0 },
        { "Escape with the focus on Abort", { plain(Name::Tab), plain(Name::Escape) }, ok, 1 },
        { "Alt+F4", { alt(Name::F4) }, ok, 0 },
        { "F4 alone", { plain(Name::F4) }, std::nullopt, 0 },
        { "access key", { letter('o') }, ok, 0 },
        { "access key in capitals", { letter('O') }, ok, 0 },
        { "access key with Alt", { alt(Name::Letter, 'o') }, ok, 0 },
        { "Abort has no access key", { letter('a') }, std::nullopt, 0 },
        { "another key", { plain(Name::Other) }, std::nullopt, 0 },
        { "Tab Tab Enter", { plain(Name::Tab), plain(Name::Tab), plain(Name::Enter) }, ok, 0 },
        { "Tab Enter", { plain(Name::Tab), plain(Name::Enter) }, abort_button, 1 },
        { "Shift+Tab Space", { shift(Name::Tab), plain(Name::Space) }, abort_button, 1 },
        { "Right Enter", { plain(Name::Right), plain(Name::Enter) }, abort_button, 1 },
        { "Up", { plain(Name::Up) }, std::nullopt, 1 },
        { "Down Left Down Enter", { plain(Name::Down), plain(Name::Left), plain(Name::Down), plain(Name::Enter) },
            abort_button, 1 },
        { "the first answer stays", { plain(Name::Tab), plain(Name::Escape), plain(Name::Tab), plain(Name::Enter) },
            ok, 1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ReportModel model(report());
        // Every key is sent, even after an answer: in the last case Escape answers 0 with the
        // focus on 1, and the Tab and Enter after it must change neither.
        for (auto const& key : c.keys)
            model.key(key);
        EXPECT_EQ(model.answer(), c.answer);
        EXPECT_EQ(model.focused(), c.focused);
    }
}

TEST(ReportModel, ClosingAndEscapeAnswerTheCancelButton)
{
    // Both values are needed to rule out the focus as the source: closing with cancel 0 happens
    // while the focus is on 1, and Escape with cancel 1 while the focus is on 0.
    for (int cancel : { ok, abort_button }) {
        ReportModel closed(report(cancel));
        closed.key(plain(Name::Tab));
        closed.close();
        EXPECT_EQ(closed.answer(), cancel);
        ReportModel escaped(report(cancel));
        escaped.key(plain(Name::Escape));
        EXPECT_EQ(escaped.answer(), cancel);
    }
}

TEST(ReportModel, AClickIsAPressAndAReleaseOnTheSameButton)
{
    using Pointer = std::optional<int>;
    struct Case {
        char const* what;
        Pointer down;
        std::vector<Pointer> moves;
        Pointer up;
        std::optional<int> answer;
        int focused;
    };
    // The press moves the focus and the release answers, so a click given up on Abort leaves the
    // focus at 1 without an answer. Leaving the button does not end the press: coming back before
    // the release still counts.
    Case const cases[] = {
        { "on Abort", 1, {}, 1, abort_button, 1 },
        { "on OK", 0, {}, 0, ok, 0 },
        { "left Abort before the release", 1, { std::nullopt }, std::nullopt, std::nullopt, 1 },
        { "left and came back", 1, { std::nullopt, 1 }, 1, abort_button, 1 },
        { "released on the other button", 0, { 1 }, 1, std::nullopt, 0 },
        { "pressed beside the buttons", std::nullopt, { 0 }, 0, std::nullopt, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ReportModel model(report());
        model.pointer_down(c.down);
        EXPECT_EQ(model.pressed(), c.down);
        for (auto const& at : c.moves) {
            model.pointer_moved(at);
            // Whether the button was pressed at all is asked first, because two empty optionals
            // compare equal and a pointer beside the buttons would otherwise count as inside.
            EXPECT_EQ(model.pressed_inside(), c.down && at == c.down);
        }
        // The release ends the press whether or not it answers.
        model.pointer_up(c.up);
        EXPECT_EQ(model.pressed(), std::nullopt);
        EXPECT_EQ(model.answer(), c.answer);
        EXPECT_EQ(model.focused(), c.focused);
    }
}

TEST(ReportLines, EachKindOfLineEndEndsALineAndEmptyLinesStay)
{
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines lines;
    };
    // A carriage return and line feed together are one end, so "a\n\r\nb" has two ends and one
    // empty line between them. An end at the very end opens a last empty line, and an empty text
    // is still one line.
    Case const cases[] = {
        { "", { "" } },
        { "one", { "one" } },
        { "a\r\nb", { "a", "b" } },
        { "a\nb\rc", { "a", "b", "c" } },
        { "a\n\r\nb", { "a", "", "b" } },
        { "a\r\n", { "a", "" } },
        { "Failed.\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.",
            { "Failed.", "", "Press OK to ignore and risk data corruption.", "Press Abort to kill the program." } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(platform::split_lines(c.text), c.lines) << ::testing::PrintToString(c.text);
}

TEST(ReportLines, LongLinesWrapAtSpaces)
{
    using Lines = std::vector<std::string>;
    // One unit per byte, so that the limit of 10 can be counted by eye and no font is needed.
    auto const characters = [](std::string const& text) { return static_cast<int>(text.size()); };
    struct Case {
        Lines lines;
        Lines wrapped;
    };
    // A line of exactly 10 fits: "aaaa bbbbb" stays whole. "aaa bbb" is 7 and " ccc" would make it
    // 11, so the line breaks there and the space is dropped. A word of 21 is not split but stands
    // alone beyond the limit.
    Case const cases[] = {
        { { "short", "", "exactly10!" }, { "short", "", "exactly10!" } },
        { { "aaa bbb ccc ddd" }, { "aaa bbb", "ccc ddd" } },
        { { "averyveryverylongword and more" }, { "averyveryverylongword", "and more" } },
        { { "aaaa bbbbb c" }, { "aaaa bbbbb", "c" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(platform::wrap_lines(c.lines, 10, characters), c.wrapped) << ::testing::PrintToString(c.lines);
}

} // namespace
