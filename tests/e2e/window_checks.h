// What the main window must show, shared by the end-to-end tests of every
// build (X11, and Windows under Wine): its layout, the built-in picture, the
// logos with the pixels they give, and the pixel-by-pixel comparison.
#pragma once

#include <gtest/gtest.h>

#include "imaging/png_decoder.h"
#include "platform/platform.h"
#include "tests/e2e/screen.h"
#include "tests/support/files.h"
#include "tests/support/png_builder.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace window_checks {

using png_builder::Bytes;
using png_builder::Rgba;

// The client area and the two picture areas in client coordinates.
constexpr int client_width = 248;
constexpr int client_height = 424;
constexpr int upper_left = 16;
constexpr int upper_top = 16;
constexpr int upper_width = 194;
constexpr int upper_height = 192;
constexpr int lower_left = 16;
constexpr int lower_top = 224;

// The colour the Linux program paints its windows with (the Windows
// program takes the system's).
constexpr std::uint32_t linux_button_face = 0xF0F0F0;

// The stored outer top-left corner, wholly off the screen.
constexpr int stored_left = -1447;
constexpr int stored_top = 192;

inline std::string const open_error = "Unable to open file \"img/logo.png\"";

inline imaging::Picture built_in_picture()
{
    return imaging::decode_png(test_support::read_file(LOGOVIEW_SOURCE_DIR "/resources/builtin.png"));
}

inline std::uint32_t rgb_at(imaging::Picture const& picture, std::uint32_t x, std::uint32_t y)
{
    return std::uint32_t(picture.channel8(x, y, 0)) << 16 | std::uint32_t(picture.channel8(x, y, 1)) << 8 | picture.channel8(x, y, 2);
}

// Whether a paint has reached the screen: the built-in picture's white
// corner shows at the top-left of the lower picture area.
inline bool painted(e2e::Image const& image, int client_x = 0, int client_y = 0)
{
    int const x = client_x + lower_left;
    int const y = client_y + lower_top;
    return x < image.width && y < image.height && image.at(x, y) == 0xFFFFFF;
}

// Compares the client rows [0, rows) of image, whose client area starts at
// (client_x, client_y), with expected(x, y); reports the first few
// differences, and keeps the image beside the test binary for a look.
inline void expect_client_pixels(e2e::Image const& image, int client_x, int client_y, int rows,
    std::function<std::uint32_t(int, int)> const& expected)
{
    ASSERT_GE(image.width, client_x + client_width);
    ASSERT_GE(image.height, client_y + rows);
    int mismatches = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < client_width; ++x) {
            std::uint32_t const want = expected(x, y);
            std::uint32_t const got = image.at(client_x + x, client_y + y);
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
        }
    }
    if (mismatches > 0) {
        image.save_ppm(std::string("failed-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ppm");
        ADD_FAILURE() << mismatches << " pixels differ";
    }
}

// The whole client area with the built-in picture on the button face and
// the upper area empty.
inline void expect_built_in_on_face(e2e::Image const& image, int client_x, int client_y, std::uint32_t button_face)
{
    imaging::Picture const built_in = built_in_picture();
    expect_client_pixels(image, client_x, client_y, client_height, [&](int x, int y) {
        bool const in_picture = x >= lower_left && x < lower_left + int(built_in.width) && y >= lower_top && y < lower_top + int(built_in.height);
        return in_picture ? rgb_at(built_in, std::uint32_t(x - lower_left), std::uint32_t(y - lower_top)) : button_face;
    });
}

// The client rows above the lower picture: inside the upper area logo(x, y)
// where it gives a colour, the button face everywhere else.
inline void expect_upper_part(e2e::Image const& image, int client_x, int client_y, std::uint32_t button_face,
    std::function<std::optional<std::uint32_t>(int, int)> const& logo)
{
    expect_client_pixels(image, client_x, client_y, lower_top, [&](int x, int y) {
        bool const in_area = x >= upper_left && x < upper_left + upper_width && y >= upper_top && y < upper_top + upper_height;
        std::optional<std::uint32_t> colour = in_area ? logo(x - upper_left, y - upper_top) : std::nullopt;
        return colour.value_or(button_face);
    });
}

// ---------------------------------------------------------------------------
// Logos that load, and what the screen shows for each pixel of them.

struct Logo {
    char const* name;
    std::uint32_t width;
    std::uint32_t height;
    bool alpha;
    Rgba (*colour)(std::uint32_t x, std::uint32_t y);
    // What the screen shows for a logo pixel over the given button face.
    std::uint32_t (*shown)(Rgba pixel, std::uint32_t button_face);
    // The logo drawn in the upper area of a window with that button face:
    // nothing where the face shows.
    std::optional<std::uint32_t> at(int x, int y, std::uint32_t button_face) const
    {
        if (static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height)
            return std::nullopt;
        return shown(colour(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)), button_face);
    }
    Bytes file() const { return width ? png_builder::picture(width, height, alpha, colour) : Bytes {}; }
};

inline std::uint32_t opaque(Rgba c, std::uint32_t = 0)
{
    return std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2];
}

// Source-over on the button face of the colour premultiplied by its alpha
// (integer part).
inline std::uint32_t blended(Rgba c, std::uint32_t button_face)
{
    std::uint32_t const a = c[3];
    std::uint32_t result = 0;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t const premultiplied = c[i] * a / 255;
        std::uint32_t const face = (button_face >> (16 - 8 * i)) & 0xFF;
        std::uint32_t const behind = (face * (255 - a) + 127) / 255;
        result = result << 8 | (premultiplied + behind);
    }
    return result;
}

inline std::uint32_t keyed(Rgba c, std::uint32_t button_face)
{
    return c[3] ? opaque(c) : button_face;
}

inline Logo const logos[] = {
    { "Empty", 0, 0, false, nullptr, nullptr },
    { "LargerThanTheArea", 300, 300, false,
        [](std::uint32_t x, std::uint32_t y) { return Rgba { std::uint8_t(x), std::uint8_t(y), std::uint8_t(x / 2 + y / 3), 255 }; },
        opaque },
    // Beyond what an X pixmap may measure on a side, and many times the
    // area: only the part that can show goes to the window system.
    { "WiderThanAnXPixmap", 40000, 20, false,
        [](std::uint32_t x, std::uint32_t y) { return Rgba { std::uint8_t(x * 3), std::uint8_t(y * 11), 0x40, 255 }; }, opaque },
    { "TallerThanAnXPixmap", 20, 40000, false,
        [](std::uint32_t x, std::uint32_t y) { return Rgba { std::uint8_t(x * 11), std::uint8_t(y * 3), 0x80, 255 }; }, opaque },
    { "ManyTimesTheArea", 3000, 2000, false,
        [](std::uint32_t x, std::uint32_t y) { return Rgba { std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), 255 }; }, opaque },
    { "SmallerThanTheArea", 100, 50, false,
        [](std::uint32_t x, std::uint32_t y) { return Rgba { 200, std::uint8_t(2 * x), std::uint8_t(4 * y), 255 }; }, opaque },
    { "SoftAlpha", 60, 40, true,
        [](std::uint32_t x, std::uint32_t y) {
            return Rgba { std::uint8_t(4 * x), std::uint8_t(255 - 6 * y), 128, std::uint8_t(1 + x * 253 / 59) };
        },
        blended },
    { "HardAlpha", 32, 32, true,
        [](std::uint32_t x, std::uint32_t y) { return Rgba { 220, 30, 40, std::uint8_t((x / 4 + y / 4) % 2 ? 255 : 0) }; }, keyed },
    { "AllAlphaZero", 40, 30, true,
        [](std::uint32_t x, std::uint32_t y) { return Rgba { 10, std::uint8_t(20 + x), std::uint8_t(200 - y), 0 }; }, opaque },
};

inline void PrintTo(Logo const& logo, std::ostream* out)
{
    *out << logo.name;
}

// ---------------------------------------------------------------------------
// Icons.

// Splits a _NET_WM_ICON value (width, height, then the pixels, for each
// image) into its images; a value that does not split evenly fails the test.
inline std::vector<platform::IconImage> split_icon_property(std::vector<long> const& data)
{
    std::vector<platform::IconImage> images;
    std::size_t at = 0;
    while (at + 2 <= data.size()) {
        platform::IconImage image { static_cast<int>(data[at]), static_cast<int>(data[at + 1]), {} };
        std::size_t const count = std::size_t(image.width) * std::size_t(image.height);
        at += 2;
        if (image.width <= 0 || image.height <= 0 || count > data.size() - at) {
            ADD_FAILURE() << "malformed _NET_WM_ICON at element " << at - 2;
            return images;
        }
        for (std::size_t i = 0; i < count; ++i)
            image.argb.push_back(static_cast<std::uint32_t>(data[at + i]));
        at += count;
        images.push_back(std::move(image));
    }
    EXPECT_EQ(at, data.size()) << "elements after the last image";
    return images;
}

} // namespace window_checks
