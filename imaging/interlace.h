// Where the rows of the image data lie in the picture: one pass over the
// whole image, or the seven passes of Adam7 interlacing. Internal to the
// decoder.
#pragma once

#include "imaging/png_chunks.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace imaging::detail {

// One pass that holds pixels: its first column and row in the picture, the
// steps between its pixels there, its size, and the bytes of each of its
// filtered rows without the filter byte.
struct Pass {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t dx;
    std::uint32_t dy;
    std::uint64_t columns;
    std::uint64_t rows;
    std::uint64_t row_bytes;

    // The picture row of row r of the pass.
    std::uint64_t picture_row(std::uint64_t r) const { return y + r * dy; }
};

// The passes of an image that hold pixels, in the order of its data. Passes
// that an image too small leaves empty are left out.
class InterlaceLayout {
public:
    explicit InterlaceLayout(Header const& header);

    Pass const* begin() const { return m_passes.data(); }
    Pass const* end() const { return m_passes.data() + m_count; }

    // The size of the inflated image data, filter bytes included, saturated
    // at the largest value.
    std::uint64_t filtered_size() const;
    // Bytes of the longest row of any pass, without its filter byte.
    std::size_t longest_row() const { return m_longest_row; }

private:
    std::array<Pass, 7> m_passes {};
    std::size_t m_count { 0 };
    std::size_t m_longest_row { 0 };
};

} // namespace imaging::detail
