// A float canvas for the build-time artwork generators: shapes are painted
// layer by layer, each weighted by how much of a pixel it covers, so every
// edge comes out anti-aliased.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tools {

// A colour with straight (not premultiplied) alpha, channels 0..1.
struct Rgba {
    double r { 0 };
    double g { 0 };
    double b { 0 };
    double a { 1 };
};

Rgba rgb_hex(std::uint32_t rgb, double alpha = 1);
Rgba mix(Rgba from, Rgba to, double t);
// 0 below edge0, 1 above edge1, a smooth ramp between.
double smoothstep(double edge0, double edge1, double x);

class Canvas {
public:
    // Coordinates are continuous: pixel (x, y) covers [x, x+1) x [y, y+1).
    using Shape = std::function<bool(double x, double y)>;
    using Paint = std::function<Rgba(double x, double y)>;

    Canvas(int width, int height, Rgba background);

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Paints over every pixel the shape touches, weighted by the share of an
    // n x n grid of sample points inside it; the paint is taken at the pixel's
    // centre.
    void fill(Shape const& inside, Paint const& paint, int samples = 8);
    // Paints a smooth field over the whole canvas (soft shadows, glows).
    void paint_everywhere(Paint const& paint);
    // Paints colour over one pixel with the given coverage (0..1).
    void blend(int x, int y, Rgba colour, double coverage);

    // 8-bit output, top row first: RGB ignores alpha; RGBA is straight alpha.
    std::vector<std::uint8_t> rgb8() const;
    std::vector<std::uint8_t> rgba8() const;

private:
    int m_width;
    int m_height;
    std::vector<Rgba> m_pixels;  // premultiplied
};

// The main of an artwork generator: checks that argc is within 2..max_args,
// runs the body with the arguments after the program name, and turns an
// exception into a message and exit code 1.
int generator_main(int argc, char** argv, int max_args, char const* usage,
    std::function<void(std::vector<std::string> const&)> const& body);

} // namespace tools
