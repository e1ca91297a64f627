// The PNG conformance suite: every valid file gives the same pixels as libpng
// (transparency expanded to alpha, no gamma, 16-bit kept), every corrupt one
// the error this decoder defines for it.
#include "imaging/png_decoder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path const suite_dir = LOGOVIEW_PNGSUITE;

std::vector<std::uint8_t> read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<fs::path> suite_files(bool corrupt)
{
    std::vector<fs::path> files;
    for (auto const& entry : fs::directory_iterator(suite_dir)) {
        std::string const name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && (name[0] == 'x') == corrupt)
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Reference {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    bool sixteen_bit { false };
    bool has_alpha { false };
    std::vector<std::uint16_t> rgba;
};

// libpng's reading: palette and narrow grey expanded, tRNS turned into alpha,
// opaque alpha added where there is none, no gamma applied.
std::optional<Reference> decode_with_libpng(fs::path const& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reference* result = new Reference;
    std::vector<png_byte>* buffer = new std::vector<png_byte>;
    std::vector<png_bytep>* rows = new std::vector<png_bytep>;
    // Set between setjmp and a possible longjmp, hence volatile.
    bool volatile ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        int const colour_type = png_get_color_type(png, info);
        int const depth = png_get_bit_depth(png, info);
        bool const has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        if (!(colour_type & PNG_COLOR_MASK_ALPHA) && !has_trns)
            png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        result->width = png_get_image_width(png, info);
        result->height = png_get_image_height(png, info);
        result->sixteen_bit = depth == 16;
        result->has_alpha = (colour_type & PNG_COLOR_MASK_ALPHA) || has_trns;
        std::size_t const row_bytes = png_get_rowbytes(png, info);
        buffer->resize(row_bytes * result->height);
        for (std::uint32_t y = 0; y < result->height; ++y)
            rows->push_back(buffer->data() + y * row_bytes);
        png_read_image(png, rows->data());
        ok = png_get_channels(png, info) == 4;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    std::optional<Reference> out;
    if (ok) {
        std::size_t const count = std::size_t(result->width) * result->height * 4;
        for (std::size_t i = 0; i < count; ++i) {
            result->rgba.push_back(result->sixteen_bit ? std::uint16_t((*buffer)[2 * i] << 8 | (*buffer)[2 * i + 1])
                                                       : (*buffer)[i]);
        }
        out = std::move(*result);
    }
    delete rows;
    delete buffer;
    delete result;
    return out;
}

TEST(PngSuite, ValidFilesGiveLibpngPixels)
{
    if (!fs::is_directory(suite_dir))
        GTEST_SKIP() << "no PNG suite at " << suite_dir;
    std::vector<fs::path> const files = suite_files(false);
    ASSERT_FALSE(files.empty());
    for (fs::path const& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::optional<Reference> const expected = decode_with_libpng(path);
        ASSERT_TRUE(expected) << "libpng cannot read it";
        imaging::Picture picture;
        try {
            picture = imaging::decode_png(read_file(path));
        } catch (imaging::DecodeError const& error) {
            ADD_FAILURE() << error.what();
            continue;
        }
        ASSERT_EQ(picture.width, expected->width);
        ASSERT_EQ(picture.height, expected->height);
        EXPECT_EQ(picture.sixteen_bit, expected->sixteen_bit);
        EXPECT_EQ(picture.has_alpha, expected->has_alpha);
        std::size_t mismatches = 0;
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    std::uint16_t const want = expected->rgba[(std::size_t(y) * picture.width + x) * 4 + c];
                    if (picture.channel(x, y, c) != want && mismatches++ == 0)
                        ADD_FAILURE() << "first difference at " << x << "," << y << " channel " << c << ": "
                                      << picture.channel(x, y, c) << " instead of " << want;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(PngSuite, CorruptFilesGiveTheirErrors)
{
    if (!fs::is_directory(suite_dir))
        GTEST_SKIP() << "no PNG suite at " << suite_dir;
    std::map<std::string, std::string> const expected {
        { "xc1n0g08.png", "Wrong image format" },  // colour type 1
        { "xc9n2c08.png", "Wrong image format" },  // colour type 9
        { "xcrn0g04.png", "Wrong image format" },  // signature with its line feeds changed
        { "xcsn0g01.png", "CRC check failed" },    // IDAT checksum
        { "xd0n2c08.png", "Wrong image format" },  // bit depth 0
        { "xd3n2c08.png", "Wrong image format" },  // bit depth 3
        { "xd9n2c08.png", "Wrong image format" },  // bit depth 99
        { "xdtn0g01.png", "buffer error" },        // no IDAT
        { "xhdn0g08.png", "Wrong image format" },  // IHDR checksum
        { "xlfn0g04.png", "Wrong image format" },  // signature with line feeds added
        { "xs1n0g01.png", "Wrong image format" },  // signature byte 1
        { "xs2n0g01.png", "Wrong image format" },  // signature byte 2
        { "xs4n0g01.png", "Wrong image format" },  // signature byte 4
        { "xs7n0g01.png", "Wrong image format" },  // signature byte 7
    };
    for (fs::path const& path : suite_files(true)) {
        std::string const name = path.filename().string();
        SCOPED_TRACE(name);
        auto const found = expected.find(name);
        ASSERT_NE(found, expected.end()) << "a corrupt file without an expected outcome";
        std::string error;
        try {
            imaging::decode_png(read_file(path));
        } catch (imaging::DecodeError const& e) {
            error = e.what();
        }
        EXPECT_EQ(error, found->second);
    }
}

} // namespace
