/*
 * Converts the top-left part of a decoded picture to packed ARGB, whole rows at 8 bits, single
 * pixels at 16.
 */
#include "ui/picture_argb.h"

#include "platform/pixels.h"

#include <cassert>

void picture_argb(imaging::Picture const& picture, std::uint32_t width, std::uint32_t height, std::uint32_t* out)
{
    assert(width <= picture.width && height <= picture.height);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (!picture.sixteen_bit) {
            // Source rows step by the picture's full width, output rows by the requested one;
            // size_t widens the product before it can overflow 32 bits.
            pixels::argb_from_rgba8(picture.pixels.get() + std::size_t(y) * picture.width * 4, width, out);
            out += width;
        } else {
            for (std::uint32_t x = 0; x < width; ++x)
                *out++ = pixels::argb(picture.channel8(x, y, 3), picture.channel8(x, y, 0), picture.channel8(x, y, 1), picture.channel8(x, y, 2));
        }
    }
}
