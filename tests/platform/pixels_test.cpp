// Pixel arithmetic: the X server's rounded product, the truncating
// premultiplication of pictures, source-over, and ARGB from stored bytes.
#include "platform/pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(Pixels, MultiplyBy255RoundsToTheNearest)
{
    for (std::uint32_t x = 0; x <= 255; ++x) {
        for (std::uint32_t y = 0; y <= 255; ++y)
            ASSERT_EQ(pixels::multiply_255(x, y), std::uint32_t(std::lround(x * y / 255.0))) << x << " * " << y;
    }
}

TEST(Pixels, PremultiplyKeepsTheIntegerPart)
{
    struct Case {
        std::uint32_t pixel;
        std::uint32_t premultiplied;
    };
    Case const cases[] = {
        { 0xFF123456, 0xFF123456 },  // opaque: unchanged
        { 0x00FFFFFF, 0x00000000 },  // clear: all zero
        { 0x80FF4001, 0x80802000 },  // 255*128/255 = 128, 64*128/255 = 32.1, 1*128/255 = 0.5
        { 0x01FFFFFF, 0x01010101 },
        { 0xFEFF0203, 0xFEFE0102 },  // 2*254/255 = 1.99, not rounded up
    };
    for (auto const& c : cases)
        EXPECT_EQ(pixels::premultiply(c.pixel), c.premultiplied) << std::hex << c.pixel;
}

TEST(Pixels, PremultiplyingManyPixelsAgreesWithOneAtATime)
{
    // Every alpha with every channel value, in each channel; an odd count,
    // so that the last pixels take the single-pixel path.
    std::vector<std::uint32_t> argb;
    for (std::uint32_t alpha = 0; alpha <= 255; ++alpha) {
        for (std::uint32_t value = 0; value <= 255; ++value)
            argb.push_back(pixels::argb(alpha, value, 255 - value, value ^ 0x5A));
    }
    argb.push_back(0x7F804020);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t pixel : argb)
        expected.push_back(pixels::premultiply(pixel));
    pixels::premultiply(argb);
    EXPECT_EQ(argb, expected);
}

TEST(Pixels, BlendOverAddsTheRoundedDestinationTerm)
{
    // A half-transparent premultiplied source over an opaque destination:
    // 0x40 + 0xF0 * 127 / 255 (119.53, rounded to 120) per channel.
    EXPECT_EQ(pixels::blend_over(0x80404040, 0xFFF0F0F0), 0xB8B8B8u);
    // Opaque source: the source; clear source: the destination.
    EXPECT_EQ(pixels::blend_over(0xFF123456, 0xFFF0F0F0), 0x123456u);
    EXPECT_EQ(pixels::blend_over(0x00000000, 0xFFABCDEF), 0xABCDEFu);
    // Sums beyond 255 (a source that is not truly premultiplied) saturate.
    EXPECT_EQ(pixels::blend_over(0x80FFFFFF, 0xFFFFFFFF), 0xFFFFFFu);
}

TEST(Pixels, BlendingARowAgreesWithOnePixelAtATime)
{
    // Every source alpha with a spread of colours, over destinations that
    // vary as much; saturating sums among them (not truly premultiplied).
    std::vector<std::uint32_t> source;
    std::vector<std::uint32_t> destination;
    for (std::uint32_t alpha = 0; alpha <= 255; ++alpha) {
        for (std::uint32_t value = 0; value <= 255; value += 15) {
            source.push_back(pixels::argb(alpha, value, 255 - value, value * 7 & 0xFF));
            destination.push_back(pixels::argb(value, value ^ 0xA5, value * 3 & 0xFF, 255 - value));
        }
    }
    source.push_back(0x80FFFFFF);
    destination.push_back(0xFFFFFFFF);
    std::vector<std::uint32_t> expected;
    for (std::size_t i = 0; i < source.size(); ++i)
        expected.push_back(pixels::blend_over(source[i], destination[i]) | 0xFF000000);
    pixels::blend_over(source.data(), destination.data(), source.size(), 0xFF000000);
    EXPECT_EQ(destination, expected);
}

TEST(Pixels, RgbaBytesConvertedAndDrawnForEveryRowLength)
{
    // Lengths around the four-pixel steps, each pixel distinct.
    for (std::size_t count = 0; count <= 9; ++count) {
        std::vector<std::uint8_t> rgba;
        std::vector<std::uint32_t> expected;
        for (std::size_t i = 0; i < count; ++i) {
            auto const v = std::uint8_t(16 * i);
            rgba.insert(rgba.end(), { std::uint8_t(v + 1), std::uint8_t(v + 2), std::uint8_t(v + 3), std::uint8_t(v + 4) });
            expected.push_back(pixels::argb(v + 4u, v + 1u, v + 2u, v + 3u));
        }
        std::vector<std::uint32_t> argb(count);
        pixels::argb_from_rgba8(rgba.data(), count, argb.data());
        EXPECT_EQ(argb, expected) << count << " pixels";
        // Drawn opaquely: the alpha byte gives way to the target's.
        for (std::uint32_t const alpha_bits : { 0u, 0xFF000000u }) {
            std::vector<std::uint32_t> drawn(count);
            pixels::copy_opaque_rgba8(rgba.data(), drawn.data(), count, alpha_bits);
            for (std::size_t i = 0; i < count; ++i)
                EXPECT_EQ(drawn[i], (expected[i] & 0xFFFFFF) | alpha_bits) << count << " pixels, pixel " << i;
        }
    }
}
