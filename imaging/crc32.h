// The CRC-32 of PNG chunks, as zlib's crc32 computes it, with carry-less
// multiplication where the processor has it. Internal to the decoder.
#pragma once

#include <cstdint>
#include <span>

namespace imaging::detail {

// The CRC carried over data; start with 0.
std::uint32_t crc32_update(std::uint32_t crc, std::span<std::uint8_t const> data);

} // namespace imaging::detail
