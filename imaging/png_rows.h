// What the ways of inflating the image data share: what they work from, and
// the steps from a filtered row to the picture's pixels. Internal to the
// decoder.
#pragma once

#include "imaging/interlace.h"
#include "imaging/png_chunks.h"
#include "imaging/png_decoder.h"
#include "imaging/png_error.h"
#include "imaging/png_pixels.h"
#include "imaging/png_unfilter.h"
#include "imaging/strict_inflate.h"

#include <functional>
#include <span>
#include <string>

namespace imaging::detail {

// Memory for the picture, of the given size.
using PixelAllocator = std::function<Pixels(std::size_t)>;

struct ImageRows {
    Header const& header;
    InterlaceLayout const& layout;
    PixelWriter const& writer;
    // The image data, one zlib stream over several pieces, and what is told
    // of each piece read for the last time.
    std::span<std::span<std::uint8_t const> const> image_data;
    PieceDone const& piece_done;
};

// Undoes a row's filter; filter types above 4 do not exist, and such a row
// is damaged data.
inline void unfilter_or_fail(std::uint8_t filter, std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out,
    std::size_t length, std::size_t pixel_bytes)
{
    if (!unfilter_row(filter, in, above, out, length, pixel_bytes))
        fail(PngError::DataError);
}

// Converts row r of a pass, unfiltered, into RGBA pixels of the picture.
inline void store_row(Picture& picture, PixelWriter const& writer, std::uint8_t const* row, Pass const& pass, std::uint64_t r)
{
    std::size_t const pixel = picture.bytes_per_pixel();
    std::uint8_t* out = picture.pixels.get() + (pass.picture_row(r) * picture.width + pass.x) * pixel;
    int const bad_index = writer.write(row, std::size_t(pass.columns), out, pass.dx * pixel);
    if (bad_index >= 0)
        fail(PngError::InvalidPaletteIndex, std::to_string(bad_index));
}

} // namespace imaging::detail
