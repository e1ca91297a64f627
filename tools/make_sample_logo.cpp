// Draws the sample logo that a run from the source root shows: an eye on a
// rounded orange badge with a soft shadow, 160 x 120 RGBA with partly
// transparent edges.
//
//     make_sample_logo OUTPUT.png
//
// Run by hand (or the "artwork" target); the committed file is what runs use.

#include "tools/png_writer.h"
#include "tools/raster.h"

#include <algorithm>
#include <cmath>

namespace {

using tools::Rgba;

constexpr int s_width = 160;
constexpr int s_height = 120;

// Signed distance to a rounded rectangle: negative inside.
double rounded_rect_distance(double x, double y, double left, double top, double right, double bottom, double radius)
{
    double const hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    double const qx = std::abs(x - (left + right) / 2) - hx, qy = std::abs(y - (top + bottom) / 2) - hy;
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

bool in_circle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) <= r; }

void run(std::string const& output)
{
    tools::Canvas canvas(s_width, s_height, Rgba { 0, 0, 0, 0 });

    // The shadow, offset down and right, fading over about ten pixels.
    canvas.paint_everywhere([](double x, double y) {
        double const d = rounded_rect_distance(x - 3, y - 5, 8, 8, 148, 106, 22);
        return Rgba { 0.1, 0.05, 0.1, 0.45 * (1 - tools::smoothstep(-5, 7, d)) };
    });

    // The badge, orange at the top turning to pink.
    canvas.fill([](double x, double y) { return rounded_rect_distance(x, y, 8, 8, 148, 106, 22) <= 0; },
        [](double, double y) { return tools::mix(tools::rgb_hex(0xFF9A3D), tools::rgb_hex(0xE0336B), (y - 8) / 98); });
    // A thin translucent white border inside its edge.
    canvas.fill([](double x, double y) {
        double const d = rounded_rect_distance(x, y, 8, 8, 148, 106, 22);
        return d <= -3 && d >= -5;
    }, [](double, double) { return Rgba { 1, 1, 1, 0.45 }; });

    // The eye: the almond where two large circles overlap, an iris, a pupil
    // and a highlight.
    double const cx = 78, cy = 57;
    canvas.fill([&](double x, double y) { return in_circle(x, y, cx, cy - 36, 60) && in_circle(x, y, cx, cy + 36, 60); },
        [](double, double) { return tools::rgb_hex(0xFFFFFF); });
    canvas.fill([&](double x, double y) { return in_circle(x, y, cx, cy, 21); }, [&](double x, double y) {
        return tools::mix(tools::rgb_hex(0x3C6FD8), tools::rgb_hex(0x172F78), std::hypot(x - cx, y - cy) / 21);
    });
    canvas.fill([&](double x, double y) { return in_circle(x, y, cx, cy, 9); },
        [](double, double) { return tools::rgb_hex(0x0A0A14); });
    canvas.fill([&](double x, double y) { return in_circle(x, y, cx + 7, cy - 7, 4.5); },
        [](double, double) { return Rgba { 1, 1, 1, 0.9 }; });

    tools::PngText const software[] = { { "Software", "logoview make_sample_logo" } };
    auto png = tools::encode_png(s_width, s_height, tools::PngColor::Rgba, canvas.rgba8(), software);
    tools::write_file(output, png);
}

} // namespace

int main(int argc, char** argv)
{
    return tools::generator_main(argc, argv, 2, "OUTPUT.png", [](auto const& args) { run(args[0]); });
}
