// The built-in picture inside TFORM1: a plain 8-bit RGB PNG of 184 x 181 with
// exactly the chunks IHDR, tEXt(Software), IDAT, IEND.

#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(BuiltinPicture, HasExactlyTheStatedChunks)
{
    auto const chunks = png_chunks(read_source_file("resources/builtin.png"));
    ASSERT_EQ(chunk_types(chunks), (std::vector<std::string> { "IHDR", "tEXt", "IDAT", "IEND" }));

    auto const& ihdr = chunks[0].data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(big_endian32(ihdr, 0), 184u);
    EXPECT_EQ(big_endian32(ihdr, 4), 181u);
    EXPECT_EQ(ihdr[8], 8) << "bit depth";
    EXPECT_EQ(ihdr[9], 2) << "colour type RGB";
    EXPECT_EQ(ihdr[10], 0) << "compression method";
    EXPECT_EQ(ihdr[11], 0) << "filter method";
    EXPECT_EQ(ihdr[12], 0) << "interlace method";

    auto const& text = chunks[1].data;
    std::string const keyword(text.begin(), std::find(text.begin(), text.end(), 0));
    EXPECT_EQ(keyword, "Software");
    EXPECT_GT(text.size(), keyword.size() + 1) << "the tEXt chunk names its software";
    EXPECT_TRUE(chunks[3].data.empty());
}

} // namespace
