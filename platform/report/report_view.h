// The report as a back end shows it: the model, its layout and its pixels.
// A back end makes a window of the view's size, puts pixels() on screen,
// and turns its native input into the model's; nothing else of the report
// is its business.
#pragma once

#include "platform/report/pixel_buffer.h"
#include "platform/report/report_font.h"
#include "platform/report/report_layout.h"
#include "platform/report/report_model.h"

#include <memory>
#include <optional>

namespace platform {

class ReportView {
public:
    // Opens the font (the first report loads its libraries), lays the report
    // out and draws it. Throws Error when the font cannot be had.
    explicit ReportView(Report const& report);

    ReportModel& model() { return m_model; }
    ReportModel const& model() const { return m_model; }
    ReportLayout const& layout() const { return m_layout; }
    int width() const { return m_layout.width; }
    int height() const { return m_layout.height; }
    // The button at (x, y) of the report, if any.
    std::optional<int> button_at(int x, int y) const { return m_layout.button_at(x, y); }

    // The user's input, handed to the model unless the report is answered,
    // at (x, y) of the report for the pointer. Each says whether the pixels
    // were drawn again and are to be shown: the focus or a held button
    // changed, and the report is not answered and going.
    bool key(ReportKey key);
    bool close();
    bool pointer_down(int x, int y);
    bool pointer_moved(int x, int y);
    bool pointer_up(int x, int y);
    PixelBuffer const& pixels() const { return m_pixels; }
    // Draws again when what the model shows (the focus, a button held down)
    // changed since the last drawing; says whether it did.
    bool update();

private:
    template<typename Step>
    bool input(Step step)
    {
        if (m_model.answer())
            return false;
        step(m_model);
        return !m_model.answer() && update();
    }

    struct Shown {
        int focused { 0 };
        std::optional<int> pressed;
        bool operator==(Shown const&) const = default;
    };
    Shown shown() const;
    void draw();

    std::unique_ptr<ReportFont> m_font;
    ReportModel m_model;
    ReportLayout m_layout;
    PixelBuffer m_pixels;
    Shown m_shown;
};

} // namespace platform
