// The modal error report on Wayland: a toplevel of its own, of fixed size,
// that shows the report component's pixels (platform/report/) and gives it
// the keys and clicks. It runs its own loop; the application's other windows
// keep repainting but take no input.
#include "platform/report/report_view.h"
#include "wayland_backend.h"

#include <algorithm>

namespace platform::wayland {

namespace {

class WaylandDialog final : public ToplevelHandler, public InputTarget {
public:
    WaylandDialog(accessibility::Host& host, WaylandWindow* owner, Report const& report)
        : m_view(report)
        , m_access(host, m_view, report, [] { return std::nullopt; })
    {
        ToplevelParams params;
        params.title = report.title;
        if (owner)
            params.parent = owner->toplevel.get();
        params.width = m_view.width();
        params.height = m_view.height();
        params.fixed = true;
        m_toplevel = std::make_unique<Toplevel>(params, *this);
        g_connection.modal = this;
    }

    ~WaylandDialog() override
    {
        g_connection.modal = nullptr;
        m_toplevel.reset();
    }

    int run()
    {
        for (;;) {
            process_events();
            if (auto const answer = m_view.model().answer())
                return *answer;
            // Assistive technology moves the focus through the model: shown
            // as the user's moves are, and told to it.
            m_draw |= m_view.update();
            m_access.changed();
            if (m_draw && m_toplevel->ready())
                draw();
            else
                wait_for_events(-1);
        }
    }

    wl_surface* surface() const override { return m_toplevel->surface(); }

    // Its size is fixed: only the first frame is due.
    bool on_configure(int, int) override
    {
        if (!m_drawn)
            m_draw = true;
        return m_draw;
    }
    void on_close() override { m_draw |= m_view.close(); }
    void on_activated(bool active) override { m_access.activated(active); }

    void key(ReportKey key) override { m_draw |= m_view.key(key); }
    void pointer_down(int x, int y) override { m_draw |= m_view.pointer_down(x, y); }
    void pointer_moved(int x, int y) override { m_draw |= m_view.pointer_moved(x, y); }
    void pointer_up(int x, int y) override { m_draw |= m_view.pointer_up(x, y); }

private:
    void draw()
    {
        m_draw = false;
        m_drawn = true;
        auto const& pixels = m_view.pixels();
        ShmBuffer& buffer = m_toplevel->free_buffer(pixels.width(), pixels.height());
        std::transform(pixels.pixels().begin(), pixels.pixels().end(), buffer.pixels,
            [](std::uint32_t rgb) { return rgb | 0xFF000000; });
        m_toplevel->present(buffer);
    }

    ReportView m_view;
    accessibility::OpenReport m_access;
    std::unique_ptr<Toplevel> m_toplevel;
    bool m_draw { false };
    bool m_drawn { false };
};

} // namespace

int show_report(accessibility::Host& host, Window* owner, Report const& report)
{
    WaylandDialog dialog(host, static_cast<WaylandWindow*>(owner), report);
    return dialog.run();
}

} // namespace platform::wayland
