// The Adler-32 of zlib streams, as zlib's adler32 computes it, with vector
// sums where the processor has them. Internal to the decoder.
#pragma once

#include <cstdint>
#include <span>

namespace imaging::detail {

// The checksum carried over data; start with 1.
std::uint32_t adler32_update(std::uint32_t adler, std::span<std::uint8_t const> data);

} // namespace imaging::detail
