// The image data inflated by the strict inflater, which is much faster than
// zlib but tells only whether the data is a stream zlib takes and inflated to
// exactly the size given. Both ways return false when it did not, or the
// memory for it is not there, and leave the decision, and the error text, to
// zlib. Internal to the decoder.
#pragma once

#include "imaging/png_rows.h"

namespace imaging::detail {

// A non-interlaced image, inflated whole into the picture's own memory.
bool inflate_whole(ImageRows const& rows, Picture& picture, std::size_t picture_size, PixelAllocator const& allocate);

// An interlaced image, inflated through a small window. Also false where a
// row has a filter type or palette index out of range: zlib finds which
// fault comes first.
bool inflate_interlaced(ImageRows const& rows, Picture& picture, std::size_t picture_size, PixelAllocator const& allocate);

} // namespace imaging::detail
