#include "ui/picture_argb.h"

#include <cassert>

std::vector<std::uint32_t> picture_argb(imaging::Picture const& picture, std::uint32_t width, std::uint32_t height)
{
    assert(width <= picture.width && height <= picture.height);
    std::vector<std::uint32_t> argb(std::size_t(width) * height);
    std::uint32_t* out = argb.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!picture.sixteen_bit) {
            std::uint8_t const* p = picture.pixels.get() + std::size_t(y) * picture.width * 4;
            for (std::uint32_t x = 0; x < width; ++x, p += 4)
                *out++ = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        } else {
            for (std::uint32_t x = 0; x < width; ++x) {
                *out++ = std::uint32_t(picture.channel8(x, y, 3)) << 24 | std::uint32_t(picture.channel8(x, y, 0)) << 16
                    | std::uint32_t(picture.channel8(x, y, 1)) << 8 | picture.channel8(x, y, 2);
            }
        }
    }
    return argb;
}
