#include "imaging/crc32.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstddef>

namespace imaging::detail {

namespace {

#if defined(__x86_64__)
// Folding 16 bytes at a time by carry-less multiplication, four lanes of 16
// bytes in the main loop, then a Barrett reduction to 32 bits. The constants
// are powers of x modulo the CRC's (bit-reflected) polynomial.
[[gnu::target("pclmul,sse4.1")]] inline __m128i fold(__m128i lane, __m128i constants, __m128i next)
{
    __m128i const low = _mm_clmulepi64_si128(lane, constants, 0x00);
    __m128i const high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i load(std::uint8_t const* p)
{
    return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
}

// The CRC register (not inverted) carried over size bytes, at least 64 and a
// multiple of 16.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t crc32_folded(std::uint32_t crc, std::uint8_t const* p, std::size_t size)
{
    __m128i const by_64 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    __m128i const by_16 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    __m128i const by_4 = _mm_set_epi64x(0, 0x163cd6124);
    __m128i const barrett = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    __m128i const low_32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    for (p += 64, size -= 64; size >= 64; p += 64, size -= 64) {
        x1 = fold(x1, by_64, load(p));
        x2 = fold(x2, by_64, load(p + 16));
        x3 = fold(x3, by_64, load(p + 32));
        x4 = fold(x4, by_64, load(p + 48));
    }
    x1 = fold(fold(fold(x1, by_16, x2), by_16, x3), by_16, x4);
    for (; size >= 16; p += 16, size -= 16)
        x1 = fold(x1, by_16, load(p));
    // 128 bits to 64, then to 32, then the reduction.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(by_16, x1, 0x01), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low_32), by_4, 0x00), _mm_srli_si128(x1, 4));
    __m128i const folded = x1;
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low_32), barrett, 0x10);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low_32), barrett, 0x00);
    return std::uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, folded), 1));
}

bool has_folding()
{
    static bool const has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

} // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<std::uint8_t const> data)
{
#if defined(__x86_64__)
    if (data.size() >= 64 && has_folding()) {
        std::size_t const folded = data.size() & ~std::size_t(15);
        crc = ~crc32_folded(~crc, data.data(), folded);
        data = data.subspan(folded);
    }
#endif
    return std::uint32_t(crc32_z(crc, data.data(), data.size()));
}

} // namespace imaging::detail
