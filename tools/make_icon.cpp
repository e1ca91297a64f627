// Draws the application icon (tools/icon_artwork.h)
// at 256, 128, 64, 48, 32 and 16 pixels, each at its own size, and writes
// them as one .ico file: the 256 image as PNG, the others as 32-bit bitmaps.
//
//     make_icon OUTPUT.ico
//
// Run by hand (or the "artwork" target); the build uses the committed file.

#include "tools/icon_artwork.h"
#include "tools/png_writer.h"
#include "tools/raster.h"

#include <cstdio>

namespace {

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
    for (int size : tools::icon_sizes) {
        auto rgba = tools::draw_icon(size);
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
        auto const dimension = static_cast<std::uint8_t>(tools::icon_sizes[i] == 256 ? 0 : tools::icon_sizes[i]);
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
