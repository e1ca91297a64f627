// What the end-to-end tests read from a screen: pixels and rectangles, the
// same in every environment.
#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// Pixels read from the screen, 0xRRGGBB, top row first.
struct Image {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Writes a binary PPM, for looking at a failure.
    void save_ppm(std::string const& path) const
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (std::uint32_t p : pixels) {
            char rgb[3] = { char(p >> 16), char(p >> 8), char(p) };
            out.write(rgb, 3);
        }
    }
};

struct Rect {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
    bool operator==(Rect const&) const = default;
};

struct Size {
    int width { 0 };
    int height { 0 };
    bool operator==(Size const&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, Size const& size)
{
    return out << size.width << "x" << size.height;
}

inline std::ostream& operator<<(std::ostream& out, Rect const& rect)
{
    return out << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y;
}

} // namespace e2e
