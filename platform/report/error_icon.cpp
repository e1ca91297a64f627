#include "platform/report/error_icon.h"

#include <algorithm>

namespace platform {

namespace {

// Coverage (0..1) of a pixel by a shape, sampled 4 x 4 times.
template<typename Inside>
float coverage(int x, int y, Inside inside)
{
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx)
            hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
    }
    return hits / 16.0f;
}

// Squared distance from (px, py) to the segment (ax, ay)-(bx, by). Squares
// keep the drawing free of the maths library.
float segment_distance_squared(float px, float py, float ax, float ay, float bx, float by)
{
    float const dx = bx - ax;
    float const dy = by - ay;
    float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0f, 1.0f);
    float const ex = px - (ax + t * dx);
    float const ey = py - (ay + t * dy);
    return ex * ex + ey * ey;
}

// Rounds a non-negative value to the nearest whole number.
std::uint32_t round_up_half(float value)
{
    return static_cast<std::uint32_t>(value + 0.5f);
}

} // namespace

std::vector<std::uint32_t> error_icon_pixels()
{
    constexpr float centre = error_icon_size / 2.0f;
    constexpr float radius = centre - 0.5f;
    constexpr float arm = 6.5f;  // half the length of each stroke along an axis
    constexpr float half_stroke = 1.6f;
    std::vector<std::uint32_t> pixels(error_icon_size * error_icon_size);
    for (int y = 0; y < error_icon_size; ++y) {
        for (int x = 0; x < error_icon_size; ++x) {
            float const disc = coverage(x, y, [&](float px, float py) {
                return (px - centre) * (px - centre) + (py - centre) * (py - centre) <= radius * radius;
            });
            float const cross = coverage(x, y, [&](float px, float py) {
                constexpr float limit = half_stroke * half_stroke;
                return segment_distance_squared(px, py, centre - arm, centre - arm, centre + arm, centre + arm) <= limit
                    || segment_distance_squared(px, py, centre + arm, centre - arm, centre - arm, centre + arm) <= limit;
            });
            auto const mix = [&](int shift) {
                float const red_part = ((error_icon_color >> shift) & 0xFF) * (1 - cross);
                float const white_part = 255.0f * cross;
                return round_up_half((red_part + white_part) * disc);
            };
            auto const alpha = round_up_half(255 * disc);
            pixels[static_cast<std::size_t>(y * error_icon_size + x)] = alpha << 24 | mix(16) << 16 | mix(8) << 8 | mix(0);
        }
    }
    return pixels;
}

} // namespace platform
