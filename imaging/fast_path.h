// The image data inflated by the strict inflater, which is much faster than
// zlib but tells only whether the data is a stream zlib takes and inflated to
// exactly the size given. Returns false when it did not, or the memory for
// it is not there, and leaves the decision, and the error text, to zlib.
// Internal to the decoder.
#pragma once

#include "imaging/row_step.h"

namespace imaging::detail {

// Inflates, unfilters and converts the rows into picture, whose memory it
// takes from allocate. A non-interlaced image is inflated whole before its
// rows are taken, so its first faulty row is the first fault and fails
// here. An interlaced image is taken row by row as it inflates, so it is
// also declined where a row has a filter type or palette index out of range:
// zlib finds which fault comes first.
bool decode_fast(ImageRows const& rows, Picture& picture, std::size_t picture_size, PixelAllocator const& allocate);

} // namespace imaging::detail
