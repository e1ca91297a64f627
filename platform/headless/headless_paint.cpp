// Painting of the headless back end: into a pixel buffer per window, through
// the canvas in memory.
#include "headless_internal.h"

#include "platform/memory_canvas.h"

#include <algorithm>

namespace platform::headless {
namespace {

std::string s_blending_failure;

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
    int const height = m_back_width ? static_cast<int>(m_back_buffer.size()) / m_back_width : 0;
    return std::make_unique<MemoryCanvas>(m_back_buffer.data(), m_back_width, height, m_back_width, 0);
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
