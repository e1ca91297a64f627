#include "imaging/adler32.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstddef>

namespace imaging::detail {

namespace {

constexpr std::uint32_t adler_base = 65521;
// The most bytes whose sums cannot overflow 32 bits between reductions.
constexpr std::size_t adler_run = 5552;

// The Adler-32 sums (s2 << 16 | s1) carried over size more bytes, a byte at
// a time.
std::uint32_t adler32_bytes(std::uint32_t adler, std::uint8_t const* data, std::size_t size)
{
    std::uint32_t s1 = adler & 0xFFFF;
    std::uint32_t s2 = adler >> 16;
    while (size > 0) {
        std::size_t const n = std::min(size, adler_run);
        for (std::size_t i = 0; i < n; ++i) {
            s1 += data[i];
            s2 += s1;
        }
        s1 %= adler_base;
        s2 %= adler_base;
        data += n;
        size -= n;
    }
    return s2 << 16 | s1;
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] inline std::uint32_t lane_total(__m256i v)
{
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return std::uint32_t(_mm_cvtsi128_si32(x));
}

// The same 32 bytes at a time, for processors with AVX2: each block adds its
// bytes to s1, and to s2 their sum weighted 32 down to 1 plus 32 times s1 as
// it was before the block.
[[gnu::target("avx2")]] std::uint32_t adler32_avx2(std::uint32_t adler, std::uint8_t const* data, std::size_t size)
{
    std::uint32_t s1 = adler & 0xFFFF;
    std::uint32_t s2 = adler >> 16;
    __m256i const zero = _mm256_setzero_si256();
    __m256i const ones = _mm256_set1_epi16(1);
    __m256i const weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12,
        11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    while (size >= 32) {
        std::size_t const blocks = std::min(size, adler_run) / 32;
        __m256i sum1 = _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(s1)));
        __m256i sum2 = _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(s2)));
        __m256i earlier = zero;  // s1 before each block, summed
        for (std::size_t i = 0; i < blocks; ++i, data += 32) {
            __m256i const bytes = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(data));
            earlier = _mm256_add_epi32(earlier, sum1);
            sum1 = _mm256_add_epi32(sum1, _mm256_sad_epu8(bytes, zero));
            sum2 = _mm256_add_epi32(sum2, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
        }
        sum2 = _mm256_add_epi32(sum2, _mm256_slli_epi32(earlier, 5));
        s1 = lane_total(sum1) % adler_base;
        s2 = lane_total(sum2) % adler_base;
        size -= blocks * 32;
    }
    return adler32_bytes(s2 << 16 | s1, data, size);
}
#endif

} // namespace

std::uint32_t adler32_update(std::uint32_t adler, std::span<std::uint8_t const> data)
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2"))
        return adler32_avx2(adler, data.data(), data.size());
#endif
    return adler32_bytes(adler, data.data(), data.size());
}

} // namespace imaging::detail
