// Painting of the headless back end: into a pixel buffer per window, with the
// same arithmetic as the X server's source-over blending.
#include "headless_internal.h"

#include "platform/pixels.h"

#include <algorithm>

namespace platform::headless {
namespace {

std::string s_blending_failure;

class HeadlessCanvas final : public Canvas {
public:
    HeadlessCanvas(std::vector<std::uint32_t>& buffer, int width, int height)
        : Canvas({ 0, 0, width, height })
        , m_buffer(buffer)
        , m_width(width)
    {
    }

private:
    void fill(Rect area, std::uint32_t rgb) override
    {
        for (int y = area.top; y < area.bottom; ++y)
            std::fill_n(&at(area.left, y), area.width(), rgb & 0xFFFFFF);
    }

    void copy(Bitmap const& bitmap, int source_x, int source_y, Rect area) override
    {
        auto const& pixels = static_cast<HeadlessBitmap const&>(bitmap).pixels;
        for (int row = 0; row < area.height(); ++row) {
            for (int column = 0; column < area.width(); ++column) {
                std::uint32_t const source
                    = pixels[static_cast<std::size_t>(source_y + row) * bitmap.width + (source_x + column)];
                std::uint32_t& destination = at(area.left + column, area.top + row);
                destination = bitmap.premultiplied ? pixels::blend_over(source, destination) : source & 0xFFFFFF;
            }
        }
    }

    std::uint32_t& at(int x, int y) { return m_buffer[static_cast<std::size_t>(y) * m_width + x]; }

    std::vector<std::uint32_t>& m_buffer;
    int m_width;
};

} // namespace

void HeadlessWindow::make_back_buffer(int width, int height)
{
    m_back_width = width;
    m_back_buffer.resize(static_cast<std::size_t>(width) * height);
}

std::unique_ptr<Canvas> HeadlessWindow::back_buffer_canvas()
{
    // A colour no rule paints, so that an area left unpainted shows in a
    // test.
    std::fill(m_back_buffer.begin(), m_back_buffer.end(), 0xFF00FF);
    return std::make_unique<HeadlessCanvas>(m_back_buffer, m_back_width,
        m_back_width ? static_cast<int>(m_back_buffer.size()) / m_back_width : 0);
}

void HeadlessWindow::present()
{
    pixels = m_back_buffer;
    ++paint_count;
}

std::string const& blending_failure()
{
    return s_blending_failure;
}

void fail_blended_bitmaps(std::string message)
{
    s_blending_failure = std::move(message);
}

std::uint32_t pixel(Window* window, int x, int y)
{
    auto const* headless = static_cast<HeadlessWindow const*>(window);
    if (x < 0 || y < 0 || x >= window->client_width || y >= window->client_height
        || headless->pixels.size() != static_cast<std::size_t>(window->client_width) * window->client_height)
        throw Error { "headless: no painted pixel at that point" };
    return headless->pixels[static_cast<std::size_t>(y) * window->client_width + x];
}

} // namespace platform::headless
