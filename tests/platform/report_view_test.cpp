// The report as drawn into a pixel buffer: where its parts go and how the
// buttons look in their states, read from the pixels, with the desktop's
// real sans-serif font.
#include "platform/report/report_view.h"

#include "platform/report/report_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

using platform::ButtonLayout;
using platform::PixelBuffer;
using platform::Rect;
using platform::Report;
using platform::ReportView;
using C = platform::ReportColors;
using M = platform::ReportMetrics;

// The cancel button is fixed at 0; only the text, the captions and the default vary here.
Report report(std::string text, std::vector<std::string> buttons = { "&OK", "Abort" }, int default_button = 0)
{
    return { "Title", std::move(text), std::move(buttons), default_button, 0 };
}

// The font the report opens, for measuring.
platform::ReportFont const& font()
{
    // Opened at the first call and kept for the rest of the run, with the report's own font
    // pattern, so that widths measured here can be compared with the layout's.
    static auto const opened = platform::ReportFont::open(M::font_pattern);
    return *opened;
}

bool is_text(std::uint32_t pixel)
{
    // Dark enough to be ink on any of the report's backgrounds.
    return (pixel & 0xFF) < 0x80 && ((pixel >> 8) & 0xFF) < 0x80 && ((pixel >> 16) & 0xFF) < 0x80;
}

// Pixels of text colour inside r.
int ink(PixelBuffer const& pixels, Rect r)
{
    // The right and bottom edges are outside the rectangle, and an empty or reversed one counts 0.
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x)
            count += is_text(pixels.at(x, y)) ? 1 : 0;
    }
    return count;
}

// Checks the layout's numbers first and then the pixels at those places, so that a layout that is
// right but drawn elsewhere fails too.
TEST(ReportView, IconAtTheTopLeftAndTheStripBelowTheContent)
{
    ReportView const view(report("Access violation."));
    auto const& layout = view.layout();
    auto const& pixels = view.pixels();
    EXPECT_EQ(layout.icon.left, M::margin);
    EXPECT_EQ(layout.icon.top, M::margin);
    EXPECT_EQ(layout.icon.width(), 32);
    EXPECT_EQ(layout.text_x, M::margin + 32 + M::icon_gap);
    // One short line: the content is as high as the icon, the width the least.
    EXPECT_EQ(layout.strip_top, M::margin + 32 + M::margin);
    // The text is too short to widen the window, so the least width holds.
    EXPECT_EQ(layout.width, M::min_width);
    EXPECT_EQ(layout.height, layout.strip_top + M::strip_padding + M::button_height + M::strip_padding);
    EXPECT_EQ(pixels.width(), layout.width);
    EXPECT_EQ(pixels.height(), layout.height);

    // Half of the icon's 32 pixels, which puts the point on the X's crossing.
    int const centre_x = layout.icon.left + 16;
    int const centre_y = layout.icon.top + 16;
    EXPECT_EQ(pixels.at(centre_x, centre_y), 0xFFFFFFu) << "the X's crossing";
    EXPECT_EQ(pixels.at(centre_x, layout.icon.top + 3), platform::error_icon_color) << "the disc above the X";
    EXPECT_EQ(pixels.at(layout.icon.left, layout.icon.top), C::content) << "the corner outside the disc";
    // Anti-aliased: the disc's edge mixes red into the white.
    std::uint32_t const edge = pixels.at(layout.icon.left, centre_y);
    EXPECT_NE(edge, C::content);
    EXPECT_NE(edge, platform::error_icon_color);

    // The strip's first row is its border line; the fill starts one row below it and reaches the
    // last pixel of the window.
    EXPECT_EQ(pixels.at(0, layout.strip_top - 1), C::content);
    EXPECT_EQ(pixels.at(0, layout.strip_top), C::strip_border);
    EXPECT_EQ(pixels.at(0, layout.strip_top + 1), platform::button_face_color());
    EXPECT_EQ(pixels.at(layout.width - 1, layout.height - 1), platform::button_face_color());
}

TEST(ReportView, TextWrapsAtItsWidthAndEveryLineIsDrawn)
{
    // Single spaces only, with none at the ends: the wrapped lines joined by one space each must
    // give back this text exactly.
    std::string const words = "The picture file cannot be read because it ends before its last chunk, "
                              "and the program can show nothing of it until it is whole again.";
    struct Case {
        char const* what;
        std::string text;
        std::vector<std::string> lines;  // empty: wrapped, checked by width
    };
    Case const cases[] = {
        { "one short line", "Short.", { "Short." } },
        { "line ends of every kind", "one\r\ntwo\nthree\rfour", { "one", "two", "three", "four" } },
        { "an empty line stays", "above\n\nbelow", { "above", "", "below" } },
        { "long lines wrap at spaces", words + " " + words, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ReportView const view(report(c.text));
        auto const& layout = view.layout();
        auto const& pixels = view.pixels();
        if (!c.lines.empty()) {
            EXPECT_EQ(layout.lines, c.lines);
        } else {
            ASSERT_GT(layout.lines.size(), 1u);
            // Wrapping may only replace a space by a line break, so a word lost, doubled or split
            // shows up as a difference here.
            std::string const joined = std::accumulate(layout.lines.begin() + 1, layout.lines.end(), layout.lines[0],
                [](std::string a, std::string const& b) { return a + ' ' + b; });
            EXPECT_EQ(joined, c.text);
            // Each line as long as it can be: the next word would not fit.
            for (std::size_t i = 0; i + 1 < layout.lines.size(); ++i) {
                // On a line of a single word find gives npos, and substr then takes the whole
                // line.
                std::string const next_word = layout.lines[i + 1].substr(0, layout.lines[i + 1].find(' '));
                EXPECT_LE(font().width(layout.lines[i]), M::max_text_width);
                EXPECT_GT(font().width(layout.lines[i] + ' ' + next_word), M::max_text_width) << layout.lines[i];
            }
        }
        // The content is as high as the taller of text and icon. Two lines of 18 make 36, which
        // beats the icon's 32; one line of 18 does not.
        int const text_height = static_cast<int>(layout.lines.size()) * layout.line_height;
        EXPECT_EQ(layout.strip_top, M::margin + std::max(32, text_height) + M::margin);
        // Ink in the band of every line that has text, none right of the text
        // nor in the margin under it.
        int baseline = layout.first_baseline;
        // Works back from the first baseline to the top of the text. Text lower than the icon is
        // centred beside it: one line of 18 starts (32 - 18) / 2 = 7 below the margin. For taller
        // text the difference is negative, and the maximum keeps the start at the margin.
        int const ascent = baseline - (M::margin + std::max(0, (32 - text_height) / 2));
        for (auto const& line : layout.lines) {
            // From the top of this line to the top of the next, so that the bands neither overlap
            // nor leave a gap.
            Rect const band { layout.text_x, baseline - ascent, layout.width - M::margin, baseline - ascent + layout.line_height };
            // Holds both ways: a line with text must leave ink and an empty one must leave none,
            // which also catches a neighbour drawn into the wrong band.
            EXPECT_EQ(ink(pixels, band) > 0, !line.empty()) << line;
            baseline += layout.line_height;
        }
        // Where the window ends before this column the rectangle is empty and the count is 0, so
        // this can fail only in a window wide enough to reach past the text's limit.
        EXPECT_EQ(ink(pixels, { layout.text_x + M::max_text_width, 0, layout.width, layout.strip_top }), 0);
        // The margin's first two rows are left out, so ink that dips that far below the last line
        // is tolerated.
        EXPECT_EQ(ink(pixels, { 0, layout.strip_top - M::margin + 2, layout.width, layout.strip_top }), 0);
    }
}

// The word cannot be wrapped, so the window has to grow past the usual text width to hold it: the
// limit governs where lines break, not how wide the report may become.
TEST(ReportView, AWordWiderThanTheTextKeepsALineOfItsOwn)
{
    std::string const long_word(200, 'W');
    ReportView const view(report("before " + long_word + " after"));
    EXPECT_EQ(view.layout().lines, (std::vector<std::string> { "before", long_word, "after" }));
    EXPECT_GT(view.width(), view.layout().text_x + M::max_text_width + M::margin);
}

TEST(ReportView, ButtonsInTheirOrderRightAlignedInTheStrip)
{
    std::string const wide_caption = "A caption far wider than a button";
    // Two captions that fit the standard width and one that does not, to show that the width is a
    // minimum which the caption can exceed.
    ReportView const view(report("Text.", { "&OK", "Abort", wide_caption }));
    auto const& layout = view.layout();
    ASSERT_EQ(layout.buttons.size(), 3u);
    auto const& b = layout.buttons;
    EXPECT_EQ(b[0].rect.width(), M::button_width);
    EXPECT_EQ(b[1].rect.width(), M::button_width);
    EXPECT_GT(b[2].rect.width(), M::button_width);
    for (std::size_t i = 0; i < b.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b[i].rect.top, layout.strip_top + M::strip_padding);
        EXPECT_EQ(b[i].rect.height(), M::button_height);
        if (i > 0) {
            EXPECT_EQ(b[i].rect.left, b[i - 1].rect.right + M::button_gap);
        }
        // Its label is drawn inside it.
        EXPECT_GT(ink(view.pixels(), { b[i].rect.left + 4, b[i].rect.top + 4, b[i].rect.right - 4, b[i].rect.bottom - 4 }), 0);
    }
    // The row is anchored by its last button, and the others follow from it leftwards by the gaps
    // checked above.
    EXPECT_EQ(b.back().rect.right, layout.width - M::strip_padding);
    EXPECT_EQ(b[0].label, "OK");
    EXPECT_EQ(b[2].label, wide_caption);
}

TEST(ReportView, ButtonsShowFocusAndPressedState)
{
    struct Case {
        char const* what;
        void (*input)(platform::ReportModel&);
        int shows_focus;                // the button with the double border and ring
        std::optional<int> shows_pressed;
    };
    // The inputs go to the model. Pressing Abort also gives it the focus, so it shows both; when
    // the pointer leaves while the button is held, the pressed look goes and the focus stays.
    Case const cases[] = {
        { "the default button has the focus", [](platform::ReportModel&) {}, 0, std::nullopt },
        { "Tab moves it", [](platform::ReportModel& m) { m.key({ platform::ReportKey::Name::Tab }); }, 1, std::nullopt },
        { "held down", [](platform::ReportModel& m) { m.pointer_down(1); }, 1, 1 },
        { "held, pointer gone", [](platform::ReportModel& m) { m.pointer_down(1); m.pointer_moved(std::nullopt); }, 1, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ReportView view(report("Text."));
        c.input(view.model());
        // The input went round the view, so the view has to be told to bring its pixels up to
        // date.
        view.update();
        auto const& pixels = view.pixels();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            ButtonLayout const& b = view.layout().buttons[static_cast<std::size_t>(i)];
            // An empty optional equals no index, so without a pressed button this is false for
            // both.
            bool const pressed = c.shows_pressed == i;
            bool const focused = c.shows_focus == i;
            int const middle = b.rect.top + b.rect.height() / 2;
            // Pressed wins over focused for the border's colour, and the face changes with it.
            std::uint32_t const border = pressed ? C::pressed_border : focused ? C::focused_border : C::button_border;
            std::uint32_t const face = pressed ? C::pressed_face : C::button_face;
            EXPECT_EQ(pixels.at(b.rect.left, middle), border);
            EXPECT_EQ(pixels.at(b.rect.right - 1, b.rect.top), border);
            // Focus doubles the border, but not while pressed: then the face starts right inside
            // the first line.
            EXPECT_EQ(pixels.at(b.rect.left + 1, middle + 1), focused && !pressed ? border : face) << "second border line";
            EXPECT_EQ(pixels.at(b.rect.left + 2, middle + 1), face);
            // The dotted ring: a dot at each corner, face between dots.
            Rect const& ring = b.focus_ring;
            EXPECT_EQ(ring.left, b.rect.left + M::focus_inset);
            EXPECT_EQ(ring.bottom, b.rect.bottom - M::focus_inset);
            // Unlike the second border line, the ring stays while the button is pressed. Without
            // focus the same places must show plain face.
            std::uint32_t const dot = focused ? C::text : face;
            // Dots take every second pixel from the corner: offset 0 is a dot, 1 is face, 2 is a
            // dot. The far edges are read at bottom - 1 and right - 1, as those bounds are outside
            // the ring.
            EXPECT_EQ(pixels.at(ring.left, ring.top), dot);
            EXPECT_EQ(pixels.at(ring.left + 1, ring.top), face);
            EXPECT_EQ(pixels.at(ring.left + 2, ring.top), dot);
            EXPECT_EQ(pixels.at(ring.left, ring.bottom - 1), dot);
            EXPECT_EQ(pixels.at(ring.right - 1, ring.top + 2), dot);
        }
    }
}

TEST(ReportView, TheAccessKeyIsUnderlined)
{
    struct Case {
        char const* caption;
        std::optional<std::size_t> letter;
    };
    // The letter is its position in the label without the ampersand, or nothing where the caption
    // marks none.
    Case const cases[] = { { "&OK", 0 }, { "E&xit", 1 }, { "Abort", std::nullopt } };
    std::vector<std::string> captions;
    for (auto const& c : cases)
        captions.push_back(c.caption);
    ReportView const view(report("Text.", captions));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].caption);
        ButtonLayout const& b = view.layout().buttons[i];
        int const row = b.baseline + M::underline_drop;
        // The label's own row under the baseline, inside the button.
        int const underlined = ink(view.pixels(), { b.label_x, row, b.rect.right - 4, row + 1 });
        // None of these captions has a letter that reaches below the baseline, so ink in this row
        // can only be the underline. A caption with a g or a p could upset the counts.
        if (!cases[i].letter) {
            EXPECT_EQ(b.underline, std::nullopt);
            EXPECT_EQ(underlined, 0);
            continue;
        }
        ASSERT_TRUE(b.underline);
        Rect const& u = *b.underline;
        EXPECT_EQ(u.top, row);
        EXPECT_EQ(u.height(), 1);
        EXPECT_GT(u.left, b.label_x - 1);
        // The line starts exactly at the label for its first letter, as in "OK", and further right
        // for a later one, as in "Exit", where the E comes before it.
        EXPECT_EQ(u.left > b.label_x, *cases[i].letter > 0);
        EXPECT_GT(u.width(), 2);
        EXPECT_EQ(underlined, u.width()) << "the line is drawn under the letter and nowhere else";
        // The rectangle is one row high, so as many ink pixels as it is wide means that the line
        // has no holes.
        EXPECT_EQ(ink(view.pixels(), u), u.width());
    }
}

TEST(ReportView, TheButtonAtAPoint)
{
    ReportView const view(report("Text."));
    Rect const first = view.layout().buttons[0].rect;
    Rect const second = view.layout().buttons[1].rect;
    // A button owns its left and top edges but not its right and bottom ones: right - 1 is still
    // inside, and right is the first pixel of the gap.
    EXPECT_EQ(view.button_at(first.left, first.top), 0);
    EXPECT_EQ(view.button_at(first.right - 1, first.bottom - 1), 0);
    EXPECT_EQ(view.button_at(second.left, second.top + 5), 1);
    EXPECT_EQ(view.button_at(first.right, first.top + 5), std::nullopt) << "the gap";
    EXPECT_EQ(view.button_at(first.left - 1, first.top + 5), std::nullopt);
    EXPECT_EQ(view.button_at(first.left, first.bottom), std::nullopt);
    EXPECT_EQ(view.button_at(20, 20), std::nullopt) << "the icon";
}

// The returned flag tells whether the pixels were drawn anew. The steps build on one another, so
// their order matters: the Tab puts the focus on the second button before it is clicked.
TEST(ReportView, DrawsAgainOnlyWhenWhatItShowsChanged)
{
    using Name = platform::ReportKey::Name;
    ReportView view(report("Text."));
    // A copy, as auto drops a reference; otherwise the comparison after the Tab would set the new
    // pixels against themselves.
    auto const before = view.pixels().pixels();
    EXPECT_FALSE(view.key({ Name::Other }));
    EXPECT_TRUE(view.key({ Name::Tab }));
    EXPECT_NE(view.pixels().pixels(), before);
    // With no button held, a moving pointer changes nothing that is shown.
    EXPECT_FALSE(view.pointer_moved(0, 0));
    auto const& second = view.layout().buttons[1].rect;
    // The focus is already here, so the pressed look alone is the change.
    EXPECT_TRUE(view.pointer_down(second.left + 2, second.top + 2)) << "shown pressed";
    EXPECT_FALSE(view.pointer_up(second.left + 2, second.top + 2)) << "answered: the report goes as it is";
    EXPECT_EQ(view.model().answer(), 1);
    // Nor does the focus move: it is still on 1 below, where a Tab that counted would have brought
    // it back to 0.
    EXPECT_FALSE(view.key({ Name::Tab })) << "input after the answer changes nothing";
    EXPECT_EQ(view.model().focused(), 1);
}

TEST(ReportFont, TextIsAntiAliased)
{
    PixelBuffer pixels(100, 20);
    pixels.fill({ 0, 0, 100, 20 }, 0xFFFFFF);
    font().draw(pixels, 2, 15, "Jösé Wave", 0x000000);
    auto const& all = pixels.pixels();
    EXPECT_GT(std::ranges::count(all, 0x000000u), 0);
    // Black on white leaves only the two pure colours unless the edges are smoothed, so any value
    // between them is the proof.
    EXPECT_GT(std::ranges::count_if(all, [](std::uint32_t p) { return p != 0 && p != 0xFFFFFF; }), 0);
    // The width of a text is the sum of its parts, also with letters of more than one byte; a cut
    // inside such a letter would not do.
    EXPECT_EQ(font().width("Jö") + font().width("sé"), font().width("Jösé"));
    EXPECT_EQ(font().width(""), 0);
}

TEST(ReportFont, AMissingLibrarySaysWhich)
{
    try {
        platform::load_font_libraries("libfreetype-missing.so.6", "libfontconfig.so.1");
        FAIL() << "no error";
    } catch (platform::Error const& error) {
        EXPECT_NE(error.message.find("cannot load libfreetype-missing.so.6"), std::string::npos) << error.message;
    }
    // The failure before must leave nothing behind that keeps the right names from loading. This
    // needs both libraries on the machine.
    EXPECT_NO_THROW(platform::load_font_libraries("libfreetype.so.6", "libfontconfig.so.1"));
}

} // namespace
