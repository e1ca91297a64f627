// A strict inflater for the decoder's fast path: one zlib stream, read where
// its pieces lie (no gathering copy), inflated straight into the caller's
// buffer. Internal to the decoder.
#pragma once

#include <cstdint>
#include <span>

namespace imaging::detail {

// Inflates the zlib stream split over pieces into out. Succeeds only when the
// stream is one zlib accepts, inflates to exactly out.size() bytes and ends
// with a matching Adler-32; bytes after the checksum are not looked at. On
// any other input it returns false, and out holds anything: the caller lets
// zlib decide, and name the fault.
bool inflate_exact(std::span<std::span<std::uint8_t const> const> pieces, std::span<std::uint8_t> out);

} // namespace imaging::detail
