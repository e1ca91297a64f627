// A decoded picture as the window system takes its pixels.
#pragma once

#include "imaging/png_decoder.h"

#include <cstdint>
#include <vector>

// The top-left width x height part of picture (each at most the picture's
// own) as non-premultiplied 0xAARRGGBB, top row first; 16-bit channels are
// rounded to 8 bits.
// out has room for width x height pixels.
void picture_argb(imaging::Picture const& picture, std::uint32_t width, std::uint32_t height, std::uint32_t* out);

// The whole picture.
inline std::vector<std::uint32_t> picture_argb(imaging::Picture const& picture)
{
    std::vector<std::uint32_t> argb(std::size_t(picture.width) * picture.height);
    picture_argb(picture, picture.width, picture.height, argb.data());
    return argb;
}
