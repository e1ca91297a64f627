#include "ui/picture_argb.h"

#include <bit>
#include <cassert>
#include <cstring>

namespace {

// Four pixels at a time, in whatever vector registers the processor has.
using FourPixels = std::uint32_t __attribute__((vector_size(16)));

// A stored 8-bit pixel (bytes R, G, B, A) read as one little-endian word is
// 0xAABBGGRR: red and blue change places to make 0xAARRGGBB.
template <typename Word>
Word swap_red_blue(Word word)
{
    return (word & 0xFF00FF00u) | (word & 0xFFu) << 16 | (word >> 16 & 0xFFu);
}

void convert_row8(std::uint8_t const* in, std::uint32_t width, std::uint32_t* out)
{
    std::uint32_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 4 <= width; x += 4, in += 16, out += 4) {
            FourPixels pixels;
            std::memcpy(&pixels, in, sizeof pixels);
            pixels = swap_red_blue(pixels);
            std::memcpy(out, &pixels, sizeof pixels);
        }
    }
    for (; x < width; ++x, in += 4)
        *out++ = std::uint32_t(in[3]) << 24 | std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
}

} // namespace

std::vector<std::uint32_t> picture_argb(imaging::Picture const& picture, std::uint32_t width, std::uint32_t height)
{
    assert(width <= picture.width && height <= picture.height);
    std::vector<std::uint32_t> argb(std::size_t(width) * height);
    std::uint32_t* out = argb.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!picture.sixteen_bit) {
            convert_row8(picture.pixels.get() + std::size_t(y) * picture.width * 4, width, out);
            out += width;
        } else {
            for (std::uint32_t x = 0; x < width; ++x) {
                *out++ = std::uint32_t(picture.channel8(x, y, 3)) << 24 | std::uint32_t(picture.channel8(x, y, 0)) << 16
                    | std::uint32_t(picture.channel8(x, y, 1)) << 8 | picture.channel8(x, y, 2);
            }
        }
    }
    return argb;
}
