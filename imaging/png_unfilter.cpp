#include "imaging/png_unfilter.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#define LOGOVIEW_X86_64 1
#endif

namespace imaging::detail {

namespace {

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    int const p = a + b - c;
    int const pa = std::abs(p - a);
    int const pb = std::abs(p - b);
    int const pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    if (pb <= pc)
        return b;
    return c;
}

// The plain kernel, and the one the vector kernels fall back on for pixels
// of one byte, where a pixel at a time in a register gains nothing.
// Each byte is read before the byte at the same place of out is written,
// which is what lets out lie at or before in.
bool unfilter_scalar(std::uint8_t filter, std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out, std::size_t n,
    std::size_t pixel_bytes)
{
    std::size_t const first = pixel_bytes < n ? pixel_bytes : n;
    switch (filter) {
    case 0:
        if (out != in)
            std::memmove(out, in, n);
        return true;
    case 1:
        for (std::size_t i = 0; i < first; ++i)
            out[i] = in[i];
        for (std::size_t i = pixel_bytes; i < n; ++i)
            out[i] = std::uint8_t(in[i] + out[i - pixel_bytes]);
        return true;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = std::uint8_t(in[i] + above[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < first; ++i)
            out[i] = std::uint8_t(in[i] + (above[i] >> 1));
        for (std::size_t i = pixel_bytes; i < n; ++i)
            out[i] = std::uint8_t(in[i] + ((out[i - pixel_bytes] + above[i]) >> 1));
        return true;
    case 4:
        for (std::size_t i = 0; i < first; ++i)
            out[i] = std::uint8_t(in[i] + above[i]);
        for (std::size_t i = pixel_bytes; i < n; ++i)
            out[i] = std::uint8_t(in[i] + paeth(out[i - pixel_bytes], above[i], above[i - pixel_bytes]));
        return true;
    default:
        return false;
    }
}

#if LOGOVIEW_X86_64

// The vector kernels hold one pixel (2, 3, 4, 6 or 8 bytes) in the low
// lanes of a register, as bytes or widened to 16 bits, since left-hand
// neighbours chain each pixel to the one before. Loads and stores move
// exactly the pixel's bytes, never beyond the row.
//
// Built from whole loads and stores of 1, 2, 4 and 8 bytes: a 3- or 6-byte
// copy through memory stalls on the way back into a register.
template<std::size_t Bytes>
std::uint64_t load_bytes(std::uint8_t const* p)
{
    if constexpr (Bytes == 3 || Bytes == 6) {
        return load_bytes<Bytes - 2>(p) | load_bytes<2>(p + Bytes - 2) << (8 * (Bytes - 2));
    } else {
        using Word = std::conditional_t<Bytes == 1, std::uint8_t, std::conditional_t<Bytes == 2, std::uint16_t,
            std::conditional_t<Bytes == 4, std::uint32_t, std::uint64_t>>>;
        Word v;
        std::memcpy(&v, p, Bytes);
        return v;
    }
}

template<std::size_t Bytes>
void store_bytes(std::uint8_t* p, std::uint64_t v)
{
    if constexpr (Bytes == 3 || Bytes == 6) {
        store_bytes<Bytes - 2>(p, v);
        store_bytes<2>(p + Bytes - 2, v >> (8 * (Bytes - 2)));
    } else {
        using Word = std::conditional_t<Bytes == 1, std::uint8_t, std::conditional_t<Bytes == 2, std::uint16_t,
            std::conditional_t<Bytes == 4, std::uint32_t, std::uint64_t>>>;
        auto const w = Word(v);
        std::memcpy(p, &w, Bytes);
    }
}

template<std::size_t Bytes>
__m128i load_pixel(std::uint8_t const* p)
{
    return _mm_cvtsi64_si128((long long)load_bytes<Bytes>(p));
}

template<std::size_t Bytes>
void store_pixel(std::uint8_t* p, __m128i v)
{
    store_bytes<Bytes>(p, std::uint64_t(_mm_cvtsi128_si64(v)));
}

__m128i abs16(__m128i x)
{
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

// Lanes of if_true where mask is set, else of if_false.
__m128i select(__m128i mask, __m128i if_true, __m128i if_false)
{
    return _mm_or_si128(_mm_and_si128(mask, if_true), _mm_andnot_si128(mask, if_false));
}

void up_sse2(std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i const x = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + i));
        __m128i const b = _mm_loadu_si128(reinterpret_cast<__m128i const*>(above + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(x, b));
    }
    for (; i < n; ++i)
        out[i] = std::uint8_t(in[i] + above[i]);
}

template<std::size_t Bytes>
void sub_sse2(std::uint8_t const* in, std::uint8_t* out, std::size_t n)
{
    __m128i a = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += Bytes) {
        a = _mm_add_epi8(load_pixel<Bytes>(in + i), a);
        store_pixel<Bytes>(out + i, a);
    }
}

// Bytes widened to 16-bit lanes keep the sums exact; adding with 8-bit
// lanes wraps the low byte of each as the filter wants and leaves the high
// byte 0.
template<std::size_t Bytes>
void average_sse2(std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out, std::size_t n)
{
    __m128i const zero = _mm_setzero_si128();
    __m128i a = zero;
    for (std::size_t i = 0; i < n; i += Bytes) {
        __m128i const b = _mm_unpacklo_epi8(load_pixel<Bytes>(above + i), zero);
        __m128i const x = _mm_unpacklo_epi8(load_pixel<Bytes>(in + i), zero);
        a = _mm_add_epi8(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
        store_pixel<Bytes>(out + i, _mm_packus_epi16(a, a));
    }
}

// With p = a + b - c: |p - a| = |b - c|, |p - b| = |a - c| and |p - c| is
// their sum's magnitude. The smallest wins, ties going to a, then b.
template<std::size_t Bytes>
void paeth_sse2(std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out, std::size_t n)
{
    __m128i const zero = _mm_setzero_si128();
    __m128i a = zero;
    __m128i c = zero;
    for (std::size_t i = 0; i < n; i += Bytes) {
        __m128i const b = _mm_unpacklo_epi8(load_pixel<Bytes>(above + i), zero);
        __m128i const x = _mm_unpacklo_epi8(load_pixel<Bytes>(in + i), zero);
        __m128i const b_c = _mm_sub_epi16(b, c);
        __m128i const a_c = _mm_sub_epi16(a, c);
        __m128i const pa = abs16(b_c);
        __m128i const pb = abs16(a_c);
        __m128i const pc = abs16(_mm_add_epi16(b_c, a_c));
        __m128i const smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        __m128i const nearest
            = select(_mm_cmpeq_epi16(smallest, pa), a, select(_mm_cmpeq_epi16(smallest, pb), b, c));
        a = _mm_add_epi8(x, nearest);
        store_pixel<Bytes>(out + i, _mm_packus_epi16(a, a));
        c = b;
    }
}

template<std::size_t Bytes>
bool unfilter_pixels(std::uint8_t filter, std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out, std::size_t n)
{
    switch (filter) {
    case 1:
        sub_sse2<Bytes>(in, out, n);
        return true;
    case 3:
        average_sse2<Bytes>(in, above, out, n);
        return true;
    case 4:
        paeth_sse2<Bytes>(in, above, out, n);
        return true;
    default:
        return unfilter_scalar(filter, in, above, out, n, Bytes);
    }
}

// Rows of pixels of 2 bytes or more hold whole pixels, which the kernels
// above rely on.
bool unfilter_sse2(std::uint8_t filter, std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out, std::size_t n,
    std::size_t pixel_bytes)
{
    if (filter == 2) {
        up_sse2(in, above, out, n);
        return true;
    }
    switch (pixel_bytes) {
    case 2:
        return unfilter_pixels<2>(filter, in, above, out, n);
    case 3:
        return unfilter_pixels<3>(filter, in, above, out, n);
    case 4:
        return unfilter_pixels<4>(filter, in, above, out, n);
    case 6:
        return unfilter_pixels<6>(filter, in, above, out, n);
    case 8:
        return unfilter_pixels<8>(filter, in, above, out, n);
    default:
        return unfilter_scalar(filter, in, above, out, n, pixel_bytes);
    }
}

std::span<UnfilterKernel const> detect_kernels()
{
    // SSE2 is part of every x86-64 processor.
    static constexpr std::array<UnfilterKernel, 2> all { UnfilterKernel::Scalar, UnfilterKernel::Sse2 };
    return all;
}

#else

std::span<UnfilterKernel const> detect_kernels()
{
    static constexpr std::array<UnfilterKernel, 1> all { UnfilterKernel::Scalar };
    return all;
}

#endif

} // namespace

std::span<UnfilterKernel const> available_unfilter_kernels()
{
    static std::span<UnfilterKernel const> const kernels = detect_kernels();
    return kernels;
}

bool unfilter_row_with(UnfilterKernel kernel, std::uint8_t filter, std::uint8_t const* in, std::uint8_t const* above,
    std::uint8_t* out, std::size_t length, std::size_t pixel_bytes)
{
    switch (kernel) {
#if LOGOVIEW_X86_64
    case UnfilterKernel::Sse2:
        return unfilter_sse2(filter, in, above, out, length, pixel_bytes);
#endif
    default:
        return unfilter_scalar(filter, in, above, out, length, pixel_bytes);
    }
}

bool unfilter_row(std::uint8_t filter, std::uint8_t const* in, std::uint8_t const* above, std::uint8_t* out, std::size_t length,
    std::size_t pixel_bytes)
{
    static UnfilterKernel const best = available_unfilter_kernels().back();
    return unfilter_row_with(best, filter, in, above, out, length, pixel_bytes);
}

} // namespace imaging::detail
