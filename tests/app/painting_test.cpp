// The main window's paint: button face everywhere, each picture at its
// natural size from its area's top-left corner, clipped to the area, copied
// or blended by its alpha.
#include "shell_fixture.h"

#include "imaging/png_decoder.h"
#include "tests/support/files.h"

#include <fstream>
#include <iterator>

namespace {

// The system's button face (Wine's differs from Windows'), as the program
// paints it on every back end.
std::uint32_t const button_face = platform::button_face_color();

// Source-over of colour c at alpha a on the button face, with the colour
// premultiplied first (integer part) and the destination term rounded.
std::uint32_t blended(Rgba c)
{
    std::uint32_t a = c[3];
    std::uint32_t result = 0;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t premultiplied = c[i] * a / 255;
        std::uint32_t behind = (((button_face >> (16 - 8 * i)) & 0xFF) * (255 - a) + 127) / 255;
        result = result << 8 | (premultiplied + behind);
    }
    return result;
}

class PaintingTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        show_main_window();
    }
};

} // namespace

TEST_F(PaintingTest, BuiltInPictureAndButtonFace)
{
    imaging::Picture built_in = imaging::decode_png(test_support::read_file(LOGOVIEW_SOURCE_DIR "/resources/builtin.png"));
    ASSERT_EQ(built_in.width, 184u);
    ASSERT_EQ(built_in.height, 181u);

    for (std::uint32_t y = 0; y < built_in.height; ++y) {
        for (std::uint32_t x = 0; x < built_in.width; ++x) {
            std::uint32_t expected = rgb({ built_in.channel8(x, y, 0), built_in.channel8(x, y, 1), built_in.channel8(x, y, 2), 255 });
            ASSERT_EQ(pixel(16 + int(x), 224 + int(y)), expected) << x << "," << y;
        }
    }
    // The strips of the lower area that the picture leaves, the empty upper
    // area, and the margins.
    for (int y = 224; y < 410; ++y) {
        for (int x = 200; x < 210; ++x)
            ASSERT_EQ(pixel(x, y), button_face) << x << "," << y;
    }
    for (int y = 405; y < 410; ++y) {
        for (int x = 16; x < 210; ++x)
            ASSERT_EQ(pixel(x, y), button_face) << x << "," << y;
    }
    for (int y = 0; y < 424; ++y) {
        for (int x = 0; x < 248; ++x) {
            bool in_picture = x >= 16 && x < 200 && y >= 224 && y < 405;
            if (!in_picture) {
                ASSERT_EQ(pixel(x, y), button_face) << x << "," << y;
            }
        }
    }
}

TEST_F(PaintingTest, PictureWithoutAlphaIsCopied)
{
    auto colour = [](std::uint32_t x, std::uint32_t y) { return Rgba { std::uint8_t(x * 9), std::uint8_t(y * 7), 0x5A, 255 }; };
    show_logo(rgb_png(20, 10, colour));
    for (std::uint32_t y = 0; y < 10; ++y) {
        for (std::uint32_t x = 0; x < 20; ++x)
            ASSERT_EQ(pixel(16 + int(x), 16 + int(y)), rgb(colour(x, y)));
    }
}

TEST_F(PaintingTest, SoftAlphaIsPremultipliedAndBlendedOverTheButtonFace)
{
    // Every alpha value once, with colours that make the integer parts show.
    auto colour = [](std::uint32_t x, std::uint32_t y) {
        std::uint8_t a = std::uint8_t(y * 16 + x);
        return Rgba { 255, std::uint8_t(200 - a / 2), std::uint8_t(a * 3), a };
    };
    show_logo(rgba_png(16, 16, colour));
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x)
            ASSERT_EQ(pixel(16 + int(x), 16 + int(y)), blended(colour(x, y))) << "alpha " << int(colour(x, y)[3]);
    }
}

TEST_F(PaintingTest, OnlyClearAndOpaquePixelsAreBlendedToo)
{
    auto colour = [](std::uint32_t x, std::uint32_t) { return x % 2 ? Rgba { 10, 20, 30, 255 } : Rgba { 200, 100, 50, 0 }; };
    show_logo(rgba_png(4, 2, colour));
    EXPECT_EQ(pixel(16, 16), button_face);
    EXPECT_EQ(pixel(17, 16), 0x0A141Eu);
    EXPECT_EQ(pixel(18, 17), button_face);
}

TEST_F(PaintingTest, AllClearOrAllOpaqueAlphaIsCopiedWithItsStoredColours)
{
    for (std::uint8_t alpha : { 0, 255 }) {
        auto colour = [alpha](std::uint32_t x, std::uint32_t y) { return Rgba { std::uint8_t(x), std::uint8_t(y), 0x77, alpha }; };
        show_logo(rgba_png(8, 8, colour));
        for (std::uint32_t y = 0; y < 8; ++y) {
            for (std::uint32_t x = 0; x < 8; ++x)
                ASSERT_EQ(pixel(16 + int(x), 16 + int(y)), rgb(colour(x, y))) << "alpha " << int(alpha);
        }
    }
}

TEST_F(PaintingTest, LargePictureIsClippedToItsArea)
{
    auto colour = [](std::uint32_t x, std::uint32_t y) { return Rgba { std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y), 255 }; };
    show_logo(rgb_png(300, 300, colour));
    EXPECT_EQ(pixel(16, 16), rgb(colour(0, 0)));
    EXPECT_EQ(pixel(209, 207), rgb(colour(193, 191)));
    for (int y = 16; y < 208; ++y)
        ASSERT_EQ(pixel(210, y), button_face) << y;
    for (int x = 16; x < 210; ++x)
        ASSERT_EQ(pixel(x, 208), button_face) << x;
}

// Only the part inside the area goes to the window system, but whether the
// picture is blended is decided on all of its pixels.
TEST_F(PaintingTest, AlphaOutsideTheAreaStillDecidesTheBlending)
{
    struct Case {
        char const* what;
        std::uint8_t alpha_outside;
        bool blended;
    };
    Case const cases[] = {
        { "clear inside, opaque beyond the area: blended", 255, true },
        { "clear everywhere: copied", 0, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto colour = [&](std::uint32_t x, std::uint32_t y) {
            bool const inside = x < 194 && y < 192;
            return Rgba { 0x12, std::uint8_t(x), std::uint8_t(y), inside ? std::uint8_t(0) : c.alpha_outside };
        };
        show_logo(rgba_png(250, 200, colour));
        EXPECT_EQ(pixel(16, 16), c.blended ? button_face : rgb(colour(0, 0)));
        EXPECT_EQ(pixel(209, 207), c.blended ? button_face : rgb(colour(193, 191)));
    }
}

TEST_F(PaintingTest, SmallPictureLeavesTheRestOfItsAreaToTheButtonFace)
{
    auto colour = [](std::uint32_t, std::uint32_t) { return Rgba { 1, 2, 3, 255 }; };
    show_logo(rgb_png(100, 50, colour));
    EXPECT_EQ(pixel(16, 16), 0x010203u);
    EXPECT_EQ(pixel(115, 65), 0x010203u);
    EXPECT_EQ(pixel(116, 16), button_face);
    EXPECT_EQ(pixel(16, 66), button_face);
    EXPECT_EQ(pixel(209, 207), button_face);
}

TEST_F(PaintingTest, EmptyPictureDrawsNothing)
{
    show_logo({});
    ASSERT_NE(Form1->Image1->Picture().graphic(), nullptr);
    EXPECT_EQ(pixel(16, 16), button_face);
}

TEST_F(PaintingTest, ResizingLeavesTheAreasInPlace)
{
    std::uint32_t const corner = pixel(16, 224);
    std::uint32_t const last = pixel(199, 404);
    std::uint32_t const inside = pixel(119, 299);

    platform::headless::resize(window(), 120, 300);
    platform::backend().process_messages();
    EXPECT_EQ(pixel(16, 224), corner);
    EXPECT_EQ(pixel(119, 299), inside);
    EXPECT_EQ(pixel(0, 0), button_face);

    platform::headless::resize(window(), 800, 600);
    platform::backend().process_messages();
    EXPECT_EQ(pixel(16, 224), corner);
    EXPECT_EQ(pixel(199, 404), last);
    EXPECT_EQ(pixel(200, 404), button_face);
    EXPECT_EQ(pixel(799, 599), button_face);
    EXPECT_EQ(pixel(16, 16), button_face);
}

TEST_F(PaintingTest, ChangingThePictureRepaints)
{
    int before = platform::headless::info(window()).paint_count;
    show_logo(rgb_png(2, 2, [](std::uint32_t, std::uint32_t) { return Rgba { 9, 9, 9, 255 }; }));
    EXPECT_EQ(platform::headless::info(window()).paint_count, before + 1);
    EXPECT_EQ(pixel(17, 17), 0x090909u);
    // The pictures are drawn from their own rows: the new one shows, never
    // what is left of the old.
    show_logo(rgb_png(2, 2, [](std::uint32_t, std::uint32_t) { return Rgba { 7, 8, 9, 255 }; }));
    EXPECT_EQ(platform::headless::info(window()).paint_count, before + 2);
    EXPECT_EQ(pixel(17, 17), 0x070809u);
}
