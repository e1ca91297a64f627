#include "platform/window_core.h"

#include <cassert>

namespace platform {

namespace {

std::unique_ptr<Backend> s_backend;

} // namespace

Backend& backend()
{
    assert(s_backend);
    return *s_backend;
}

void use_backend(std::unique_ptr<Backend> chosen)
{
    if (s_backend)
        s_backend->finalize();
    s_backend = std::move(chosen);
}

Rect client_rect(Window const* window)
{
    return { 0, 0, window->client_width, window->client_height };
}

bool first_frame_due(Window const* window)
{
    return window->first_frame_due;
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
    Rect const area = intersect(intersect(clip, m_bounds), { x, y, x + bitmap->width, y + bitmap->height });
    if (area.width() > 0 && area.height() > 0)
        copy(*bitmap, area.left - x, area.top - y, area);
}

void Window::paint()
{
    paint_pending = false;
    first_frame_due = false;
    if (!listener || client_width <= 0 || client_height <= 0)
        return;
    if (m_back_width != client_width || m_back_height != client_height) {
        release_back_buffer();
        make_back_buffer(client_width, client_height);
        m_back_width = client_width;
        m_back_height = client_height;
    }
    {
        auto canvas = back_buffer_canvas();
        listener->on_paint(*canvas);
    }
    present();
}

void Window::release_back_buffer()
{
    if (m_back_width == 0 && m_back_height == 0)
        return;
    free_back_buffer();
    m_back_width = 0;
    m_back_height = 0;
}

void Backend::set_icon(Window* window, IconImages images)
{
    window->icon = std::move(images);
    window->icon_pending = true;
}

void Backend::send_icons()
{
    for (Window* window : windows()) {
        if (!window->icon_pending)
            continue;
        window->icon_pending = false;
        apply_icon(*window, window->icon);
        window->icon = nullptr;
    }
}

void Backend::destroy_bitmap(Bitmap* bitmap)
{
    delete bitmap;
}

} // namespace platform
