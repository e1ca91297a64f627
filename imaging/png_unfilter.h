// Undoing the PNG row filters, with vector kernels where the processor has
// them. Internal to the decoder; the tests compare every kernel with the
// plain one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging::detail {

enum class UnfilterKernel {
    Scalar,
    Sse2,
};

// The kernels this processor can run, the plain one first.
std::span<UnfilterKernel const> available_unfilter_kernels();

// Undoes filter type filter over one row of length bytes: out[i] = in[i] +
// the predictor from out[i - pixel_bytes] (left), above[i] and
// above[i - pixel_bytes]. above is the unfiltered row above (zeros for the
// first row of a pass) and never overlaps out; out may be in itself or lie
// before it in the same buffer. Reads and writes nothing beyond the row.
// Returns false for a filter type above 4.
bool unfilter_row(std::uint8_t filter, std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out, std::size_t length,
    std::size_t pixel_bytes);

// The same with a chosen kernel, which must be available.
bool unfilter_row_with(UnfilterKernel kernel, std::uint8_t filter, std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out,
    std::size_t length, std::size_t pixel_bytes);

} // namespace imaging::detail
