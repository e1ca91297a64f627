#include "imaging/interlace.h"

#include <limits>

namespace imaging::detail {

namespace {

// Where the pixels of a pass start, and their steps.
struct PassOrigin {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t dx;
    std::uint32_t dy;
};
constexpr std::array<PassOrigin, 1> whole { { { 0, 0, 1, 1 } } };
constexpr std::array<PassOrigin, 7> adam7 { {
    { 0, 0, 8, 8 },
    { 4, 0, 8, 8 },
    { 0, 4, 4, 8 },
    { 2, 0, 4, 4 },
    { 0, 2, 2, 4 },
    { 1, 0, 2, 2 },
    { 0, 1, 1, 2 },
} };

// Pixels of a pass along one side of the image.
std::uint64_t pass_extent(std::uint32_t size, std::uint32_t start, std::uint32_t step)
{
    return size > start ? (std::uint64_t(size) - start - 1) / step + 1 : 0;
}

} // namespace

InterlaceLayout::InterlaceLayout(Header const& header)
    // The last pass of both layouts has every column: its rows are the
    // longest.
    : m_longest_row(std::size_t(header.row_bytes(header.width)))
{
    std::span<PassOrigin const> const origins = header.interlaced ? std::span<PassOrigin const>(adam7) : std::span<PassOrigin const>(whole);
    for (PassOrigin const& origin : origins) {
        std::uint64_t const columns = pass_extent(header.width, origin.x, origin.dx);
        std::uint64_t const rows = pass_extent(header.height, origin.y, origin.dy);
        if (columns != 0 && rows != 0)
            m_passes[m_count++] = { origin.x, origin.y, origin.dx, origin.dy, columns, rows, header.row_bytes(columns) };
    }
}

std::uint64_t InterlaceLayout::filtered_size() const
{
    std::uint64_t total = 0;
    for (Pass const& pass : *this) {
        std::uint64_t bytes;
        if (__builtin_mul_overflow(pass.rows, 1 + pass.row_bytes, &bytes) || __builtin_add_overflow(total, bytes, &total))
            return std::numeric_limits<std::uint64_t>::max();
    }
    return total;
}

} // namespace imaging::detail
