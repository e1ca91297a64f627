// Where everything of the report goes: one set of metrics, and the text's
// lines and the buttons placed by them for a given font.
#pragma once

#include "platform/platform.h"
#include "platform/report/error_icon.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

class ReportFont;

struct ReportMetrics {
    static constexpr char const* font_pattern = "sans-serif:pixelsize=12";
    static constexpr int icon_size = error_icon_size;
    static constexpr int margin = 12;          // around the icon and the text
    static constexpr int icon_gap = 12;        // between icon and text
    static constexpr int max_text_width = 480; // longer lines wrap at spaces
    static constexpr int min_width = 320;
    static constexpr int button_width = 75;    // at least; a long label widens it
    static constexpr int button_height = 23;
    static constexpr int button_padding = 16;
    static constexpr int button_gap = 6;
    static constexpr int strip_padding = 10;   // around the buttons
    static constexpr int focus_inset = 3;      // from a button's edge to its focus ring
    static constexpr int underline_drop = 2;   // from the baseline to the access key's line
};

struct ButtonLayout {
    Rect rect;
    std::string label;  // without the "&"
    int label_x { 0 };
    int baseline { 0 };
    // Under the access key's letter, one pixel high.
    std::optional<Rect> underline;
    // The dotted ring drawn while the button has the focus.
    Rect focus_ring;
};

struct ReportLayout {
    int width { 0 };
    int height { 0 };
    Rect icon;
    // The text, wrapped: one line after another, line_height apart.
    std::vector<std::string> lines;
    int text_x { 0 };
    int first_baseline { 0 };
    int line_height { 0 };
    // The grey strip with the buttons runs from here to the bottom.
    int strip_top { 0 };
    // In the order of the report's buttons, right-aligned in the strip.
    std::vector<ButtonLayout> buttons;

    // The button at (x, y), if any.
    std::optional<int> button_at(int x, int y) const;
};

ReportLayout lay_out_report(Report const& report, ReportFont const& font);

} // namespace platform
