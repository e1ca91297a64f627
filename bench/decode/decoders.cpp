/*
 * Runs the same PNG files through interchangeable decoding routines, so that their time and memory
 * can be compared. load_corpus reads each file, joins its IDAT data and works out from the header
 * how many bytes that data inflates to. The picture decoders start from the whole file content,
 * while the two inflaters take the joined data and need that exact size. A routine returns the
 * first byte of its output, which gives the caller a result to hold on to, and the library
 * wrappers throw when their library reports an error.
 */
#include "bench/decode/decoders.h"
#include "bench/libpng_rgba.h"

#include "imaging/png_decoder.h"
#include "tools/read_file.h"

#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace decode_bench {

namespace {

// PNG stores numbers with the high byte first: 0, 0, 0, 184 gives 184. The casts come before the
// shifts because a byte of 128 or more, shifted by 24 as an int, would not fit.
std::uint32_t read_u32(std::uint8_t const* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Size of the inflated image data of a header: every pass's rows, each with
// its filter byte.
std::size_t filtered_size(std::uint8_t const* ihdr)
{
    std::size_t const width = read_u32(ihdr);
    std::size_t const height = read_u32(ihdr + 4);
    int const depth = ihdr[8];
    // Samples per pixel, indexed by the PNG colour type: type 2 (RGB) gives 3, type 6 (RGBA) gives
    // 4. A type above 6 makes at() throw.
    int const channels = std::array { 1, 0, 3, 1, 2, 0, 4 }.at(ihdr[9]);
    struct Pass {
        std::size_t x, y, dx, dy;
    };
    std::array<Pass, 7> const adam7 { { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 }, { 0, 2, 2, 4 },
        { 1, 0, 2, 2 }, { 0, 1, 1, 2 } } };
    std::span<Pass const> const passes = ihdr[12] ? std::span<Pass const>(adam7) : std::span<Pass const>(adam7.data(), 0);
    // Counts the positions start, start + step and so on below size: 184 columns from 4 in steps
    // of 8 give 179 / 8 + 1 = 23. The test keeps the unsigned subtraction from wrapping when a
    // small image has nothing in a pass.
    auto extent = [](std::size_t size, std::size_t start, std::size_t step) { return size > start ? (size - start - 1) / step + 1 : 0; };
    // Bits are rounded up to whole bytes in each row, plus one filter byte: 184 RGB pixels of 8
    // bits take 553 bytes, and 181 such rows 100093. A pass without columns has no rows at all, so
    // not even filter bytes.
    auto rows_size = [&](std::size_t columns, std::size_t rows) {
        return columns ? rows * (1 + (columns * channels * depth + 7) / 8) : 0;
    };
    if (passes.empty())
        return rows_size(width, height);
    std::size_t total = 0;
    for (Pass const& pass : passes)
        total += rows_size(extent(width, pass.x, pass.dx), extent(height, pass.y, pass.dy));
    return total;
}

void fail(char const* what)
{
    throw std::runtime_error(what);
}

// libpng reading from memory, expanded to RGBA the way this program's
// decoder expands: palette and narrow grey widened, tRNS turned into alpha,
// opaque alpha added where there is none, 16-bit samples in native order.
struct MemoryReader {
    std::uint8_t const* data;
    std::size_t left;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return; it jumps back to the setjmp in decode_libpng.
    if (count > reader->left)
        png_error(png, "read past the end");
    std::memcpy(out, reader->data, count);
    reader->data += count;
    reader->left -= count;
}

std::uint8_t decode_libpng(CorpusFile const& file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader { file.content.data(), file.content.size() };
    // Owned outside the setjmp scope, so that a longjmp leaks nothing.
    std::unique_ptr<std::uint8_t[]> pixels;
    std::vector<png_bytep> rows;
    // Volatile because it changes between setjmp and a possible longjmp; an ordinary local would
    // have an indeterminate value afterwards.
    bool volatile ok = false;
    // The first return is 0 and enters the block. An error inside libpng returns here again with
    // another value, skipping to the clean-up with ok still false.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &reader, read_from_memory);
        libpng_read_info_as_rgba(png, info);
        std::size_t const height = png_get_image_height(png, info);
        std::size_t const row_bytes = png_get_rowbytes(png, info);
        pixels = std::make_unique_for_overwrite<std::uint8_t[]>(row_bytes * height);
        rows.resize(height);
        for (std::size_t y = 0; y < height; ++y)
            rows[y] = pixels.get() + y * row_bytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        ok = true;
    }
    // Reached on success and failure alike, and before fail throws, so the libpng structures are
    // released either way.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok)
        fail("libpng failed");
    return pixels[0];
}

std::uint8_t decode_libspng(CorpusFile const& file)
{
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr ihdr;
    // Both calls return 0 on success; the header is read only once the buffer has been accepted.
    if (spng_set_png_buffer(ctx.get(), file.content.data(), file.content.size()) || spng_get_ihdr(ctx.get(), &ihdr))
        fail("libspng failed on the header");
    // 16-bit files keep their 16-bit samples, and every other depth becomes 8-bit RGBA.
    int const format = ihdr.bit_depth == 16 ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
    std::size_t size = 0;
    if (spng_decoded_image_size(ctx.get(), format, &size))
        fail("libspng failed on the size");
    auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (spng_decode_image(ctx.get(), pixels.get(), size, format, SPNG_DECODE_TRNS))
        fail("libspng failed");
    return pixels[0];
}

std::uint8_t decode_logoview(CorpusFile const& file)
{
    imaging::Picture const picture = imaging::decode_png(file.content);
    return picture.pixels[0];
}

std::uint8_t inflate_zlib(CorpusFile const& file)
{
    auto out = std::make_unique_for_overwrite<std::uint8_t[]>(file.filtered_size);
    // Goes in as the room available and comes back as the bytes written, so output that is too
    // short is caught as well.
    uLongf size = uLongf(file.filtered_size);
    if (uncompress(out.get(), &size, file.compressed.data(), uLong(file.compressed.size())) != Z_OK || size != file.filtered_size)
        fail("zlib failed");
    return out[0];
}

std::uint8_t inflate_libdeflate(CorpusFile const& file)
{
    // Made on the first call and kept for the whole process, so later runs do not pay for setting
    // it up.
    static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
    auto out = std::make_unique_for_overwrite<std::uint8_t[]>(file.filtered_size);
    // With null for the actual size, libdeflate succeeds only if the output fills filtered_size
    // exactly.
    if (libdeflate_zlib_decompress(decompressor, file.compressed.data(), file.compressed.size(), out.get(), file.filtered_size, nullptr)
        != LIBDEFLATE_SUCCESS)
        fail("libdeflate failed");
    return out[0];
}

// libpng must stay second, since libpng_decoder picks it by index as the base of the ratios.
constexpr std::array<Decoder, 5> all_decoders { {
    { "logoview", decode_logoview },
    { "libpng", decode_libpng },
    { "libspng", decode_libspng },
    { "zlib inflate", inflate_zlib },
    { "libdeflate inflate", inflate_libdeflate },
} };

} // namespace

std::vector<CorpusFile> load_corpus(std::filesystem::path const& folder)
{
    std::array<std::pair<char const*, char const*>, 7> const files { {
        { "photo RGB", "photo_rgb8.png" },
        { "RGBA", "photo_rgba8.png" },
        { "Adam7", "photo_rgb8_adam7.png" },
        { "palette", "screen_pal8.png" },
        { "grey 16", "grey16.png" },
        { "logo", "logo_rgba8.png" },
        { "184x181", "small_rgb8_184x181.png" },
    } };
    std::vector<CorpusFile> corpus;
    for (auto const& [label, name] : files) {
        auto content = read_whole_file(folder / name);
        if (!content)
            throw std::runtime_error("cannot read " + (folder / name).string());
        CorpusFile file { label, std::move(*content), {}, 0 };
        // The chunks of a well-formed file: the header first, IDATs gathered.
        for (std::size_t at = 8; at + 12 <= file.content.size();) {
            std::uint8_t const* chunk = file.content.data() + at;
            // Counts the chunk's data alone. The step below adds 12 for length, type and CRC: an
            // IHDR of 13 bytes at offset 8 puts the next chunk at 33.
            std::size_t const length = read_u32(chunk);
            if (std::memcmp(chunk + 4, "IHDR", 4) == 0)
                file.filtered_size = filtered_size(chunk + 8);
            else if (std::memcmp(chunk + 4, "IDAT", 4) == 0)
                file.compressed.insert(file.compressed.end(), chunk + 8, chunk + 8 + length);
            at += 12 + length;
        }
        corpus.push_back(std::move(file));
    }
    return corpus;
}

std::span<Decoder const> decoders()
{
    // The table has static storage, so callers may keep references to its entries and compare
    // their addresses.
    return all_decoders;
}

Decoder const& libpng_decoder()
{
    return all_decoders[1];
}

} // namespace decode_bench
