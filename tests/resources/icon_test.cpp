// The icon group MAINICON and its six icon images, laid out as a resource
// compiler splits an .ico file.

#include "imaging/bytes.h"
#include "platform/platform.h"
#include "tests/support/png_chunks.h"

#include <gtest/gtest.h>

namespace {

using platform::ResourceType;

// Follows the icon group to the images it lists and checks that both agree. The two helpers read
// little-endian fields, while the PNG header is big-endian and goes through bytes::read_u32_be.
// Entry i of s_images describes the icon resource numbered i + 1, a link the tests rely on
// throughout. Spans are indexed without a bounds check, so the group and bitmap tests assert the
// size before they read fields.
unsigned little16(std::span<std::uint8_t const> bytes, std::size_t at) { return bytes[at] | bytes[at + 1] << 8; }
// The half at the higher offset is the upper one: bytes 28 08 01 00 in hexadecimal give 0x0828 +
// 0x10000 = 67624.
std::uint32_t little32(std::span<std::uint8_t const> bytes, std::size_t at)
{
    return little16(bytes, at) | std::uint32_t(little16(bytes, at + 2)) << 16;
}

struct Expected {
    // Width and height in pixels, as the images are square.
    int size;
    std::uint32_t bitmap_bytes;  // 0 for the PNG image
};
// A bitmap's bytes are a 40-byte header, 4 bytes a pixel and a one-bit mask. For 16 pixels that is
// 40 + 1024 + 64 = 1128.
constexpr Expected s_images[] = { { 256, 0 }, { 128, 67624 }, { 64, 16936 }, { 48, 9640 }, { 32, 4264 }, { 16, 1128 } };

TEST(Icon, GroupListsSixImagesInOrder)
{
    auto group = platform::find_resource(ResourceType::GroupIcon, "MAINICON");
    ASSERT_TRUE(group);
    // A 6-byte header and six entries of 14 bytes: 6 + 84 = 90.
    ASSERT_EQ(group->size(), 90u);
    EXPECT_EQ(little16(*group, 0), 0u) << "reserved";
    EXPECT_EQ(little16(*group, 2), 1u) << "type icon";
    EXPECT_EQ(little16(*group, 4), 6u) << "count";
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        auto const entry = group->subspan(6 + 14 * i, 14);
        int const size = s_images[i].size;
        // The field is a single byte and cannot hold 256, so 0 stands for that size.
        EXPECT_EQ(entry[0], size == 256 ? 0 : size) << "width";
        EXPECT_EQ(entry[1], size == 256 ? 0 : size) << "height";
        EXPECT_EQ(entry[2], 0) << "colour count";
        EXPECT_EQ(entry[3], 0) << "reserved";
        EXPECT_EQ(little16(entry, 4), 1u) << "planes";
        EXPECT_EQ(little16(entry, 6), 32u) << "bits per pixel";
        EXPECT_EQ(little16(entry, 12), unsigned(i + 1)) << "icon resource id";
        auto image = platform::find_resource(ResourceType::Icon, i + 1);
        ASSERT_TRUE(image);
        // The group repeats each image's length, so replacing an image means updating its entry
        // too.
        EXPECT_EQ(little32(entry, 8), image->size()) << "byte count";
        // The PNG's length depends on its compression and is checked only against the group entry.
        if (s_images[i].bitmap_bytes) {
            EXPECT_EQ(image->size(), s_images[i].bitmap_bytes);
        }
    }
    EXPECT_FALSE(platform::find_resource(ResourceType::Icon, 7));
}

TEST(Icon, LargestImageIsAnRgbaPng)
{
    auto image = platform::find_resource(ResourceType::Icon, 1);
    ASSERT_TRUE(image);
    auto const chunks = test_support::png_chunks(*image);
    ASSERT_EQ(test_support::chunk_types(chunks), (std::vector<std::string> { "IHDR", "IDAT", "IEND" }));
    auto const& ihdr = chunks[0].data;
    EXPECT_EQ(bytes::read_u32_be(&ihdr[0]), 256u);
    EXPECT_EQ(bytes::read_u32_be(&ihdr[4]), 256u);
    EXPECT_EQ(ihdr[8], 8) << "bit depth";
    EXPECT_EQ(ihdr[9], 6) << "colour type RGBA";
    EXPECT_EQ(ihdr[12], 0) << "not interlaced";
}

TEST(Icon, SmallerImagesAre32BitBitmapsWithMask)
{
    for (int i = 1; i < 6; ++i) {
        int const size = s_images[i].size;
        SCOPED_TRACE(std::to_string(size) + " pixels");
        auto image = platform::find_resource(ResourceType::Icon, i + 1);
        ASSERT_TRUE(image);
        // Mask rows hold one bit a pixel and are padded to a multiple of 4 bytes. For 48 pixels,
        // 79 / 32 = 2 in whole numbers, so a row takes 8 bytes where 6 would hold the bits.
        std::size_t const mask_row = (size + 31) / 32 * 4;
        // The lambdas below compute offsets from this layout, so a wrong size must end the test
        // first. For 48 pixels: 40 + 9216 + 384 = 9640.
        ASSERT_EQ(image->size(), 40 + 4u * size * size + size * mask_row);
        EXPECT_EQ(little32(*image, 0), 40u) << "header size";
        EXPECT_EQ(little32(*image, 4), std::uint32_t(size)) << "width";
        EXPECT_EQ(little32(*image, 8), std::uint32_t(2 * size)) << "height, doubled for the mask";
        EXPECT_EQ(little16(*image, 12), 1u) << "planes";
        EXPECT_EQ(little16(*image, 14), 32u) << "bits per pixel";
        EXPECT_EQ(little32(*image, 16), 0u) << "no compression";

        // BGRA rows bottom first: the corners are fully transparent and
        // masked, the middle of the disc is opaque and not.
        auto alpha = [&](int x, int y) { return (*image)[40 + 4 * ((size - 1 - y) * size + x) + 3]; };
        // The mask follows the colour rows and is stored bottom row first as well. Within a byte
        // the highest bit is the leftmost pixel, so x = 10 is bit 5 of byte 1.
        auto masked = [&](int x, int y) {
            auto const row = image->subspan(40 + 4u * size * size + (size - 1 - y) * mask_row, mask_row);
            return (row[x / 8] >> (7 - x % 8)) & 1;
        };
        for (auto [x, y] : { std::pair { 0, 0 }, { size - 1, 0 }, { 0, size - 1 }, { size - 1, size - 1 } }) {
            EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
            EXPECT_EQ(masked(x, y), 1) << x << "," << y;
        }
        EXPECT_EQ(alpha(size / 2, size / 2), 255);
        EXPECT_EQ(masked(size / 2, size / 2), 0);
    }
}

} // namespace
