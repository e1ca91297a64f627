// Pixel arithmetic shared by the user interface and the back ends: 32-bit
// 0xAARRGGBB pixels, made from stored bytes, premultiplied and blended.
// Header-only, so that any part may use it without depending on another.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace pixels {

constexpr std::uint32_t channel(std::uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

constexpr std::uint32_t argb(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return alpha << 24 | red << 16 | green << 8 | blue;
}

// x * y / 255 for 8-bit x and y, rounded to the nearest, as the X server's
// compositing computes it.
constexpr std::uint32_t multiply_255(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t const t = x * y + 0x80;
    return ((t >> 8) + t) >> 8;
}

// Each colour channel multiplied by the pixel's alpha and divided by 255,
// integer part kept: the rule for drawing a picture with alpha.
constexpr std::uint32_t premultiply(std::uint32_t pixel)
{
    std::uint32_t const alpha = pixel >> 24;
    // Nearly all pixels of most pictures with alpha are opaque or clear.
    if (alpha == 255)
        return pixel;
    if (alpha == 0)
        return 0;
    std::uint32_t result = alpha << 24;
    for (int shift : { 16, 8, 0 })
        result |= (channel(pixel, shift) * alpha / 255) << shift;
    return result;
}

// The same for many pixels, four at a time and without a branch: c * a / 255
// is (x + 1 + (x >> 8)) >> 8 for x = c * a, exact for every 8-bit c and a.
// Red and blue go together, one in each 16-bit half of a word, since neither
// product carries into the other half.
inline void premultiply(std::span<std::uint32_t> argb_pixels)
{
    using FourPixels = std::uint32_t __attribute__((vector_size(16)));
    auto const divide_255 = [](FourPixels x) { return (x + 0x00010001u + (x >> 8 & 0x00FF00FFu)) >> 8 & 0x00FF00FFu; };
    std::uint32_t* pixel = argb_pixels.data();
    std::size_t x = 0;
    for (; x + 4 <= argb_pixels.size(); x += 4, pixel += 4) {
        FourPixels words;
        std::memcpy(&words, pixel, sizeof words);
        FourPixels const alpha = words >> 24;
        words = alpha << 24 | divide_255((words & 0x00FF00FFu) * alpha) | divide_255((words >> 8 & 0xFFu) * alpha) << 8;
        std::memcpy(pixel, &words, sizeof words);
    }
    for (; x < argb_pixels.size(); ++x, ++pixel)
        *pixel = premultiply(*pixel);
}

// Source-over of a premultiplied source on an opaque destination: the
// colour 0xRRGGBB that shows.
constexpr std::uint32_t blend_over(std::uint32_t source, std::uint32_t destination)
{
    std::uint32_t const inverse_alpha = 255 - channel(source, 24);
    std::uint32_t result = 0;
    for (int shift : { 16, 8, 0 }) {
        std::uint32_t const value = channel(source, shift) + multiply_255(channel(destination, shift), inverse_alpha);
        result |= (value < 255 ? value : 255) << shift;
    }
    return result;
}

// A row of count pixels copied with alpha_bits in place of their alpha, four
// at a time.
inline void copy_opaque(std::uint32_t const* source, std::uint32_t* destination, std::size_t count, std::uint32_t alpha_bits)
{
    using FourPixels = std::uint32_t __attribute__((vector_size(16)));
    std::size_t x = 0;
    for (; x + 4 <= count; x += 4) {
        FourPixels words;
        std::memcpy(&words, source + x, sizeof words);
        words = (words & 0xFFFFFFu) | alpha_bits;
        std::memcpy(destination + x, &words, sizeof words);
    }
    for (; x < count; ++x)
        destination[x] = (source[x] & 0xFFFFFF) | alpha_bits;
}

// blend_over for a row of count pixels: each destination pixel becomes the
// colour that shows, with alpha_bits in its top byte. Four pixels at a time,
// red and blue together in the 16-bit halves of a word (no sum there passes
// 16 bits), and the same rounding as one at a time.
inline void blend_over(std::uint32_t const* source, std::uint32_t* destination, std::size_t count, std::uint32_t alpha_bits)
{
    using FourPixels = std::uint32_t __attribute__((vector_size(16)));
    // x * y / 255 rounded, for two 8-bit x in the halves and 8-bit y.
    auto const multiply = [](FourPixels x, FourPixels y) {
        FourPixels const t = x * y + 0x00800080u;
        return ((t >> 8 & 0x00FF00FFu) + t) >> 8 & 0x00FF00FFu;
    };
    // Sums past 255 saturate.
    auto const saturate = [](FourPixels v) { return (v | (v >> 8 & 0x00010001u) * 0xFFu) & 0x00FF00FFu; };
    std::size_t x = 0;
    for (; x + 4 <= count; x += 4) {
        FourPixels s;
        FourPixels d;
        std::memcpy(&s, source + x, sizeof s);
        std::memcpy(&d, destination + x, sizeof d);
        FourPixels const inverse_alpha = 255 - (s >> 24);
        FourPixels const red_blue = saturate((s & 0x00FF00FFu) + multiply(d & 0x00FF00FFu, inverse_alpha));
        FourPixels const green = saturate((s >> 8 & 0xFFu) + multiply(d >> 8 & 0xFFu, inverse_alpha));
        d = red_blue | green << 8 | alpha_bits;
        std::memcpy(destination + x, &d, sizeof d);
    }
    for (; x < count; ++x)
        destination[x] = blend_over(source[x], destination[x]) | alpha_bits;
}

namespace detail {

// count pixels stored as bytes red, green, blue, alpha, each written as
// finish(0xAARRGGBB); finish takes one pixel or four.
template<typename Finish>
inline void from_rgba8(std::uint8_t const* in, std::size_t count, std::uint32_t* out, Finish finish)
{
    std::size_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels at a time, in whatever vector registers the processor
        // has. Read as little-endian words the bytes are 0xAABBGGRR: red
        // and blue change places.
        using FourPixels = std::uint32_t __attribute__((vector_size(16)));
        for (; x + 4 <= count; x += 4, in += 16, out += 4) {
            FourPixels words;
            std::memcpy(&words, in, sizeof words);
            words = finish((words & 0xFF00FF00u) | (words & 0xFFu) << 16 | (words >> 16 & 0xFFu));
            std::memcpy(out, &words, sizeof words);
        }
    }
    for (; x < count; ++x, in += 4)
        *out++ = finish(argb(in[3], in[0], in[1], in[2]));
}

} // namespace detail

// count pixels stored as bytes red, green, blue, alpha, as 0xAARRGGBB.
inline void argb_from_rgba8(std::uint8_t const* in, std::size_t count, std::uint32_t* out)
{
    detail::from_rgba8(in, count, out, [](auto words) { return words; });
}

// copy_opaque for count pixels stored as bytes red, green, blue, alpha.
inline void copy_opaque_rgba8(std::uint8_t const* in, std::uint32_t* destination, std::size_t count, std::uint32_t alpha_bits)
{
    detail::from_rgba8(in, count, destination, [alpha_bits](auto words) { return (words & 0xFFFFFFu) | alpha_bits; });
}

} // namespace pixels
