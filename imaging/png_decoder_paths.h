// The decoder's two ways of inflating, for the tests and the differential
// fuzz target that hold them to the same results. Not for other callers.
#pragma once

#include "imaging/png_decoder.h"

namespace imaging::detail {

enum class InflatePath {
    // The strict inflater on the whole image data when it takes the stream
    // and inflates it to exactly the expected size, zlib otherwise: what
    // decode_png does.
    StrictThenZlib,
    // zlib alone, row by row.
    ZlibOnly,
    // The strict inflater alone, for tests that must know it took the data:
    // where StrictThenZlib would go on with zlib, fails with
    // fast_path_declined.
    StrictOnly,
};

inline constexpr char const* fast_path_declined = "fast path declined";

Picture decode_png(std::span<std::uint8_t const> data, InflatePath path, DecodeHelp const& help = {});

} // namespace imaging::detail
