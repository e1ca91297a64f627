#include "tools/icon_artwork.h"

#include "tools/raster.h"

#include <cmath>

namespace tools {

namespace {

// The design in units of the icon's size: (0, 0) top left, (1, 1) bottom right.
constexpr double s_disc_x = 0.5, s_disc_y = 0.48, s_disc_r = 0.41;

struct Ellipse {
    double cx, cy, rx, ry, angle_degrees;
    bool contains(double x, double y) const
    {
        double const a = angle_degrees * 3.14159265358979 / 180;
        double const dx = x - cx, dy = y - cy;
        double const u = (dx * std::cos(a) + dy * std::sin(a)) / rx;
        double const v = (-dx * std::sin(a) + dy * std::cos(a)) / ry;
        return u * u + v * v <= 1;
    }
};

// Four toe pads above one large pad.
constexpr Ellipse s_paw[] = {
    { 0.500, 0.610, 0.140, 0.108, 0 },
    { 0.318, 0.458, 0.052, 0.068, -30 },
    { 0.428, 0.362, 0.055, 0.074, -10 },
    { 0.572, 0.362, 0.055, 0.074, 10 },
    { 0.682, 0.458, 0.052, 0.068, 30 },
};

double disc_distance(double x, double y) { return std::hypot(x - s_disc_x, y - s_disc_y); }

} // namespace

std::vector<std::uint8_t> draw_icon(int size)
{
    Canvas canvas(size, size, Rgba { 0, 0, 0, 0 });
    double const scale = size;
    auto unit = [scale](auto&& function) {
        return [function, scale](double x, double y) { return function(x / scale, y / scale); };
    };

    // A soft dark shadow ringing the disc, a little lower than it.
    canvas.paint_everywhere(unit([](double x, double y) {
        double const d = std::hypot(x - s_disc_x, y - s_disc_y - 0.03);
        return Rgba { 0.02, 0.04, 0.10, 0.65 * (1 - smoothstep(s_disc_r - 0.05, s_disc_r + 0.08, d)) };
    }));

    // The disc: deep blue at the top, brighter towards the bottom, with a
    // lighter rim.
    canvas.fill(unit([](double x, double y) { return disc_distance(x, y) <= s_disc_r; }), unit([](double x, double y) {
        double const vertical = (y - (s_disc_y - s_disc_r)) / (2 * s_disc_r);
        Rgba colour = mix(rgb_hex(0x0B4AA6), rgb_hex(0x2E9BFF), vertical);
        double const glow = 1 - smoothstep(0, 0.30, std::hypot(x - 0.5, y - 0.74));
        colour = mix(colour, rgb_hex(0x7CC6FF), 0.6 * glow);
        double const rim = smoothstep(s_disc_r - 0.07, s_disc_r - 0.015, disc_distance(x, y));
        return mix(colour, rgb_hex(0xA6DBFF), 0.85 * rim);
    }), 16);

    // The gloss: a pale highlight over the upper half, fading downwards.
    Ellipse const gloss { 0.5, 0.285, 0.29, 0.165, 0 };
    canvas.fill(unit([gloss](double x, double y) { return gloss.contains(x, y); }), unit([gloss](double, double y) {
        double const t = (y - (gloss.cy - gloss.ry)) / (2 * gloss.ry);
        return Rgba { 1, 1, 1, 0.55 * (1 - t) + 0.04 };
    }), 16);

    canvas.fill(unit([](double x, double y) {
        for (auto const& pad : s_paw)
            if (pad.contains(x, y))
                return true;
        return false;
    }), [](double, double) { return Rgba { 0, 0, 0, 1 }; }, 16);
    return canvas.rgba8();
}

} // namespace tools
