/* The one way the benchmarks ask libpng for pixels: RGBA at the file's
 * sample depth (16-bit samples in the host's byte order), expanded as
 * logoview's decoder expands. Reads the header, sets the transforms and
 * updates info; C and C++ alike. */
#pragma once

#include <png.h>

static inline void libpng_read_info_as_rgba(png_structp png, png_infop info)
{
    png_read_info(png, info);
    int const colour_type = png_get_color_type(png, info);
    int const depth = png_get_bit_depth(png, info);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (!(colour_type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    if (depth == 16)
        png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}
