/*
 * Runs imaging::decode_png on PNG files assembled in memory, chunk by chunk, and checks the error
 * text or the pixels that come out. Failing files go through error_of, which turns the exception
 * into a text, and good ones through decode and pixels_of, which give a flat list of samples to
 * compare. The shared headers and streams are constants built from one another, so each must stay
 * below those it uses. Two tests also bound the memory taken while decoding, and the last one runs
 * a folder of stored files where only the kind of failure matters.
 */
#include "imaging/png_decoder.h"

#include "tests/imaging/allocation_probe.h"
#include "tests/support/files.h"
#include "tests/support/png_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace png_builder;

namespace {

// The error text of decoding data, or "" when it decodes.
std::string error_of(Bytes const& data)
{
    // Only DecodeError is turned into text. An exception of another type leaves this function and
    // fails the running test, so a case cannot pass by failing in the wrong way.
    try {
        imaging::decode_png(data);
        return {};
    } catch (imaging::DecodeError const& error) {
        return error.what();
    }
}

// A chunk ends with its CRC, so flipping the lowest bit of the last byte makes the CRC wrong while
// length, type and data stay as they were. The chunk must not be empty.
Bytes damaged_crc(Bytes chunk)
{
    chunk.back() ^= 0x01;
    return chunk;
}

// count must not be above data.size(), as the end iterator is computed without a check.
Bytes first_bytes(Bytes const& data, std::size_t count)
{
    return { data.begin(), data.begin() + std::ptrdiff_t(count) };
}

// count must not be above data.size(), or the unsigned subtraction wraps around.
Bytes without_last(Bytes const& data, std::size_t count)
{
    return first_bytes(data, data.size() - count);
}

// A chunk whose length field says more than the content holds.
Bytes chunk_claiming(std::uint32_t length, std::string_view type)
{
    // The result is 28 bytes long whatever length says: 4 of length, 4 of type and 20 zeros where
    // data and CRC would be.
    Bytes out;
    put_u32(out, length);
    out.insert(out.end(), type.begin(), type.end());
    out.resize(out.size() + 20, 0);
    return out;
}

// A 2 x 2 8-bit grey image, rows filtered with type 0.
Bytes const grey_header = ihdr(2, 2, 8, 0);
// Each row starts with its filter type, so these six bytes are the row 10, 20 and the row 30, 40,
// each after a 0.
Bytes const grey_idat = chunk("IDAT", deflate({ 0, 10, 20, 0, 30, 40 }));
Bytes const valid_grey = file({ grey_header, grey_idat, iend() });

// A 2 x 1 palette image using entries 0 and 1.
Bytes const palette_header = ihdr(2, 1, 8, 3);
// One row: filter type 0, then the indices 0 and 1.
Bytes const palette_idat = chunk("IDAT", deflate({ 0, 0, 1 }));
Bytes const two_entries = chunk("PLTE", { 255, 0, 0, 0, 0, 255 });

// One broken file and the exact text its DecodeError must carry. The name also becomes part of the
// test's name, so it has to be unique and made of letters, digits and underscores.
struct FailureCase {
    char const* name;
    Bytes data;
    char const* error;
};

// googletest finds this by argument-dependent lookup and uses it to show the parameter. Without it
// a failing case would be shown as the raw bytes of the struct.
void PrintTo(FailureCase const& c, std::ostream* out)
{
    *out << c.name;
}

class Failures : public testing::TestWithParam<FailureCase> { };

TEST_P(Failures, GiveTheirErrorText)
{
    EXPECT_EQ(error_of(GetParam().data), GetParam().error);
}

// The three method values are plain ints in the order interlace, compression, filter, so a mix-up
// compiles: header_with(8, 0, 2, 0, 0) sets interlace to 2, header_with(8, 0, 0, 1, 0) sets
// compression to 1.
Bytes header_with(int depth, int colour_type, int interlace, int compression, int filter, std::uint32_t width = 2,
    std::uint32_t height = 2)
{
    return chunk("IHDR", header_data(width, height, depth, colour_type, interlace, compression, filter));
}

// IHDR data is 13 bytes long. Here the last one is left off before the chunk is made, so the
// length is the only fault.
Bytes const short_header = chunk("IHDR", first_bytes(header_data(2, 2, 8, 0), 12));
// Holds one row of three bytes, where a 2 x 2 grey image needs two rows, six bytes.
Bytes const stream_too_short = deflate({ 0, 10, 20 });
// 0x78, 0x9C is a valid zlib header, as 0x789C is a multiple of 31. In 0x07 the lowest bit marks
// the last block and the next two are 3, the reserved block type, so inflating fails in the block
// and not in the header.
Bytes const invalid_block_type = { 0x78, 0x9C, 0x07, 0x00 };
// Bit 0x20 of the second byte says that a preset dictionary is needed, and 0x7820 is still a
// multiple of 31, so the header check passes. The next four bytes are the dictionary's id.
Bytes const wants_dictionary = { 0x78, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00 };

// Headers far larger than the streams below could fill: the first fault
// met in row order must still be named, as under a 2 x 2 header.
Bytes const large_grey_header = ihdr(4000, 4000, 8, 0);
// At this width and 8 bits a row takes 4001 bytes, one filter type and 4000 samples, so the 8002
// bytes of several streams below make exactly two rows.
Bytes const large_palette_header = ihdr(4000, 4000, 8, 3);
// Every row of either width has filter type 5.
Bytes const filter_type_5 = deflate(Bytes(8002, 5));
// Filter type 0, then index 5 everywhere.
Bytes const index_5 = [] {
    // Under the 4000 wide header byte 4001 is the second row's filter type, and it is 5 as well,
    // which is invalid. The palette error is therefore expected only if the first row's indices
    // are checked before the second row's filter type. Under the 2 x 1 header only the first three
    // bytes count.
    Bytes rows(8001, 5);
    rows[0] = 0;
    return deflate(rows);
}();
// A whole first row of index 1, then a row whose last pixel is 1 above 1
// (filter type Up): the error needs the row above.
Bytes const index_2_below_1 = [] {
    // Filter type Up adds the byte above. The zeros of the second row become 0 + 1 = 1, still
    // within two palette entries, and the last byte, left at 1, becomes 1 + 1 = 2, the first index
    // outside. A search that forgot the first row would see only 0 and 1 and miss it.
    Bytes rows(2 * 4001, 1);
    rows[0] = 0;
    rows[4001] = 2;
    std::fill(rows.begin() + 4002, rows.end() - 1, 0);
    return deflate(rows);
}();

// Most cases change one thing in a file that would otherwise decode, so the text can only come
// from that fault. The cuts count from the end: IEND is 12 bytes long, so 12 + 6 also removes the
// IDAT chunk's CRC and two bytes of its data, 12 + 2 ends inside that CRC, and 12 - 3 leaves three
// bytes of IEND's length field. Cases with two faults fix which one is named. The texts are
// compared exactly, spelling included.
INSTANTIATE_TEST_SUITE_P(Decoder, Failures,
    testing::Values(
        FailureCase { "seven_bytes", first_bytes(signature(), 7), "Wrong image format" },
        FailureCase { "wrong_signature", [] { Bytes b = valid_grey; b[1] = 'p'; return b; }(), "Wrong image format" },
        FailureCase { "first_chunk_bad_crc", file({ damaged_crc(grey_header), grey_idat, iend() }), "Wrong image format" },
        FailureCase { "first_chunk_cut", first_bytes(valid_grey, 8 + 8 + 5), "Wrong image format" },
        FailureCase { "first_chunk_too_long", file({ chunk_claiming(0x80000000, "IHDR") }), "Wrong image format" },
        FailureCase { "first_chunk_short", file({ short_header, grey_idat, iend() }), "Wrong image format" },
        FailureCase { "zero_width", file({ ihdr(0, 2, 8, 0), grey_idat, iend() }), "Wrong image format" },
        FailureCase { "zero_height", file({ ihdr(2, 0, 8, 0), grey_idat, iend() }), "Wrong image format" },
        FailureCase { "compression_1", file({ header_with(8, 0, 0, 1, 0), grey_idat, iend() }), "Wrong image format" },
        FailureCase { "filter_method_1", file({ header_with(8, 0, 0, 0, 1), grey_idat, iend() }), "Wrong image format" },
        FailureCase { "interlace_2", file({ header_with(8, 0, 2, 0, 0), grey_idat, iend() }), "Wrong image format" },
        FailureCase { "idat_bad_crc", file({ grey_header, damaged_crc(grey_idat), iend() }), "CRC check failed" },
        FailureCase { "ancillary_bad_crc", file({ grey_header, damaged_crc(chunk("tEXt", { 'a', 0, 'b' })), grey_idat, iend() }),
            "CRC check failed" },
        FailureCase { "iend_bad_crc", file({ grey_header, grey_idat, damaged_crc(iend()) }), "CRC check failed" },
        FailureCase { "length_above_limit", file({ grey_header, chunk_claiming(0x80000000, "tEXt") }), "Invalid chunklength" },
        FailureCase { "length_all_ones", file({ grey_header, chunk_claiming(0xFFFFFFFF, "IDAT") }), "Invalid chunklength" },
        FailureCase { "cut_in_chunk_data", without_last(valid_grey, 12 + 6), "Chunk length exceeds stream length" },
        FailureCase { "cut_in_crc", without_last(valid_grey, 12 + 2), "Chunk length exceeds stream length" },
        FailureCase { "cut_in_length", without_last(valid_grey, 12 - 3), "Chunk length exceeds stream length" },
        FailureCase { "no_iend", without_last(valid_grey, 12), "Chunk length exceeds stream length" },
        FailureCase { "second_ihdr", file({ grey_header, grey_idat, grey_header, iend() }), "Second IHDR chunk found" },
        FailureCase { "plte_length_7", file({ palette_header, chunk("PLTE", Bytes(7)), palette_idat, iend() }),
            "Impossible length for PLTE-chunk" },
        FailureCase { "trns_too_long", file({ palette_header, two_entries, chunk("tRNS", { 1, 2, 3 }), palette_idat, iend() }),
            "To much alpha values for palette" },
        FailureCase { "trns_before_plte", file({ palette_header, chunk("tRNS", { 1 }), two_entries, palette_idat, iend() }),
            "To much alpha values for palette" },
        FailureCase { "unknown_critical", file({ grey_header, chunk("ABCD", {}), grey_idat, iend() }),
            "Critical chunk ABCD not recognized" },
        FailureCase { "no_idat", file({ grey_header, iend() }), "buffer error" },
        FailureCase { "bad_zlib_header", file({ grey_header, chunk("IDAT", { 0x78, 0x9D, 0x01 }), iend() }), "data error" },
        FailureCase { "bad_deflate_data", file({ grey_header, chunk("IDAT", invalid_block_type), iend() }), "data error" },
        FailureCase { "preset_dictionary", file({ grey_header, chunk("IDAT", wants_dictionary), iend() }), "need dictionary" },
        FailureCase { "stream_cut", file({ grey_header, chunk("IDAT", first_bytes(deflate({ 0, 10, 20, 0, 30, 40 }, 0), 9)), iend() }),
            "buffer error" },
        FailureCase { "stream_ends_early", file({ grey_header, chunk("IDAT", stream_too_short), iend() }), "buffer error" },
        FailureCase { "filter_type_5", file({ grey_header, chunk("IDAT", deflate({ 5, 10, 20, 0, 30, 40 })), iend() }),
            "data error" },
        FailureCase { "palette_index_5", file({ palette_header, two_entries, chunk("IDAT", deflate({ 0, 1, 5 })), iend() }),
            "Invalid palette index 5" },
        FailureCase { "palette_index_255_of_2", file({ palette_header, two_entries, chunk("IDAT", deflate({ 0, 255, 0 })), iend() }),
            "Invalid palette index 255" },
        FailureCase { "no_plte", file({ palette_header, palette_idat, iend() }), "Invalid palette index 0" },
        FailureCase { "bad_zlib_header_large", file({ large_grey_header, chunk("IDAT", { 0x78, 0x9D, 0x01 }), iend() }), "data error" },
        FailureCase { "bad_deflate_data_large", file({ large_grey_header, chunk("IDAT", invalid_block_type), iend() }), "data error" },
        FailureCase { "preset_dictionary_large", file({ large_grey_header, chunk("IDAT", wants_dictionary), iend() }),
            "need dictionary" },
        FailureCase { "stream_cut_large", file({ large_grey_header, chunk("IDAT", first_bytes(deflate(Bytes(8002, 0), 0), 9)), iend() }),
            "buffer error" },
        FailureCase { "rows_end_early_large", file({ large_grey_header, chunk("IDAT", deflate(Bytes(8002, 0))), iend() }), "buffer error" },
        FailureCase { "filter_type_5_all_rows", file({ grey_header, chunk("IDAT", filter_type_5), iend() }), "data error" },
        FailureCase { "filter_type_5_all_rows_large", file({ large_grey_header, chunk("IDAT", filter_type_5), iend() }), "data error" },
        FailureCase { "palette_index_5_first_row", file({ palette_header, two_entries, chunk("IDAT", index_5), iend() }),
            "Invalid palette index 5" },
        FailureCase { "palette_index_5_first_row_large", file({ large_palette_header, two_entries, chunk("IDAT", index_5), iend() }),
            "Invalid palette index 5" },
        FailureCase { "palette_index_2_second_row_large",
            file({ large_palette_header, two_entries, chunk("IDAT", index_2_below_1), iend() }), "Invalid palette index 2" },
        FailureCase { "colour_type_1", file({ ihdr(2, 2, 8, 1), grey_idat, iend() }), "Wrong image format" },
        FailureCase { "colour_type_7", file({ ihdr(2, 2, 8, 7), grey_idat, iend() }), "Wrong image format" },
        FailureCase { "grey_depth_3", file({ ihdr(2, 2, 3, 0), grey_idat, iend() }), "Wrong image format" },
        FailureCase { "rgb_depth_4", file({ ihdr(2, 2, 4, 2), grey_idat, iend() }), "Wrong image format" },
        FailureCase { "palette_depth_16", file({ ihdr(2, 2, 16, 3), grey_idat, iend() }), "Wrong image format" },
        // Chunk errors come before format and image data errors.
        FailureCase { "bad_format_then_bad_crc", file({ ihdr(2, 2, 8, 7), damaged_crc(grey_idat), iend() }), "CRC check failed" },
        FailureCase { "bad_stream_then_critical", file({ grey_header, chunk("IDAT", { 0x78, 0x9D }), chunk("ABCD", {}), iend() }),
            "Critical chunk ABCD not recognized" },
        // Image data CRCs are checked as the data is read, but their faults
        // still come first.
        FailureCase { "idat_bad_crc_then_critical", file({ grey_header, damaged_crc(grey_idat), chunk("ABCD", {}), iend() }),
            "CRC check failed" },
        FailureCase { "bad_stream_in_idat_with_bad_crc", file({ grey_header, damaged_crc(chunk("IDAT", invalid_block_type)), iend() }),
            "CRC check failed" },
        FailureCase { "idat_bad_crc_after_the_stream",
            file({ grey_header, grey_idat, damaged_crc(chunk("IDAT", { 1, 2, 3 })), iend() }), "CRC check failed" },
        FailureCase { "idat_bad_crc_large", file({ large_grey_header, damaged_crc(chunk("IDAT", filter_type_5)), iend() }),
            "CRC check failed" }),
    [](auto const& test) { return std::string(test.param.name); });

// A header promising more than its data could ever inflate to fails at once,
// without allocating the picture or its rows.
TEST(Decoder, HugeDimensionsWithTinyDataFailWithoutAllocating)
{
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        int depth;
        int colour_type;
        int interlace;
    };
    // The first size needs about 2 to the power of 67 bytes at 8 bytes a pixel, more than 64 bits
    // can count, so a size computed without care would wrap to something small. The others are one
    // very long row, a very tall column and a large square, two of the four interlaced.
    for (Case const c : { Case { 0xFFFFFFFF, 0xFFFFFFFF, 16, 6, 0 }, Case { 0xFFFFFFFF, 1, 1, 0, 1 }, Case { 1, 0x80000000, 8, 2, 0 },
             Case { 100000, 100000, 8, 0, 1 } }) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The 4000 zeros read as rows of filter type 0 with valid samples for as long as they
        // last, so running out of data is the only fault to report.
        Bytes const data = file({ header_with(c.depth, c.colour_type, c.interlace, 0, 0, c.width, c.height),
            chunk("IDAT", deflate(Bytes(4000))), iend() });
        // Reset only after the file is built, so that the builder's own allocations do not count
        // against the limit of 1 MiB.
        allocation_probe::reset();
        EXPECT_EQ(error_of(data), "buffer error");
        EXPECT_LT(allocation_probe::largest(), std::size_t(1) << 20);
    }
}

// Rows longer than the scratch of that search pass through it in pieces:
// Sub carries each piece's last pixel into the next, and an index at the end
// of a first row of half a million pixels is found in little memory.
TEST(Decoder, LongRowsOfShortDataAreSearchedInPieces)
{
    // With filter type Sub each byte adds the pixel to its left. The first pixel is 1, the zeros
    // after it keep the value at 1, and the last residual makes it 1 + 1 = 2, outside the two
    // entries. If the carry were lost between two pieces the value would fall to 0 and end at 1, a
    // valid index, and the expected error would not appear.
    std::uint32_t const width = 500000;
    Bytes rows(1 + width, 0);
    rows[0] = 1;
    rows[1] = 1;
    rows.back() = 1;
    // The header promises 1000 rows but the data holds one, so the data is short and the file
    // fails even if the index is missed, though with another text.
    Bytes const data = file({ ihdr(width, 1000, 8, 3), two_entries, chunk("IDAT", deflate(rows)), iend() });
    allocation_probe::reset();
    EXPECT_EQ(error_of(data), "Invalid palette index 2");
    EXPECT_LT(allocation_probe::largest(), std::size_t(1) << 20);
}

// Decodes data that must decode.
imaging::Picture decode(Bytes const& data)
{
    // An error is recorded as a failure without ending the test, and the caller goes on with a
    // default Picture. A test that reads pixels by position should therefore check the size first,
    // as GiveTheirPixels does.
    try {
        return imaging::decode_png(data);
    } catch (imaging::DecodeError const& error) {
        ADD_FAILURE() << "unexpected error: " << error.what();
        return {};
    }
}

// Gives width * height * 4 values, row by row, with the four channels of a pixel side by side.
// They stay at the picture's own depth, so opaque is 255 in an 8-bit picture and 65535 in a 16-bit
// one.
std::vector<std::uint16_t> pixels_of(imaging::Picture const& picture)
{
    std::vector<std::uint16_t> out;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x)
            for (int c = 0; c < 4; ++c)
                out.push_back(picture.channel(x, y, c));
    return out;
}

TEST(Decoder, ToleratedContentDecodes)
{
    // The grey samples 10, 20, 30 and 40, each repeated for red, green and blue and followed by an
    // opaque alpha.
    std::vector<std::uint16_t> const expected { 10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255 };
    Bytes const split_stream = deflate({ 0, 10, 20, 0, 30, 40 });
    // A third row, 50 and 60, follows the two that the header asks for.
    Bytes const too_much_data = deflate({ 0, 10, 20, 0, 30, 40, 0, 50, 60 });
    // The first chunk holds proper header data under the type abcd. The decoder is expected to
    // take the first chunk as the header whatever its type.
    Bytes const as_other_type = file({ chunk("abcd", header_data(2, 2, 8, 0)), grey_idat, iend() });
    struct Case {
        char const* name;
        Bytes data;
    };
    // Each file must give the very same pixels as the plain one, so the gamma chunk must not alter
    // samples. The 7-byte PLTE is an error in a palette image, see plte_length_7, but not here.
    // The stream is split after three bytes with an empty IDAT between the parts, so inflating
    // must go on across chunks. The one-byte tRNS is too short for a grey key, which takes two
    // bytes, and must not set has_alpha either.
    for (Case const& c : {
             Case { "data after IEND", [] { Bytes b = valid_grey; b.insert(b.end(), { 1, 2, 3, 4, 5 }); return b; }() },
             Case { "lower-case unknown chunk", file({ grey_header, chunk("zzZZ", { 9, 9 }), grey_idat, iend() }) },
             Case { "gamma and profile chunks", file({ grey_header, chunk("gAMA", { 0, 0, 0x3A, 0x98 }), chunk("iCCP", { 'p', 0, 0 }), grey_idat, iend() }) },
             Case { "first chunk of another type", as_other_type },
             Case { "PLTE of odd length outside palette images", file({ grey_header, chunk("PLTE", Bytes(7)), grey_idat, iend() }) },
             Case { "stream split over chunks, some empty",
                 file({ grey_header, chunk("IDAT", first_bytes(split_stream, 3)), chunk("IDAT", {}),
                     chunk("IDAT", Bytes(split_stream.begin() + 3, split_stream.end())), iend() }) },
             Case { "more data than the image needs", file({ grey_header, chunk("IDAT", too_much_data), iend() }) },
             Case { "short grey key ignored", file({ grey_header, chunk("tRNS", { 10 }), grey_idat, iend() }) },
         }) {
        SCOPED_TRACE(c.name);
        imaging::Picture const picture = decode(c.data);
        EXPECT_EQ(pixels_of(picture), expected);
        EXPECT_FALSE(picture.has_alpha);
    }
}

// A colour type and bit depth, and the samples of a small picture in it.
struct Format {
    int colour_type;
    int depth;
    // Samples stored for each pixel: 1 for grey and palette, 2 for grey with alpha, 3 for RGB, 4
    // for RGBA. It has to agree with colour_type, as raw_rows packs by it.
    int channels;
};

// Depends on its arguments alone, so raw_rows can store the samples and the test can later work
// out the expected pixels from the same call.
int sample_value(Format f, std::uint32_t x, std::uint32_t y, int c)
{
    int const max = (1 << f.depth) - 1;
    // The limit keeps an index both within the six entries and within the depth: 2 values at depth
    // 1, 4 at depth 2, 6 from depth 4 on. At depth 4, x = 4 and y = 1 give 7 % 6 = 1.
    if (f.colour_type == 3)
        return int(x + 3 * y) % std::min(6, max + 1);  // of six palette entries
    // The factor 263 spreads 16-bit samples over both bytes, so a lost or swapped byte shows: x =
    // 1, y = 0, c = 0 gives 37 at 8 bits but 9731, or 0x2603, at 16.
    return int((x * 37 + y * 101 + unsigned(c) * 59) * (f.depth == 16 ? 263 : 1)) % (max + 1);
}

// The rows of the picture, packed at its bit depth.
Bytes raw_rows(Format f, std::uint32_t width, std::uint32_t height)
{
    Bytes out;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rounded up to whole bytes, since each row starts on a new one: 13 pixels of 1 bit take
        // (13 + 7) / 8 = 2 bytes. The bytes start at zero, which the |= below relies on and which
        // leaves the padding bits zero. No filter type is stored here; filter_rows works on these
        // rows afterwards.
        Bytes row((width * unsigned(f.channels * f.depth) + 7) / 8);
        std::size_t bit = 0;
        for (std::uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < f.channels; ++c, bit += unsigned(f.depth)) {
                int const v = sample_value(f, x, y, c);
                if (f.depth == 16) {
                    row[bit / 8] = std::uint8_t(v >> 8);
                    row[bit / 8 + 1] = std::uint8_t(v);
                } else {
                    // The first sample goes into the highest bits. At depth 2 the second sample
                    // has bit = 2 and is shifted by 8 - 2 - 2 = 4. Depths below 16 here divide 8,
                    // so a sample does not cross into the next byte.
                    row[bit / 8] |= std::uint8_t(v << (8 - f.depth - int(bit % 8)));
                }
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void PrintTo(Format const& f, std::ostream* out)
{
    *out << "colour type " << f.colour_type << ", depth " << f.depth;
}

class Formats : public testing::TestWithParam<Format> { };

// Every colour type and bit depth: samples widened by the ratio to the
// largest value (the same as repeating their bits), 16-bit ones kept whole;
// the alpha flag only for alpha channels and tRNS.
TEST_P(Formats, GiveTheirPixels)
{
    Format const f = GetParam();
    // 13 pixels do not fill whole bytes at depths 1, 2 and 4, so those rows end in padding that
    // must not become pixels.
    std::uint32_t const width = 13;
    // Five rows, so that r % 5 below gives each of the filter types 0 to 4 to one row.
    std::uint32_t const height = 5;
    Bytes const rows = raw_rows(f, width, height);
    std::size_t const row_bytes = rows.size() / height;
    // Filters look back by whole bytes and by at least one: for 1-bit grey 1 * 1 / 8 is 0, which
    // max raises to 1.
    Bytes const data = filter_rows(rows, row_bytes, std::size_t(std::max(1, f.channels * f.depth / 8)), [](std::size_t r) { return int(r % 5); });
    // Six entries at every depth, although 1-bit indices reach only two and 2-bit ones four. The
    // decoder is expected to accept the surplus.
    Bytes const palette { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60 };
    Bytes const alphas { 0, 128, 255, 7 };  // entries 4 and 5 stay opaque
    Bytes const png = f.colour_type == 3
        ? file({ ihdr(width, height, f.depth, 3), chunk("PLTE", palette), chunk("tRNS", alphas), chunk("IDAT", deflate(data)), iend() })
        : file({ ihdr(width, height, f.depth, f.colour_type), chunk("IDAT", deflate(data)), iend() });

    imaging::Picture const picture = decode(png);
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    EXPECT_EQ(picture.sixteen_bit, f.depth == 16);
    // Type 3 has alpha through the tRNS chunk added above, types 4 and 6 through their own
    // channel. Types 0 and 2 are written without tRNS here.
    EXPECT_EQ(picture.has_alpha, f.colour_type >= 3);
    int const max = (1 << f.depth) - 1;
    int const channel_max = f.depth == 16 ? 65535 : 255;
    // The division is exact, since 255 is a multiple of 1, 3, 15 and 255: the 2-bit sample 2
    // becomes 2 * 255 / 3 = 170, its bits 10 repeated four times.
    auto widened = [&](int v) { return f.depth == 16 ? v : v * 255 / max; };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::array<int, 4> expected;
            switch (f.colour_type) {
            case 0:
                expected = { widened(sample_value(f, x, y, 0)), widened(sample_value(f, x, y, 0)), widened(sample_value(f, x, y, 0)), channel_max };
                break;
            case 2:
                expected = { widened(sample_value(f, x, y, 0)), widened(sample_value(f, x, y, 1)), widened(sample_value(f, x, y, 2)), channel_max };
                break;
            case 3: {
                int const i = sample_value(f, x, y, 0);
                // Index 3 gives 0, 0, 255 with alpha 7, while index 4 gives 10, 20, 30 and lies
                // past the end of alphas, hence 255.
                expected = { palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], i < 4 ? alphas[i] : 255 };
                break;
            }
            case 4:
                expected = { widened(sample_value(f, x, y, 0)), widened(sample_value(f, x, y, 0)), widened(sample_value(f, x, y, 0)),
                    widened(sample_value(f, x, y, 1)) };
                break;
            default:
                expected = { widened(sample_value(f, x, y, 0)), widened(sample_value(f, x, y, 1)), widened(sample_value(f, x, y, 2)),
                    widened(sample_value(f, x, y, 3)) };
                break;
            }
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(picture.channel(x, y, c), expected[c]) << "pixel " << x << "," << y << " channel " << c;
        }
    }
}

// These are the 15 pairs of colour type and bit depth that PNG permits. The third number is the
// channel count that goes with the type.
INSTANTIATE_TEST_SUITE_P(Decoder, Formats,
    testing::Values(Format { 0, 1, 1 }, Format { 0, 2, 1 }, Format { 0, 4, 1 }, Format { 0, 8, 1 }, Format { 0, 16, 1 },
        Format { 2, 8, 3 }, Format { 2, 16, 3 }, Format { 3, 1, 1 }, Format { 3, 2, 1 }, Format { 3, 4, 1 }, Format { 3, 8, 1 },
        Format { 4, 8, 2 }, Format { 4, 16, 2 }, Format { 6, 8, 4 }, Format { 6, 16, 4 }),
    [](auto const& test) {
        return "type" + std::to_string(test.param.colour_type) + "_depth" + std::to_string(test.param.depth);
    });

// The same picture stored interlaced and not gives the same pixels, at
// sizes where some passes are empty.
TEST(Decoder, InterlacedEqualsNonInterlaced)
{
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        int depth;
        int colour_type;
        std::size_t pixel_bytes;
    };
    // A 1 x 1 image has its only pixel in the first pass. At 3 x 2 the second, third and fifth
    // passes are empty, as they start at column 4, row 4 and row 2. At 9 x 1 the passes that start
    // below row 0 are empty. An empty pass has no bytes in the stream, not even a filter type.
    for (Case const c : { Case { 1, 1, 8, 0, 1 }, Case { 3, 2, 8, 2, 3 }, Case { 5, 9, 16, 6, 8 }, Case { 33, 17, 8, 4, 2 },
             Case { 9, 1, 16, 0, 2 } }) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " type " << c.colour_type);
        Bytes pixels(c.width * c.height * c.pixel_bytes);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t(i * 7 % 251);
        auto encode = [&](bool interlaced) {
            return file({ ihdr(c.width, c.height, c.depth, c.colour_type, interlaced),
                chunk("IDAT", deflate(image_data(pixels, c.width, c.height, c.pixel_bytes, interlaced))), iend() });
        };
        // If both failed to decode, two empty lists would compare equal, but decode has already
        // recorded the failures.
        EXPECT_EQ(pixels_of(decode(encode(true))), pixels_of(decode(encode(false))));
    }
}

// Every filter type over small sample values, where Paeth's predictors tie
// often.
TEST(Decoder, FiltersRoundTrip)
{
    std::uint32_t const width = 16;
    std::uint32_t const height = 20;
    Bytes pixels(width * height * 3);
    // A fixed start makes the same picture in every run. The unsigned arithmetic wraps around by
    // definition, and the value is taken from bits 16 and 17 because the lowest bits of such a
    // generator repeat quickly.
    unsigned state = 12345;
    for (auto& p : pixels) {
        state = state * 1103515245 + 12345;
        p = std::uint8_t((state >> 16) % 4);
    }
    imaging::Picture const picture
        = decode(file({ ihdr(width, height, 8, 2), chunk("IDAT", deflate(image_data(pixels, width, height, 3, false))), iend() }));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(picture.channel(x, y, c), pixels[(y * width + x) * 3 + c]) << x << "," << y;
}

// Paeth ties go to the left neighbour, then the one above, then upper left.
// Row 0 holds upper-left c and above b; row 1 holds left a = 0 and a
// residual of 10 that adds to the chosen predictor.
TEST(Decoder, PaethBreaksTiesLeftThenAbove)
{
    struct Case {
        std::uint8_t upper_left;
        std::uint8_t above;
        std::uint8_t first_residual;  // makes the left pixel 0
        // The residual 10 added to the right predictor. Taking the upper left pixel instead would
        // give 12 in the first case and 11 in the second.
        std::uint8_t expected;
    };
    // a=0 b=3 c=2: pa == pc, the left wins. a=0 b=3 c=1: pb == pc, above wins.
    for (Case const c : { Case { 2, 3, 254, 10 }, Case { 1, 3, 255, 13 } }) {
        // In the second row the first pixel has nothing to its left, so its predictor is the pixel
        // above: 2 + 254 = 256 wraps to 0. For the next one a + b - c is 0 + 3 - 2 = 1, at
        // distances 1, 2 and 1 from left, above and upper left, so left wins and 0 + 10 = 10. With
        // c = 1 it is 2, at distances 2, 1 and 1, so above wins and 3 + 10 = 13.
        Bytes const data { 0, c.upper_left, c.above, 4, c.first_residual, 10 };
        imaging::Picture const picture = decode(file({ ihdr(2, 2, 8, 0), chunk("IDAT", deflate(data)), iend() }));
        EXPECT_EQ(picture.channel(0, 1, 0), 0);
        EXPECT_EQ(picture.channel(1, 1, 0), c.expected);
    }
}

// Keys are compared with the raw samples at the image's bit depth and make
// matching pixels fully transparent.
TEST(Decoder, TransparentKeys)
{
    // A key holds two bytes for each colour channel, even in an 8-bit image.
    Bytes const rgb_key = [] { Bytes b; put_u16(b, 1); put_u16(b, 2); put_u16(b, 3); return b; }();
    // The middle pixel differs from the key in blue alone and must stay opaque, so all three
    // channels have to match. Matching pixels keep their colour and lose only their alpha.
    imaging::Picture const rgb = decode(file({ ihdr(3, 1, 8, 2), chunk("tRNS", rgb_key),
        chunk("IDAT", deflate({ 0, 1, 2, 3, 1, 2, 4, 1, 2, 3 })), iend() }));
    EXPECT_TRUE(rgb.has_alpha);
    EXPECT_EQ(pixels_of(rgb), (std::vector<std::uint16_t> { 1, 2, 3, 0, 1, 2, 4, 255, 1, 2, 3, 0 }));

    // 4-bit grey: key 3 matches sample 3 (shown as 0x33), key 0x33 matches nothing.
    Bytes const grey_data = deflate({ 0, 0x35, 0, 0x33 });
    for (auto [key, alpha_of_3] : { std::pair { 3, 0 }, std::pair { 0x33, 255 } }) {
        Bytes k;
        put_u16(k, std::uint16_t(key));
        imaging::Picture const grey = decode(file({ ihdr(2, 2, 4, 0), chunk("tRNS", k), chunk("IDAT", grey_data), iend() }));
        // The flag follows from the tRNS chunk and not from a match, so it is set for the key 0x33
        // too.
        EXPECT_TRUE(grey.has_alpha);
        EXPECT_EQ(grey.channel(0, 0, 0), 0x33);
        EXPECT_EQ(grey.channel(0, 0, 3), alpha_of_3);
        EXPECT_EQ(grey.channel(1, 0, 3), 255);
        EXPECT_EQ(grey.channel(1, 1, 3), alpha_of_3);
    }

    // 16-bit colour: the key is compared whole.
    Bytes key16;
    for (std::uint16_t v : { 0x1234, 0x5678, 0x9ABC })
        put_u16(key16, v);
    // The second pixel differs from the key in the last byte only, 0xBD for 0xBC. Comparing after
    // a reduction to 8 bits would make it transparent as well.
    Bytes const rows { 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD };
    imaging::Picture const deep = decode(file({ ihdr(2, 1, 16, 2), chunk("tRNS", key16), chunk("IDAT", deflate(rows)), iend() }));
    EXPECT_EQ(deep.channel(0, 0, 3), 0);
    EXPECT_EQ(deep.channel(1, 0, 3), 65535);
}

// 16-bit grey keeps its samples whole and reduces them to the nearest 8-bit
// value for display.
TEST(Decoder, SixteenBitGrey)
{
    imaging::Picture const picture = decode(file({ ihdr(4, 1, 16, 0),
        chunk("IDAT", deflate({ 0, 0x00, 0x00, 0x00, 0xFF, 0x80, 0x80, 0xFF, 0xFF })), iend() }));
    ASSERT_TRUE(picture.sixteen_bit);
    EXPECT_FALSE(picture.has_alpha);
    EXPECT_EQ(pixels_of(picture),
        (std::vector<std::uint16_t> { 0, 0, 0, 65535, 0xFF, 0xFF, 0xFF, 65535, 0x8080, 0x8080, 0x8080, 65535, 65535, 65535, 65535, 65535 }));
    std::vector<int> reduced;
    for (std::uint32_t x = 0; x < 4; ++x)
        reduced.push_back(picture.channel8(x, 0, 1));
    // 0x00FF is 255, and 255 / 257 is nearly 1, so it rounds to 1, where keeping just the high
    // byte would give 0. 0x8080 is exactly 128 * 257.
    EXPECT_EQ(reduced, (std::vector<int> { 0, 1, 128, 255 }));
    EXPECT_EQ(picture.channel8(0, 0, 3), 255);
}

// A later PLTE replaces the palette, alpha included.
TEST(Decoder, LaterPaletteReplacesEarlier)
{
    // The tRNS gives entry 0 of the first palette the alpha 5. The second PLTE brings both entries
    // back to 255, yet has_alpha stays set because a tRNS was accepted.
    imaging::Picture const picture = decode(file({ palette_header, two_entries, chunk("tRNS", { 5 }),
        chunk("PLTE", { 1, 2, 3, 4, 5, 6 }), palette_idat, iend() }));
    EXPECT_TRUE(picture.has_alpha);
    EXPECT_EQ(pixels_of(picture), (std::vector<std::uint16_t> { 1, 2, 3, 255, 4, 5, 6, 255 }));
}

// The fuzzing seeds and every file that once broke the decoder: each decodes
// or fails with a decoding error (sanitizer builds catch what else happens).
TEST(Decoder, FuzzCorpusDecodesOrFails)
{
    std::size_t files = 0;
    for (auto const& entry : std::filesystem::directory_iterator(LOGOVIEW_FUZZ_CORPUS)) {
        SCOPED_TRACE(entry.path().filename().string());
        Bytes const data = test_support::read_file(entry.path());
        // Only DecodeError counts as an orderly failure. Any other exception leaves the loop and
        // fails the test, with the file's name from SCOPED_TRACE on the failures reported inside
        // it.
        try {
            imaging::decode_png(data);
        } catch (imaging::DecodeError const&) {
        }
        ++files;
    }
    // Without this an empty folder would pass with nothing tested.
    EXPECT_GT(files, 0u);
}

} // namespace
