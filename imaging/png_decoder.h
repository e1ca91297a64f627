// PNG decoding: the bytes of one whole PNG file in, a picture or an error text
// out. Depends on zlib only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace imaging {

// A decoded picture. Channels are 8-bit for sources of 8 bits or fewer
// (widened by repeating their bits, which is exact) and 16-bit, native
// endian, for 16-bit sources. Pixels are RGBA, top row first, no padding.
struct Picture {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    bool has_alpha { false };
    bool sixteen_bit { false };
    std::unique_ptr<std::uint8_t[]> pixels;

    std::size_t bytes_per_pixel() const { return sixteen_bit ? 8 : 4; }
    // Channel c (0 red .. 3 alpha) of pixel (x, y) at its stored width.
    std::uint16_t channel(std::uint32_t x, std::uint32_t y, int c) const;
    // The same channel reduced to 8 bits for display (16-bit values are
    // rounded to the nearest 8-bit one).
    std::uint8_t channel8(std::uint32_t x, std::uint32_t y, int c) const;
};

// The one error type of the decoder; what() is the exact message.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes a whole PNG file held in memory. Throws DecodeError, or
// std::bad_alloc when the picture does not fit in memory.
Picture decode_png(std::span<std::uint8_t const> data);

} // namespace imaging
