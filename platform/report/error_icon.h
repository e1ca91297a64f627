// The report's error icon: a red disc with a white X.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

constexpr int error_icon_size = 32;
constexpr std::uint32_t error_icon_color = 0xE81123;

// error_icon_size squared pixels, premultiplied 0xAARRGGBB, anti-aliased.
std::vector<std::uint32_t> error_icon_pixels();

} // namespace platform
