// The built-in picture inside TFORM1: a plain 8-bit RGB PNG of 184 x 181 with
// exactly the chunks IHDR, tEXt(Software), IDAT, IEND, showing a green disc on
// a blue one on white with white lettering.

#include "imaging/png_decoder.h"
#include "imaging/bytes.h"
#include "tests/support/files.h"
#include "tests/support/png_chunks.h"

#include <gtest/gtest.h>

namespace {

// Checks the built-in PNG twice, first as raw chunks and header bytes, then as decoded pixels. For
// the pixels, rgb_at packs a colour into one number and Ellipse tells whether a point lies clearly
// within or clearly beyond a disc. The pixel loop joins the two and demands exact colours only
// where the blended edges cannot reach.
TEST(BuiltinPicture, HasExactlyTheStatedChunks)
{
    auto const chunks = test_support::png_chunks(test_support::read_file(LOGOVIEW_SOURCE_DIR "/resources/builtin.png"));
    // This has to stop the test on failure, since the chunks are indexed by position below.
    ASSERT_EQ(test_support::chunk_types(chunks), (std::vector<std::string> { "IHDR", "tEXt", "IDAT", "IEND" }));

    auto const& ihdr = chunks[0].data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(bytes::read_u32_be(&ihdr[0]), 184u);
    EXPECT_EQ(bytes::read_u32_be(&ihdr[4]), 181u);
    EXPECT_EQ(ihdr[8], 8) << "bit depth";
    EXPECT_EQ(ihdr[9], 2) << "colour type RGB";
    EXPECT_EQ(ihdr[10], 0) << "compression method";
    EXPECT_EQ(ihdr[11], 0) << "filter method";
    EXPECT_EQ(ihdr[12], 0) << "interlace method";

    auto const& text = chunks[1].data;
    // The keyword runs up to the first zero byte. If there is none it takes in the whole chunk,
    // and the size check below then fails. With "Software" and its zero taking 9 bytes, the chunk
    // needs at least 10.
    std::string const keyword(text.begin(), std::find(text.begin(), text.end(), 0));
    EXPECT_EQ(keyword, "Software");
    EXPECT_GT(text.size(), keyword.size() + 1) << "the tEXt chunk names its software";
    EXPECT_TRUE(chunks[3].data.empty());
}

std::uint32_t rgb_at(imaging::Picture const& picture, std::uint32_t x, std::uint32_t y)
{
    return std::uint32_t(picture.channel8(x, y, 0)) << 16 | std::uint32_t(picture.channel8(x, y, 1)) << 8
        | picture.channel8(x, y, 2);
}

// An ellipse spanning inclusive pixel bounds, and whether a pixel lies wholly
// inside or wholly outside it, a pixel and a half away from the anti-aliased
// edge.
struct Ellipse {
    int left, top, right, bottom;

    // Gives the squared distance from the centre, scaled so that 1 is the edge of the ellipse
    // after both half axes have grown by the given amount. The bounds are inclusive, hence the +
    // 1, and a pixel is measured at its middle, hence the + 0.5. Bounds 8 to 175 give a half axis
    // of 84 around 92, so pixel 8 lies at (8.5 - 92) / 84, just within the edge.
    double distance(int x, int y, double grow) const
    {
        double const rx = (right + 1 - left) / 2.0 + grow, ry = (bottom + 1 - top) / 2.0 + grow;
        double const dx = (x + 0.5 - (left + right + 1) / 2.0) / rx, dy = (y + 0.5 - (top + bottom + 1) / 2.0) / ry;
        return dx * dx + dy * dy;
    }
    bool inside(int x, int y) const { return distance(x, y, -1.5) <= 1; }
    // Not the opposite of inside: in a band about three pixels wide around the edge both are
    // false, and such pixels go unchecked.
    bool outside(int x, int y) const { return distance(x, y, 1.5) >= 1; }
};

TEST(BuiltinPicture, DecodesToTheDiscsAndLettering)
{
    auto const png = test_support::read_file(LOGOVIEW_SOURCE_DIR "/resources/builtin.png");
    imaging::Picture const picture = imaging::decode_png(png);
    ASSERT_EQ(picture.width, 184u);
    ASSERT_EQ(picture.height, 181u);
    EXPECT_FALSE(picture.has_alpha);
    EXPECT_FALSE(picture.sixteen_bit);

    // The disc centres and the rims.
    EXPECT_EQ(rgb_at(picture, 87, 40), 0x33CC33u) << "green disc";
    EXPECT_EQ(rgb_at(picture, 87, 140), 0x33CC33u) << "green disc";
    EXPECT_EQ(rgb_at(picture, 170, 90), 0x0099FFu) << "blue rim at the right";
    EXPECT_EQ(rgb_at(picture, 9, 90), 0x0099FFu) << "blue rim at the left";
    EXPECT_EQ(rgb_at(picture, 92, 12), 0x0099FFu) << "blue rim at the top";
    EXPECT_EQ(rgb_at(picture, 92, 166), 0x0099FFu) << "blue rim at the bottom";

    Ellipse const blue { 8, 10, 175, 169 };
    // The green disc sits off centre, leaving a blue rim of 12 pixels at the right but only 2 at
    // the left. In the middle rows the left rim lies wholly within the tolerance bands, so there
    // only the single point at 9,90 above tests it.
    Ellipse const green { 10, 17, 163, 162 };
    int lettering = 0;
    for (int y = 0; y < 181; ++y) {
        for (int x = 0; x < 184; ++x) {
            std::uint32_t const rgb = rgb_at(picture, x, y);
            bool const in_text_box = x >= 42 && x <= 141 && y >= 71 && y <= 108;
            // The plain bounds are needed besides outside(), whose margin would let pixels next to
            // the disc slip through. At 7,90 the scaled distance is about 0.98, so outside() is
            // false although the pixel lies left of the disc.
            if (x < 8 || x > 175 || y < 10 || y > 169 || blue.outside(x, y)) {
                // Stops at the first wrong pixel, as a shifted picture could otherwise report
                // thousands of the 33304.
                ASSERT_EQ(rgb, 0xFFFFFFu) << "background at " << x << "," << y;
            } else if (in_text_box) {
                // Letter edges blend into the disc, so pixels in the box are only counted when
                // pure white and not held to one colour. This branch must come before the green
                // one, which would reject the lettering.
                lettering += rgb == 0xFFFFFF;
            } else if (green.inside(x, y)) {
                ASSERT_EQ(rgb, 0x33CC33u) << "green disc at " << x << "," << y;
            } else if (blue.inside(x, y) && green.outside(x, y)) {
                ASSERT_EQ(rgb, 0x0099FFu) << "blue rim at " << x << "," << y;
            }
        }
    }
    // The box holds 100 x 38 = 3800 pixels, so this is a floor that shows lettering is there, not
    // a check of its shape.
    EXPECT_GT(lettering, 300) << "white lettering inside its box";
}

} // namespace
