// The fast path (the strict inflater on the whole image data) against the
// plain zlib path: where the inflater takes the data, both give the same
// pixels; where it does not (data ending early or going on past the picture, a wrong
// checksum), zlib decides, so results and error texts stay zlib's.
#include "imaging/png_decoder_paths.h"

#include "tests/support/png_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace png_builder;
using imaging::detail::InflatePath;

namespace {

struct Outcome {
    std::string error;  // empty when decoded
    imaging::Picture picture;
};

Outcome decode(Bytes const& data, InflatePath path)
{
    Outcome out;
    try {
        out.picture = imaging::detail::decode_png(data, path);
    } catch (imaging::DecodeError const& error) {
        out.error = error.what();
    }
    return out;
}

Bytes pixels_of(imaging::Picture const& picture)
{
    if (!picture.pixels)
        return {};
    std::size_t const size = std::size_t(picture.width) * picture.height * picture.bytes_per_pixel();
    return { picture.pixels.get(), picture.pixels.get() + size };
}

// Both paths give the same result; returns it.
Outcome same_on_both_paths(Bytes const& data)
{
    Outcome fast = decode(data, InflatePath::StrictThenZlib);
    Outcome const plain = decode(data, InflatePath::ZlibOnly);
    EXPECT_EQ(fast.error, plain.error);
    EXPECT_EQ(pixels_of(fast.picture), pixels_of(plain.picture));
    return fast;
}

// A zlib stream split into IDAT chunks of at most piece bytes.
Bytes idat_chunks(Bytes const& stream, std::size_t piece)
{
    Bytes out;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        Bytes const part(stream.begin() + std::ptrdiff_t(at), stream.begin() + std::ptrdiff_t(std::min(stream.size(), at + piece)));
        Bytes const c = chunk("IDAT", part);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// Noise-like samples, so that the compressed data is about as large as the
// image data and does not fit in the picture beside it.
Bytes noise(std::size_t size, unsigned seed)
{
    Bytes out(size);
    for (auto& b : out) {
        seed = seed * 1103515245 + 12345;
        b = std::uint8_t(seed >> 16);
    }
    return out;
}

struct Image {
    char const* name;
    std::uint32_t width;
    std::uint32_t height;
    int depth;
    int colour_type;
    std::size_t pixel_bytes;
    bool interlaced;
    int level;  // zlib's, 0 stores
    std::size_t piece;  // IDAT size
};

void PrintTo(Image const& image, std::ostream* out)
{
    *out << image.name;
}

class FastPath : public testing::TestWithParam<Image> { };

// The fast path takes well-formed data in each layout it handles: one IDAT
// or many, read where they lie; rows unfiltered straight
// into place (8-bit RGBA) or through a row buffer; interlaced rows through a
// window, which the large ones fill many times over, with rows cut at its
// end and matches and stored blocks across it. It gives the zlib path's
// pixels.
TEST_P(FastPath, TakesTheDataAndGivesTheZlibPixels)
{
    Image const image = GetParam();
    Bytes const raw = noise(std::size_t(image.width) * image.height * image.pixel_bytes, image.width);
    Bytes const stream = deflate(image_data(raw, image.width, image.height, image.pixel_bytes, image.interlaced), image.level);
    Bytes const png = file({ ihdr(image.width, image.height, image.depth, image.colour_type, image.interlaced),
        idat_chunks(stream, image.piece), iend() });
    Outcome const fast = decode(png, InflatePath::StrictOnly);
    Outcome const plain = decode(png, InflatePath::ZlibOnly);
    ASSERT_EQ(fast.error, "");
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(pixels_of(fast.picture), pixels_of(plain.picture));
    if (image.depth == 8 && image.colour_type == 6) {
        EXPECT_EQ(pixels_of(fast.picture), raw);
    }
}

INSTANTIATE_TEST_SUITE_P(Decoder, FastPath,
    testing::Values(Image { "rgba8_one_idat", 37, 23, 8, 6, 4, false, 6, 1 << 20 },
        Image { "rgba8_many_idats", 37, 23, 8, 6, 4, false, 0, 100 },
        Image { "rgb8_many_idats", 41, 19, 8, 2, 3, false, 6, 64 },
        Image { "grey16_many_idats", 29, 31, 16, 0, 2, false, 9, 50 },
        Image { "rgba16_many_idats", 13, 11, 16, 6, 8, false, 0, 77 },
        Image { "grey_alpha8", 17, 9, 8, 4, 2, false, 6, 30 },
        Image { "rgb8_adam7", 41, 19, 8, 2, 3, true, 6, 64 },
        Image { "rgba8_adam7_stored", 9, 13, 8, 6, 4, true, 0, 1 << 20 },
        Image { "rgb8_adam7_large", 701, 397, 8, 2, 3, true, 1, 8192 },
        Image { "rgba8_adam7_large_stored", 409, 503, 8, 6, 4, true, 0, 65536 },
        Image { "rgba16_adam7_large", 211, 467, 16, 6, 8, true, 6, 1000 },
        // Over 1 MiB of image data, in many pieces.
        Image { "rgb8_large", 701, 600, 8, 2, 3, false, 1, 8192 },
        Image { "rgba8_large_in_place", 613, 450, 8, 6, 4, false, 6, 32768 },
        Image { "rgba8_large_stored", 512, 520, 8, 6, 4, false, 0, 65536 }),
    [](auto const& test) { return std::string(test.param.name); });

Bytes const grey_header = ihdr(2, 2, 8, 0);
Bytes const grey_rows { 0, 10, 20, 0, 30, 40 };

// The stream's last four bytes, its Adler-32, damaged.
Bytes with_wrong_checksum(Bytes stream)
{
    stream.back() ^= 1;
    return stream;
}

Bytes first_part(Bytes const& data, std::size_t drop)
{
    return { data.begin(), data.end() - std::ptrdiff_t(drop) };
}

Bytes last_part(Bytes const& data, std::size_t keep)
{
    return { data.end() - std::ptrdiff_t(keep), data.end() };
}

// Rows repeating every ten, so that most of the data are matches reaching
// back almost the full 32 KiB, in the tail of the picture's buffer that the
// rows are converted from.
TEST(FastPath, LargeDataOfFarMatchesGivesThePixels)
{
    for (auto const& [colour_type, pixel_bytes] : { std::pair { 2, 3 }, std::pair { 6, 4 } }) {
        SCOPED_TRACE(colour_type);
        std::uint32_t const width = 32760 / 10 / std::uint32_t(pixel_bytes);
        std::uint32_t const height = 1400;
        Bytes const period = noise(std::size_t(width) * 10 * pixel_bytes, 5);
        Bytes raw;
        for (std::uint32_t y = 0; y < height; y += 10)
            raw.insert(raw.end(), period.begin(), period.end());
        Bytes const png = file({ ihdr(width, height, 8, colour_type),
            idat_chunks(deflate(filter_rows(raw, width * pixel_bytes, pixel_bytes, [](std::size_t) { return 0; })), 30000),
            iend() });
        Outcome const fast = decode(png, InflatePath::StrictOnly);
        ASSERT_EQ(fast.error, "");
        Outcome const plain = decode(png, InflatePath::ZlibOnly);
        EXPECT_EQ(pixels_of(fast.picture), pixels_of(plain.picture));
    }
}

// A bad row early in large data: where the data inflates well, its error;
// where it does not, zlib decides, as it does for small data.
TEST(FastPath, LargeDataWithABadRowAsOnTheZlibPath)
{
    std::uint32_t const width = 701;
    std::uint32_t const height = 600;
    Bytes rows = image_data(noise(std::size_t(width) * height * 3, 3), width, height, 3, false);
    rows[5 * (width * 3 + 1)] = 7;
    Bytes const stream = deflate(rows, 1);
    Bytes const header = ihdr(width, height, 8, 2);
    for (auto const& [name, png] : {
             std::pair { "whole stream", file({ header, idat_chunks(stream, 8192), iend() }) },
             std::pair { "stream cut short", file({ header, idat_chunks(first_part(stream, 5000), 8192), iend() }) },
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(same_on_both_paths(png).error, "data error");
    }
}

// Data at the edges of what the inflater takes: what either path makes of
// it, and what the inflater alone does.
TEST(FastPath, FallsBackToZlibWhereTheInflaterDeclines)
{
    Bytes const stream = deflate(grey_rows);
    Bytes const bad_sum = with_wrong_checksum(stream);
    char const* const declined = imaging::detail::fast_path_declined;
    struct Case {
        char const* name;
        Bytes png;
        char const* error;  // "" where it decodes
        char const* fast_alone;
    };
    for (Case const& c : {
             // zlib is not asked for more than the picture.
             Case { "stream going on past the picture",
                 file({ grey_header, chunk("IDAT", deflate({ 0, 10, 20, 0, 30, 40, 0, 1, 2 })), iend() }), "", declined },
             // Both stop at the stream's end.
             Case { "bytes after the stream", file({ grey_header, chunk("IDAT", [&] { Bytes b = stream; b.push_back(7); return b; }()), iend() }),
                 "", "" },
             // zlib checks the sum when it arrives with the last row's data,
             // and never reads it when it comes in a later chunk.
             Case { "wrong checksum", file({ grey_header, chunk("IDAT", bad_sum), iend() }), "data error", declined },
             Case { "wrong checksum in a chunk of its own",
                 file({ grey_header, chunk("IDAT", first_part(bad_sum, 4)), chunk("IDAT", last_part(bad_sum, 4)), iend() }), "", declined },
             Case { "no checksum", file({ grey_header, chunk("IDAT", first_part(stream, 4)), iend() }), "", declined },
             Case { "stream ending before the picture", file({ grey_header, chunk("IDAT", deflate({ 0, 10, 20, 0 })), iend() }),
                 "buffer error", declined },
             // Refused before either path starts: no data cannot fill a picture.
             Case { "no IDAT", file({ grey_header, iend() }), "buffer error", "buffer error" },
             Case { "empty IDATs", file({ grey_header, chunk("IDAT", {}), chunk("IDAT", {}), iend() }), "buffer error", "buffer error" },
         }) {
        SCOPED_TRACE(c.name);
        Outcome const outcome = same_on_both_paths(c.png);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(decode(c.png, InflatePath::StrictOnly).error, c.fast_alone);
    }
}

// Errors found in rows that inflated well come in the same order as on the
// zlib path: the first damaged row decides.
TEST(FastPath, RowErrorsAsOnTheZlibPath)
{
    Bytes const palette_header = ihdr(3, 3, 8, 3);
    Bytes const palette = chunk("PLTE", { 1, 2, 3, 4, 5, 6 });
    struct Case {
        char const* name;
        Bytes png;
        char const* error;
    };
    for (Case const& c : {
             Case { "filter type 5 in the second row",
                 file({ grey_header, chunk("IDAT", deflate({ 0, 10, 20, 5, 30, 40 })), iend() }), "data error" },
             Case { "index 7, then 9 in a later row",
                 file({ palette_header, palette, chunk("IDAT", deflate({ 0, 0, 1, 0, 0, 0, 7, 1, 0, 0, 9, 0 })), iend() }),
                 "Invalid palette index 7" },
             Case { "filter type 9 after index 8",
                 file({ palette_header, palette, chunk("IDAT", deflate({ 0, 1, 8, 0, 9, 0, 0, 0, 0, 0, 0, 0 })), iend() }),
                 "Invalid palette index 8" },
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(same_on_both_paths(c.png).error, c.error);
        EXPECT_EQ(decode(c.png, InflatePath::StrictOnly).error, c.error);
    }
}

// A caller's help changes no pixel. Large picture memory is handed over to
// be prepared, starting on a huge page boundary; the data is released in
// order, in few steps, inside the data; an interlaced picture's data first
// all at once, as its rows touch the whole picture early.
TEST(FastPath, HelpChangesNothingButMemory)
{
    for (bool const interlaced : { false, true }) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        std::uint32_t const width = 1100;
        std::uint32_t const height = 1000;
        Bytes const raw = noise(std::size_t(width) * height * 4, 9);
        Bytes const png = file({ ihdr(width, height, 8, 6, interlaced ? 1 : 0),
            idat_chunks(deflate(image_data(raw, width, height, 4, interlaced), 1), 8192), iend() });
        std::vector<std::span<std::uint8_t const>> released;
        std::vector<std::span<std::uint8_t>> prepared;
        imaging::DecodeHelp help;
        help.release_input = [&](std::span<std::uint8_t const> range) { released.push_back(range); };
        help.prepare_pixels = [&](std::span<std::uint8_t> memory) { prepared.push_back(memory); };
        imaging::Picture const picture = imaging::detail::decode_png(png, InflatePath::StrictThenZlib, help);
        EXPECT_EQ(pixels_of(picture), raw);

        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_EQ(prepared[0].data(), picture.pixels.get());
        EXPECT_GE(prepared[0].size(), raw.size());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(prepared[0].data()) % (std::uintptr_t(2) << 20), 0u);

        ASSERT_FALSE(released.empty());
        if (interlaced) {
            EXPECT_EQ(released[0].data(), png.data());
            EXPECT_EQ(released[0].size(), png.size());
            released.erase(released.begin());
        }
        EXPECT_LT(released.size(), png.size() / 100000);
        std::uint8_t const* next = png.data();
        std::size_t total = 0;
        for (auto const range : released) {
            EXPECT_GE(range.data(), next);
            EXPECT_LE(range.data() + range.size(), png.data() + png.size());
            next = range.data() + range.size();
            total += range.size();
        }
        EXPECT_GT(total, png.size() * 9 / 10);
    }
}

// A large interlaced image with a fault in a row far past the first window:
// the first fault in row order decides, as on the zlib path.
TEST(FastPath, InterlacedRowErrorsAfterTheWindowFills)
{
    std::uint32_t const width = 700;
    std::uint32_t const height = 400;
    Bytes const raw = noise(std::size_t(width) * height * 3, 5);
    Bytes rows = image_data(raw, width, height, 3, true);
    // The filter byte of the third row before the end, in the last pass.
    rows[rows.size() - 3 * (width * 3 + 1)] = 5;
    Bytes const png = file({ ihdr(width, height, 8, 2, 1), idat_chunks(deflate(rows, 1), 8192), iend() });
    EXPECT_EQ(same_on_both_paths(png).error, "data error");
}

} // namespace
