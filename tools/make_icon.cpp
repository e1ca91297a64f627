// Draws the application icon, a glossy blue disc carrying a black paw print,
// at 256, 128, 64, 48, 32 and 16 pixels, each at its own size, and writes
// them as one .ico file: the 256 image as PNG, the others as 32-bit bitmaps.
//
//     make_icon OUTPUT.ico
//
// Run by hand (or the "artwork" target); the build uses the committed file.

#include "tools/png_writer.h"
#include "tools/raster.h"

#include <cmath>
#include <cstdio>

namespace {

using tools::Rgba;

constexpr int s_sizes[] = { 256, 128, 64, 48, 32, 16 };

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

tools::Canvas draw(int size)
{
    tools::Canvas canvas(size, size, Rgba { 0, 0, 0, 0 });
    double const scale = size;
    auto unit = [scale](auto&& function) {
        return [function, scale](double x, double y) { return function(x / scale, y / scale); };
    };

    // A soft dark shadow ringing the disc, a little lower than it.
    canvas.paint_everywhere(unit([](double x, double y) {
        double const d = std::hypot(x - s_disc_x, y - s_disc_y - 0.03);
        return Rgba { 0.02, 0.04, 0.10, 0.65 * (1 - tools::smoothstep(s_disc_r - 0.05, s_disc_r + 0.08, d)) };
    }));

    // The disc: deep blue at the top, brighter towards the bottom, with a
    // lighter rim.
    canvas.fill(unit([](double x, double y) { return disc_distance(x, y) <= s_disc_r; }), unit([](double x, double y) {
        double const vertical = (y - (s_disc_y - s_disc_r)) / (2 * s_disc_r);
        Rgba colour = tools::mix(tools::rgb_hex(0x0B4AA6), tools::rgb_hex(0x2E9BFF), vertical);
        double const glow = 1 - tools::smoothstep(0, 0.30, std::hypot(x - 0.5, y - 0.74));
        colour = tools::mix(colour, tools::rgb_hex(0x7CC6FF), 0.6 * glow);
        double const rim = tools::smoothstep(s_disc_r - 0.07, s_disc_r - 0.015, disc_distance(x, y));
        return tools::mix(colour, tools::rgb_hex(0xA6DBFF), 0.85 * rim);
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
    return canvas;
}

void put_u16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put_u16(out, value & 0xffff);
    put_u16(out, value >> 16);
}

// A 32-bit icon bitmap: info header with the height doubled, BGRA rows bottom
// first, then the 1-bit mask, set where the pixel is fully transparent.
std::vector<std::uint8_t> icon_bitmap(int size, std::vector<std::uint8_t> const& rgba)
{
    std::size_t const mask_stride = (size + 31) / 32 * 4;
    std::vector<std::uint8_t> out;
    put_u32(out, 40);
    put_u32(out, size);
    put_u32(out, size * 2);
    put_u16(out, 1);   // planes
    put_u16(out, 32);  // bits per pixel
    put_u32(out, 0);   // no compression
    put_u32(out, static_cast<std::uint32_t>(size * size * 4 + size * mask_stride));
    for (int i = 0; i < 4; ++i)
        put_u32(out, 0);  // resolution, colours used, colours important
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) {
            auto const* p = &rgba[(y * size + x) * 4];
            out.insert(out.end(), { p[2], p[1], p[0], p[3] });
        }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(mask_stride, 0);
        for (int x = 0; x < size; ++x)
            if (rgba[(y * size + x) * 4 + 3] == 0)
                row[x / 8] |= 0x80 >> (x % 8);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void run(std::string const& output)
{
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : s_sizes) {
        auto rgba = draw(size).rgba8();
        if (size == 256)
            images.push_back(tools::encode_png(size, size, tools::PngColor::Rgba, rgba));
        else
            images.push_back(icon_bitmap(size, rgba));
        std::printf("%3d x %-3d %6zu bytes\n", size, size, images.back().size());
    }

    // The icon directory: header, one 16-byte entry an image, then the images.
    std::vector<std::uint8_t> file;
    put_u16(file, 0);
    put_u16(file, 1);
    put_u16(file, static_cast<unsigned>(images.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto const dimension = static_cast<std::uint8_t>(s_sizes[i] == 256 ? 0 : s_sizes[i]);
        file.insert(file.end(), { dimension, dimension, 0, 0 });  // colour count, reserved
        put_u16(file, 1);
        put_u16(file, 32);
        put_u32(file, static_cast<std::uint32_t>(images[i].size()));
        put_u32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (auto const& image : images)
        file.insert(file.end(), image.begin(), image.end());
    tools::write_file(output, file);
}

} // namespace

int main(int argc, char** argv)
{
    return tools::generator_main(argc, argv, 2, "OUTPUT.ico", [](auto const& args) { run(args[0]); });
}
