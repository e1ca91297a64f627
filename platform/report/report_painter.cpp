/*
 * Paints the report into the pixel buffer from back to front: backgrounds, icon, text lines, then
 * buttons. Positions come from the layout, and focus and pressed state from the model, so nothing
 * is measured or changed here. Each call paints the whole report anew, which leaves no trace of an
 * earlier focus or press.
 */
#include "platform/report/report_painter.h"

#include "platform/report/error_icon.h"
#include "platform/report/report_font.h"
#include "platform/report/report_layout.h"
#include "platform/report/report_model.h"

namespace platform {

namespace {

using C = ReportColors;

// A frame one pixel wide just inside rect.
void frame(PixelBuffer& target, Rect r, std::uint32_t rgb)
{
    // Right and bottom are exclusive, so the last row and column lie at bottom - 1 and right - 1.
    target.fill({ r.left, r.top, r.right, r.top + 1 }, rgb);
    target.fill({ r.left, r.bottom - 1, r.right, r.bottom }, rgb);
    target.fill({ r.left, r.top, r.left + 1, r.bottom }, rgb);
    target.fill({ r.right - 1, r.top, r.right, r.bottom }, rgb);
}

// Every other pixel along the ring, starting at its corners.
void dotted_frame(PixelBuffer& target, Rect r, std::uint32_t rgb)
{
    for (int x = r.left; x < r.right; x += 2) {
        target.fill({ x, r.top, x + 1, r.top + 1 }, rgb);
        target.fill({ x, r.bottom - 1, x + 1, r.bottom }, rgb);
    }
    // The corner dots are already drawn, so the sides start two pixels down to keep the spacing
    // and stop short of the bottom row.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
        target.fill({ r.left, y, r.left + 1, y + 1 }, rgb);
        target.fill({ r.right - 1, y, r.right, y + 1 }, rgb);
    }
}

void paint_button(ButtonLayout const& button, bool focused, bool pressed, ReportFont const& font, PixelBuffer& target)
{
    Rect const& r = button.rect;
    // Pressed outranks focused, as a button held by the pointer normally has the focus too.
    std::uint32_t const border = pressed ? C::pressed_border : focused ? C::focused_border : C::button_border;
    target.fill(r, pressed ? C::pressed_face : C::button_face);
    frame(target, r, border);
    // A second frame one pixel further in makes the focused border two pixels thick; a pressed
    // button keeps the thin one.
    if (focused && !pressed)
        frame(target, { r.left + 1, r.top + 1, r.right - 1, r.bottom - 1 }, border);
    font.draw(target, button.label_x, button.baseline, button.label, C::text);
    if (button.underline)
        target.fill(*button.underline, C::text);
    if (focused)
        dotted_frame(target, button.focus_ring, C::text);
}

} // namespace

void paint_report(ReportLayout const& layout, ReportModel const& model, ReportFont const& font, PixelBuffer& target)
{
    target.fill({ 0, 0, layout.width, layout.strip_top }, C::content);
    target.fill({ 0, layout.strip_top, layout.width, layout.height }, button_face_color());
    // Must follow the strip's fill, whose top row it covers.
    target.fill({ 0, layout.strip_top, layout.width, layout.strip_top + 1 }, C::strip_border);

    // Made on the first call and kept for later ones.
    static auto const icon = error_icon_pixels();
    target.composite(layout.icon.left, layout.icon.top, error_icon_size, error_icon_size, icon);

    int baseline = layout.first_baseline;
    for (auto const& line : layout.lines) {
        font.draw(target, layout.text_x, baseline, line, C::text);
        baseline += layout.line_height;
    }

    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        int const index = static_cast<int>(i);
        // A held button with the pointer moved off it is drawn as released. With none held, the
        // empty optional equals no index.
        bool const pressed = model.pressed() == index && model.pressed_inside();
        paint_button(layout.buttons[i], model.focused() == index, pressed, font, target);
    }
}

} // namespace platform
