// The image data inflated by zlib, a row at a time: the way that decodes
// every stream zlib takes, and names the fault of every other one. Internal
// to the decoder.
#pragma once

#include "imaging/row_step.h"

namespace imaging::detail {

// Inflates, unfilters and converts the rows in order into picture, whose
// memory is there. Throws DecodeError at the first fault.
void decode_with_zlib(ImageRows const& rows, Picture& picture);

// Fails with the error that decoding the rows in order would meet first, for
// data too short for its picture, without the picture's memory.
[[noreturn]] void fail_short_data(ImageRows const& rows);

} // namespace imaging::detail
