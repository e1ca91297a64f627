// PNG decoding: the bytes of one whole PNG file in, a picture or an error text
// out. Depends on zlib only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>

namespace imaging {

// Memory for pixels. Large pictures whose memory the caller prepares start
// on a 2 MiB boundary, so that huge pages can back all of them.
struct PixelsDelete {
    std::align_val_t alignment { alignof(std::max_align_t) };
    void operator()(std::uint8_t* pixels) const { ::operator delete[](pixels, alignment); }
};
using Pixels = std::unique_ptr<std::uint8_t[], PixelsDelete>;

// A decoded picture. Channels are 8-bit for sources of 8 bits or fewer
// (widened by repeating their bits, which is exact) and 16-bit, native
// endian, for 16-bit sources. Pixels are RGBA, top row first, no padding.
struct Picture {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    bool has_alpha { false };
    bool sixteen_bit { false };
    Pixels pixels;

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

// What a caller can do for the decoding of a large picture that the decoder
// cannot do itself, being portable. Both may be left empty.
struct DecodeHelp {
    // Given bytes of the data that the decoding is done with for now. They
    // may leave memory if reading them again still gives them, as the pages
    // of a file mapping do.
    std::function<void(std::span<std::uint8_t const>)> release_input;
    // Given the picture's memory, still untouched, when it is not small: to
    // ask the system for huge pages or to map it all at once, say.
    std::function<void(std::span<std::uint8_t>)> prepare_pixels;
};

// Decodes a whole PNG file held in memory. Throws DecodeError, or
// std::bad_alloc when the picture does not fit in memory.
Picture decode_png(std::span<std::uint8_t const> data, DecodeHelp const& help = {});

} // namespace imaging
