// Draws the report as laid out, with the buttons as the model shows them.
#pragma once

#include "platform/report/pixel_buffer.h"

#include <cstdint>

namespace platform {

class ReportFont;
class ReportModel;
struct ReportLayout;

// The strip under the text has the system's button face
// (button_face_color()).
struct ReportColors {
    static constexpr std::uint32_t content = 0xFFFFFF;
    static constexpr std::uint32_t strip_border = 0xDFDFDF;
    static constexpr std::uint32_t text = 0x000000;
    static constexpr std::uint32_t button_face = 0xE1E1E1;
    static constexpr std::uint32_t button_border = 0xADADAD;
    static constexpr std::uint32_t pressed_face = 0xCCE4F7;
    static constexpr std::uint32_t pressed_border = 0x005499;
    // The focused button is the one Enter presses, so it wears the default
    // button's border.
    static constexpr std::uint32_t focused_border = 0x0078D7;
};

// target is layout.width by layout.height; every pixel is drawn.
void paint_report(ReportLayout const& layout, ReportModel const& model, ReportFont const& font, PixelBuffer& target);

} // namespace platform
