// The application icon's design: a glossy blue disc with a lighter rim,
// brighter towards its lower half, ringed by a soft dark shadow, carrying a
// black paw print, on a transparent background. Drawn at each size on its
// own, never scaled from another.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// The sizes of the program's icon, in the order of its group.
inline constexpr int icon_sizes[] = { 256, 128, 64, 48, 32, 16 };

// The icon at size x size pixels: straight-alpha RGBA, top row first.
std::vector<std::uint8_t> draw_icon(int size);

} // namespace tools
