// Painting of the headless back end: into a pixel buffer per window, with the
// same arithmetic as the X server's source-over blending.
#include "headless.h"
#include "headless_internal.h"

#include <algorithm>

namespace platform {
namespace {

std::uint32_t channel(std::uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// x * y / 255, rounded, as the X server computes it.
std::uint32_t multiply_255(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t t = x * y + 0x80;
    return ((t >> 8) + t) >> 8;
}

// Source-over of a premultiplied source on an opaque destination.
std::uint32_t blend_over(std::uint32_t source, std::uint32_t destination)
{
    std::uint32_t inverse_alpha = 255 - channel(source, 24);
    std::uint32_t result = 0;
    for (int shift : { 16, 8, 0 }) {
        std::uint32_t value = channel(source, shift) + multiply_255(channel(destination, shift), inverse_alpha);
        result |= std::min<std::uint32_t>(value, 255) << shift;
    }
    return result;
}

std::string s_blending_failure;

class HeadlessCanvas final : public Canvas {
public:
    explicit HeadlessCanvas(Window& window)
        : m_window(window)
    {
    }

    void fill_rect(Rect rect, std::uint32_t rgb) override
    {
        Rect area = intersect(rect, client_rect(&m_window));
        for (int y = area.top; y < area.bottom; ++y)
            std::fill_n(&at(area.left, y), area.width(), rgb & 0xFFFFFF);
    }

    void draw_bitmap(Bitmap const* bitmap, int x, int y, Rect clip) override
    {
        Rect area = intersect(intersect(clip, client_rect(&m_window)), { x, y, x + bitmap->width, y + bitmap->height });
        for (int row = area.top; row < area.bottom; ++row) {
            for (int column = area.left; column < area.right; ++column) {
                std::uint32_t source = bitmap->pixels[static_cast<std::size_t>(row - y) * bitmap->width + (column - x)];
                std::uint32_t& destination = at(column, row);
                destination = bitmap->premultiplied ? blend_over(source, destination) : source & 0xFFFFFF;
            }
        }
    }

private:
    std::uint32_t& at(int x, int y)
    {
        return m_window.pixels[static_cast<std::size_t>(y) * m_window.client_width + x];
    }

    Window& m_window;
};

} // namespace

std::uint32_t button_face_color()
{
    return 0xF0F0F0;
}

Bitmap* create_bitmap(int width, int height, std::span<std::uint32_t const> pixels, bool premultiplied)
{
    if (premultiplied && !s_blending_failure.empty())
        throw Error { s_blending_failure };
    auto* bitmap = new Bitmap;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->premultiplied = premultiplied;
    bitmap->pixels.assign(pixels.begin(), pixels.end());
    return bitmap;
}

void destroy_bitmap(Bitmap* bitmap)
{
    delete bitmap;
}

namespace headless {

void fail_blended_bitmaps(std::string message)
{
    s_blending_failure = std::move(message);
}

void paint(Window& window)
{
    // A fresh buffer of a colour no rule paints, so that an area left
    // unpainted shows in a test.
    window.pixels.assign(static_cast<std::size_t>(window.client_width) * window.client_height, 0xFF00FF);
    HeadlessCanvas canvas(window);
    ++window.paint_count;
    if (window.params.listener)
        window.params.listener->on_paint(canvas);
}

std::uint32_t pixel(Window* window, int x, int y)
{
    if (x < 0 || y < 0 || x >= window->client_width || y >= window->client_height
        || window->pixels.size() != static_cast<std::size_t>(window->client_width) * window->client_height)
        throw Error { "headless: no painted pixel at that point" };
    return window->pixels[static_cast<std::size_t>(y) * window->client_width + x];
}

} // namespace headless
} // namespace platform
