/*
 * Holds the process's one back end and does the work on windows, painting, icons and bitmaps that
 * back ends have in common, leaving the native steps to virtual functions. use_backend has to come
 * before start_backend, which may swap in a fallback. Damage sets a window's pending flag;
 * wait_message and paint_due_windows test it, and Window::paint clears it, draws through the
 * listener into the back buffer and presents the result. The back end's list owns the windows
 * until destroy_window or finalize.
 */
#include "platform/window_core.h"

#include "platform/pixels.h"

#include <cassert>
#include <string>
#include <vector>

namespace platform {

namespace {

std::unique_ptr<Backend> s_backend;
std::unique_ptr<Backend> (*s_fallback)(Backend const&) = nullptr;
void (*s_diagnostic_sink)(std::string_view) = nullptr;
std::vector<std::string> s_waiting_diagnostics;

} // namespace

Backend& backend()
{
    assert(s_backend);
    return *s_backend;
}

void use_backend(std::unique_ptr<Backend> chosen)
{
    // Finalized while still installed and whole, so its windows can be destroyed through its
    // native functions before the assignment deletes it.
    if (s_backend)
        s_backend->finalize();
    s_backend = std::move(chosen);
}

void start_backend()
{
    try {
        backend().initialize();
    } catch (Error const& error) {
        // The failed back end stays alive while the fallback looks at it. Only one replacement is
        // tried: if its initialize throws too, that error reaches the caller.
        std::unique_ptr<Backend> next = s_fallback ? s_fallback(backend()) : nullptr;
        if (!next)
            throw;
        write_diagnostic(error.message + "; taking " + next->name() + " instead");
        use_backend(std::move(next));
        backend().initialize();
    }
}

void set_fallback_backend(std::unique_ptr<Backend> (*fallback)(Backend const& failed))
{
    s_fallback = fallback;
}

void set_diagnostic_sink(void (*sink)(std::string_view line))
{
    s_diagnostic_sink = sink;
    for (std::string const& line : s_waiting_diagnostics)
        sink(line);
    s_waiting_diagnostics.clear();
}

void write_diagnostic(std::string_view line)
{
    if (s_diagnostic_sink)
        s_diagnostic_sink(line);
    else
        s_waiting_diagnostics.emplace_back(line);
}

Rect client_rect(Window const* window)
{
    return { 0, 0, window->client_width, window->client_height };
}

bool first_frame_due(Window const* window)
{
    return window->first_frame_due();
}

void Canvas::fill_rect(Rect rect, std::uint32_t rgb)
{
    Rect const area = intersect(rect, m_bounds);
    if (area.width() > 0 && area.height() > 0)
        fill(area, rgb);
}

void Canvas::draw_bitmap(Bitmap const* bitmap, int x, int y, Rect clip)
{
    if (!bitmap)
        return;
    // With a bitmap 10 wide at x = -4 and bounds starting at 0, area.left is 0 and copying starts
    // at source column 0 - (-4) = 4.
    Rect const area = intersect(intersect(clip, m_bounds), { x, y, x + bitmap->width, y + bitmap->height });
    if (area.width() > 0 && area.height() > 0)
        copy(*bitmap, area.left - x, area.top - y, area);
}

void Window::paint()
{
    // Cleared before drawing, so that an invalidate from within on_paint stays pending for another
    // frame. An empty window clears them too, or it would count as due forever.
    m_paint_pending = false;
    m_first_frame_due = false;
    if (!listener || client_width <= 0 || client_height <= 0)
        return;
    // The new size is noted only once the buffer exists: if making it throws, both stay 0 and the
    // next paint tries again.
    if (m_back_width != client_width || m_back_height != client_height) {
        release_back_buffer();
        make_back_buffer(client_width, client_height);
        m_back_width = client_width;
        m_back_height = client_height;
    }
    {
        // The inner scope ends the canvas before present uses the buffer.
        auto canvas = back_buffer_canvas();
        listener->on_paint(*canvas);
    }
    present();
}

void Window::release_back_buffer()
{
    // Zero by zero stands for no buffer, which makes repeated calls harmless.
    if (m_back_width == 0 && m_back_height == 0)
        return;
    free_back_buffer();
    m_back_width = 0;
    m_back_height = 0;
}

Backend::~Backend()
{
    // A back end's destructor finalizes: by now no window is left.
    for (Window* window : m_windows)
        delete window;
}

void Backend::finalize()
{
    while (!m_windows.empty())
        destroy_window(m_windows.back());
    native_finalize();
}

Window* Backend::add(std::unique_ptr<Window> window)
{
    // Listed before release: if push_back throws, the unique_ptr still frees the window.
    m_windows.push_back(window.get());
    return window.release();
}

Window* Backend::create_application_window(std::string const& title, WindowListener* listener)
{
    return add(make_application_window(title, listener));
}

Window* Backend::create_window(WindowParams const& params)
{
    return add(make_window(params));
}

void Backend::show_window(Window* window)
{
    // Set first: a window system may ask for the frame while showing.
    if (!window->m_visible)
        window->m_first_frame_due = true;
    window->m_visible = true;
    native_show(*window);
}

void Backend::hide_window(Window* window)
{
    window->m_visible = false;
    window->m_first_frame_due = false;
    native_hide(*window);
}

void Backend::invalidate(Window* window)
{
    input_damage(*window);
}

void Backend::destroy_window(Window* window)
{
    if (!window)
        return;
    // The window is still listed while its native part goes, so lookups through the list find it
    // until then.
    native_destroy(*window);
    std::erase(m_windows, window);
    delete window;
}

bool Backend::wait_message(int timeout_ms)
{
    // A frame already due must not sit out the wait, since no further event may come.
    for (Window* window : m_windows) {
        if (paint_due(*window))
            return true;
    }
    return native_wait(timeout_ms);
}

int Backend::show_report(Window* owner, Report const& report)
{
    ++m_reports_open;
    // Counts down even when the report throws.
    struct Closed {
        int& open;
        ~Closed() { --open; }
    } closed { m_reports_open };
    return native_show_report(owner, report);
}

void Backend::input_close_request(Window& window)
{
    if (window.listener && !report_open())
        window.listener->on_close_request();
}

void Backend::input_damage(Window& window)
{
    window.m_paint_pending = true;
    native_invalidate(window);
}

bool Backend::paint_due(Window const& window) const
{
    return window.m_paint_pending && takes_frame(window);
}

bool Backend::paint_if_due(Window& window)
{
    if (!paint_due(window))
        return false;
    window.paint();
    return true;
}

// If painting the first of three windows destroys it, the second moves to index 0 and the loop
// goes on at 1; the skipped one keeps its pending flag for a later pass.
bool Backend::paint_due_windows()
{
    bool painted = false;
    // By index: a paint may make or destroy windows.
    for (std::size_t i = 0; i < m_windows.size(); ++i)
        painted |= paint_if_due(*m_windows[i]);
    return painted;
}

void Backend::set_icon(Window* window, IconImages images)
{
    window->icon = std::move(images);
    window->icon_pending = true;
}

void Backend::send_icons()
{
    for (Window* window : m_windows) {
        if (!window->icon_pending)
            continue;
        // Cleared first, so an icon that throws is not tried again; windows after it stay pending.
        window->icon_pending = false;
        apply_icon(*window, window->icon);
        window->icon = nullptr;
    }
}

// Where the window system keeps a copy of its own, one in the form it
// takes.
Bitmap* Backend::create_bitmap_of_rows(int width, int height, std::uint8_t const* rgba, std::size_t stride, bool blended)
{
    auto const row_pixels = static_cast<std::size_t>(width);
    std::size_t const count = row_pixels * static_cast<std::size_t>(height);
    auto argb = std::make_unique_for_overwrite<std::uint32_t[]>(count);
    // Source rows lie stride bytes apart, the result is packed: at width 3 and stride 16, row 2 is
    // read from byte 32 and written from pixel 6.
    for (int y = 0; y < height; ++y)
        pixels::argb_from_rgba8(rgba + static_cast<std::size_t>(y) * stride, row_pixels, argb.get() + static_cast<std::size_t>(y) * row_pixels);
    if (blended)
        pixels::premultiply({ argb.get(), count });
    return create_bitmap(width, height, std::move(argb), blended);
}

void Backend::destroy_bitmap(Bitmap* bitmap)
{
    delete bitmap;
}

} // namespace platform
