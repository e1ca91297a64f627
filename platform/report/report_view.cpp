/*
 * Joins font, model, layout and pixels into one view. Each input goes through input() to the
 * model, and the pixels are painted again only if the visible state then differs from the one last
 * drawn.
 */
#include "platform/report/report_view.h"

#include "platform/report/report_painter.h"

namespace platform {

// The members' order matters: the layout measures with the opened font, and the pixel buffer takes
// its size from the layout.
ReportView::ReportView(Report const& report)
    : m_font(ReportFont::open(ReportMetrics::font_pattern))
    , m_model(report)
    , m_layout(lay_out_report(report, *m_font))
    , m_pixels(m_layout.width, m_layout.height)
{
    draw();
}

ReportView::Shown ReportView::shown() const
{
    std::optional<int> pressed;
    // A held button counts only while the pointer is over it, so dragging off and back on each
    // cause a redraw.
    if (m_model.pressed_inside())
        pressed = m_model.pressed();
    return { m_model.focused(), pressed };
}

void ReportView::draw()
{
    paint_report(m_layout, m_model, *m_font, m_pixels);
    m_shown = shown();
}

bool ReportView::update()
{
    if (shown() == m_shown)
        return false;
    draw();
    return true;
}

bool ReportView::key(ReportKey key)
{
    return input([&](ReportModel& model) { model.key(key); });
}

bool ReportView::close()
{
    // Closing sets the answer, so this returns false and draws nothing.
    return input([](ReportModel& model) { model.close(); });
}

bool ReportView::pointer_down(int x, int y)
{
    return input([&](ReportModel& model) { model.pointer_down(button_at(x, y)); });
}

bool ReportView::pointer_moved(int x, int y)
{
    return input([&](ReportModel& model) { model.pointer_moved(button_at(x, y)); });
}

bool ReportView::pointer_up(int x, int y)
{
    return input([&](ReportModel& model) { model.pointer_up(button_at(x, y)); });
}

} // namespace platform
