// A decoded picture as the window system takes its pixels.
#pragma once

#include "imaging/png_decoder.h"

#include <cstdint>
#include <vector>

// The top-left width x height part of picture (each at most the picture's
// own) as non-premultiplied 0xAARRGGBB, top row first; 16-bit channels are
// rounded to 8 bits.
std::vector<std::uint32_t> picture_argb(imaging::Picture const& picture, std::uint32_t width, std::uint32_t height);

inline std::vector<std::uint32_t> picture_argb(imaging::Picture const& picture)
{
    return picture_argb(picture, picture.width, picture.height);
}
