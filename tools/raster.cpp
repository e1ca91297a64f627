/*
 * Holds an image as floating-point premultiplied colours, paints layers onto it and converts it to
 * 8-bit samples. fill and paint_everywhere both go through blend, the one place that changes a
 * pixel after construction, so layers lie on one another in call order. Paints return straight
 * colours; blend multiplies by alpha, and rgb8 and rgba8 divide it out again. generator_main wraps
 * a command-line tool around such drawing.
 */
#include "tools/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace tools {

Rgba rgb_hex(std::uint32_t rgb, double alpha)
{
    return { ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha };
}

Rgba mix(Rgba from, Rgba to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return { from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
        from.a + (to.a - from.a) * t };
}

double smoothstep(double edge0, double edge1, double x)
{
    // The edges must differ, since their distance is the divisor. For edges -5 and 7, x = -2 gives
    // t = 0.25 and a result of 0.15625.
    double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

Canvas::Canvas(int width, int height, Rgba background)
    : m_width(width)
    , m_height(height)
    , m_pixels(static_cast<std::size_t>(width) * height,
          Rgba { background.r * background.a, background.g * background.a, background.b * background.a, background.a })
{
}

void Canvas::blend(int x, int y, Rgba colour, double coverage)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    double const a = std::clamp(colour.a * coverage, 0.0, 1.0);
    if (a <= 0)
        return;
    Rgba& dst = m_pixels[static_cast<std::size_t>(y) * m_width + x];
    // With half coverage, opaque white on a transparent pixel stores 0.5 in all four channels;
    // rgba8 later divides by alpha and gives 255, 255, 255, 128.
    dst.r = colour.r * a + dst.r * (1 - a);
    dst.g = colour.g * a + dst.g * (1 - a);
    dst.b = colour.b * a + dst.b * (1 - a);
    dst.a = a + dst.a * (1 - a);
}

void Canvas::fill(Shape const& inside, Paint const& paint, int samples)
{
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            int hits = 0;
            // Samples sit at the centres of the sub-cells: with 8 a side, at 1/16, 3/16 and so on
            // up to 15/16 of the pixel.
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx)
                    hits += inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples);
            if (hits)
                blend(x, y, paint(x + 0.5, y + 0.5), static_cast<double>(hits) / (samples * samples));
        }
    }
}

void Canvas::paint_everywhere(Paint const& paint)
{
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            blend(x, y, paint(x + 0.5, y + 0.5), 1);
}

namespace {

std::uint8_t to8(double value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

} // namespace

std::vector<std::uint8_t> Canvas::rgb8() const
{
    std::vector<std::uint8_t> out;
    out.reserve(m_pixels.size() * 3);
    for (auto const& p : m_pixels) {
        // A pixel with zero alpha has zero colour too; dividing by 1 gives black instead of 0 / 0.
        double const a = p.a > 0 ? p.a : 1;
        out.insert(out.end(), { to8(p.r / a), to8(p.g / a), to8(p.b / a) });
    }
    return out;
}

std::vector<std::uint8_t> Canvas::rgba8() const
{
    std::vector<std::uint8_t> out;
    out.reserve(m_pixels.size() * 4);
    for (auto const& p : m_pixels) {
        // Tested after rounding, so an alpha below about 0.002 also counts as transparent and the
        // divisions below never see zero.
        std::uint8_t const alpha = to8(p.a);
        if (alpha == 0) {
            // Fully transparent pixels carry no colour.
            out.insert(out.end(), { 0, 0, 0, 0 });
            continue;
        }
        out.insert(out.end(), { to8(p.r / p.a), to8(p.g / p.a), to8(p.b / p.a), alpha });
    }
    return out;
}

int generator_main(int argc, char** argv, int max_args, char const* usage,
    std::function<void(std::vector<std::string> const&)> const& body)
{
    if (argc < 2 || argc > max_args) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return 2;
    }
    try {
        body(std::vector<std::string>(argv + 1, argv + argc));
    } catch (std::exception const& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}

} // namespace tools
