// The headless back end's window and picture: the core's, with the pixels
// in memory.
#pragma once

#include "platform/headless/headless.h"
#include "platform/window_core.h"

#include <cstdint>
#include <vector>

namespace platform::headless {

class HeadlessWindow final : public Window {
public:
    HeadlessWindow(WindowParams const& window_params, bool is_application_window)
        : Window(window_params.listener, is_application_window, window_params.client_width, window_params.client_height)
        , params(window_params)
    {
    }
    ~HeadlessWindow() override { release_back_buffer(); }

    WindowParams const params;
    int paint_count { 0 };
    // What the "window system" holds: whether the window is mapped, the icon
    // given last, the pixels shown.
    bool mapped { false };
    std::vector<IconImage> shown_icon;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, client_width * client_height

private:
    void make_back_buffer(int width, int height) override;
    void free_back_buffer() override { m_back_buffer.clear(); }
    std::unique_ptr<Canvas> back_buffer_canvas() override;
    void present() override;

    int m_back_width { 0 };
    std::vector<std::uint32_t> m_back_buffer;
};

// The message that create_bitmap fails with for pictures to blend, if any.
std::string const& blending_failure();

} // namespace platform::headless
