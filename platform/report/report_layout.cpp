/*
 * Computes the whole geometry of the report from the font's measurements, and finds the button
 * under a point. Text is wrapped and measured first, since its height sets where the button strip
 * starts and its width may set the report's. Buttons are sized before the report's width is known
 * and placed only afterwards, because they are aligned to the right edge.
 */
#include "platform/report/report_layout.h"

#include "platform/report/report_font.h"
#include "platform/report/report_model.h"

#include <algorithm>

namespace platform {

namespace {

using M = ReportMetrics;

// A button as wide as its label needs, at the origin until placed.
ButtonLayout size_button(std::string const& caption, ReportFont const& font)
{
    ButtonLayout button;
    button.label = button_label(caption);
    // A label 40 pixels wide gets the minimum of 75; one of 70 gets 70 + 16 = 86.
    int const width = std::max(M::button_width, font.width(button.label) + M::button_padding);
    button.rect = { 0, 0, width, M::button_height };
    return button;
}

// Moves the button to (left, top) and places its label and marks inside.
void place_button(ButtonLayout& button, std::string const& caption, int left, int top, ReportFont const& font)
{
    Rect& r = button.rect;
    // The new rectangle is built in full before it is assigned, so width() and height() still read
    // the size that size_button set.
    r = { left, top, left + r.width(), top + r.height() };
    button.label_x = r.left + (r.width() - font.width(button.label)) / 2;
    // Centres the line, then steps down to its baseline: with ascent 12 and descent 3 in a height
    // of 23, that is 4 + 12 = 16 below the top.
    button.baseline = r.top + (r.height() - font.line_height()) / 2 + font.ascent();
    if (auto const key = button_access_key(caption)) {
        // The underline starts where the label's text before the access key ends, and is as wide
        // as that one character.
        int const x = button.label_x + font.width(std::string_view(button.label).substr(0, *key));
        int const y = button.baseline + M::underline_drop;
        button.underline = Rect { x, y, x + font.width(std::string_view(button.label).substr(*key, 1)), y + 1 };
    }
    button.focus_ring = { r.left + M::focus_inset, r.top + M::focus_inset, r.right - M::focus_inset, r.bottom - M::focus_inset };
}

} // namespace

ReportLayout lay_out_report(Report const& report, ReportFont const& font)
{
    ReportLayout layout;
    auto const width = [&](std::string const& text) { return font.width(text); };
    layout.lines = wrap_lines(split_lines(report.text), M::max_text_width, width);
    layout.line_height = font.line_height();

    int text_width = 0;
    for (auto const& line : layout.lines)
        text_width = std::max(text_width, width(line));
    int const text_height = static_cast<int>(layout.lines.size()) * layout.line_height;

    layout.icon = { M::margin, M::margin, M::margin + M::icon_size, M::margin + M::icon_size };
    layout.text_x = layout.icon.right + M::icon_gap;
    // A short text sits level with the middle of the icon.
    layout.first_baseline = M::margin + std::max(0, (M::icon_size - text_height) / 2) + font.ascent();
    // The taller of icon and text decides, so neither can run into the strip.
    layout.strip_top = M::margin + std::max(M::icon_size, text_height) + M::margin;

    // Starting one gap short makes n buttons count n - 1 gaps: two of 75 give -6 + 81 + 81 = 156.
    // With no buttons the sum stays at -6, hence the clamp to 0 below.
    int buttons_width = -M::button_gap;
    for (auto const& caption : report.buttons) {
        layout.buttons.push_back(size_button(caption, font));
        buttons_width += layout.buttons.back().rect.width() + M::button_gap;
    }
    buttons_width = std::max(buttons_width, 0);

    layout.width = std::max({ layout.text_x + text_width + M::margin, buttons_width + 2 * M::strip_padding, M::min_width });
    layout.height = layout.strip_top + M::strip_padding + M::button_height + M::strip_padding;

    // With a width of 320 and the 156 above, the first button starts at 154 and the second at 235,
    // ending at 310, one strip_padding from the edge.
    int x = layout.width - M::strip_padding - buttons_width;
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        place_button(layout.buttons[i], report.buttons[i], x, layout.strip_top + M::strip_padding, font);
        x += layout.buttons[i].rect.width() + M::button_gap;
    }
    return layout;
}

std::optional<int> ReportLayout::button_at(int x, int y) const
{
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Rect const& r = buttons[i].rect;
        // Right and bottom edges are exclusive, and a point in the gap between two buttons belongs
        // to neither.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

} // namespace platform
