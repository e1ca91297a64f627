// State shared by the files of the headless back end.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <vector>

namespace platform {

struct Window {
    WindowParams params;
    bool application_window { false };
    int client_width { 0 };
    int client_height { 0 };
    bool visible { false };
    int paint_count { 0 };
    std::vector<IconImage> icon;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, client_width * client_height
};

struct Bitmap {
    int width { 0 };
    int height { 0 };
    bool premultiplied { false };
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB
};

namespace headless {

// Paints the window into its pixel buffer through its listener.
void paint(Window& window);

} // namespace headless
} // namespace platform
