/*
 * Turns a raw pixel buffer into a complete PNG in memory and saves byte buffers to disk.
 * encode_png checks the buffer size, then appends the signature and the chunks in order to one
 * vector, each chunk through put_chunk, which adds length and CRC. The image data passes through
 * filter_rows, which puts a filter number before each row, and then deflate_all, which compresses
 * the result in one call. Failures leave as exceptions, so a caller never gets a partial image.
 */
#include "tools/png_writer.h"

#include "imaging/bytes.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <zlib.h>

namespace tools {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_chunk(std::vector<std::uint8_t>& out, char const (&type)[5], std::span<std::uint8_t const> data)
{
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    std::size_t const start = out.size();
    // A literal such as "IHDR" fills five chars with its closing NUL; only the four letters are
    // written.
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and the data, not the length.
    uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

int paeth(int a, int b, int c)
{
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, then c; a decoder repeats this choice, so the order must stay. With a
    // = 10, b = 20 and c = 15, p is 15 and the distances are 5, 5 and 0, which gives c.
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Filters every row with whichever of the five filters gives the smallest sum
// of absolute differences, the usual heuristic for compressing well.
std::vector<std::uint8_t> filter_rows(std::uint32_t height, std::size_t stride, std::size_t bpp,
    std::span<std::uint8_t const> pixels)
{
    std::vector<std::uint8_t> out;
    out.reserve(height * (stride + 1));
    std::vector<std::uint8_t> zero_row(stride, 0);
    std::vector<std::uint8_t> candidate(stride);
    std::vector<std::uint8_t> best(stride);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t const* row = pixels.data() + y * stride;
        std::uint8_t const* up = y ? row - stride : zero_row.data();
        long best_score = -1;
        std::uint8_t best_filter = 0;
        for (std::uint8_t filter = 0; filter < 5; ++filter) {
            long score = 0;
            for (std::size_t i = 0; i < stride; ++i) {
                // The neighbours are unfiltered bytes: a is the same channel one pixel to the
                // left, b the byte above, c the one above a. Those outside the image count as 0.
                int a = i >= bpp ? row[i - bpp] : 0;
                int b = up[i];
                int c = i >= bpp ? up[i - bpp] : 0;
                int predictor = 0;
                switch (filter) {
                case 1: predictor = a; break;
                case 2: predictor = b; break;
                case 3: predictor = (a + b) / 2; break;
                case 4: predictor = paeth(a, b, c); break;
                default: break;
                }
                // The difference wraps modulo 256 and a decoder adds the predictor back the same
                // way: 3 - 5 is stored as 254, which the score counts as 2.
                auto value = static_cast<std::uint8_t>(row[i] - predictor);
                candidate[i] = value;
                score += value < 128 ? value : 256 - value;
            }
            if (best_score < 0 || score < best_score) {
                best_score = score;
                best_filter = filter;
                best.swap(candidate);
            }
        }
        out.push_back(best_filter);
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

std::vector<std::uint8_t> deflate_all(std::span<std::uint8_t const> data)
{
    z_stream stream {};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives room for the worst case, so the single Z_FINISH call below can take all
    // the input and end the stream.
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Freed before the result is tested, so the throw below does not leak zlib's state.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

} // namespace

std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, PngColor color,
    std::span<std::uint8_t const> pixels, std::span<PngText const> texts)
{
    std::size_t const bpp = color == PngColor::Rgb ? 3 : 4;
    std::size_t const stride = width * bpp;
    // filter_rows reads height rows of stride bytes without checking bounds, so the size must
    // match exactly: 2 x 2 RGBA needs 16 bytes.
    if (width == 0 || height == 0 || pixels.size() != stride * height)
        throw std::invalid_argument("pixel buffer does not match the image size");

    std::vector<std::uint8_t> out(bytes::png_signature.begin(), bytes::png_signature.end());

    std::vector<std::uint8_t> ihdr;
    put_u32(ihdr, width);
    put_u32(ihdr, height);
    ihdr.push_back(8);                                   // bit depth
    ihdr.push_back(color == PngColor::Rgb ? 2 : 6);      // colour type
    ihdr.insert(ihdr.end(), { 0, 0, 0 });                // compression, filter, interlace
    put_chunk(out, "IHDR", ihdr);

    for (auto const& text : texts) {
        if (text.keyword.empty() || text.keyword.size() > 79)
            throw std::invalid_argument("tEXt keyword must have 1 to 79 bytes");
        std::vector<std::uint8_t> data(text.keyword.begin(), text.keyword.end());
        data.push_back(0);
        data.insert(data.end(), text.text.begin(), text.text.end());
        put_chunk(out, "tEXt", data);
    }

    put_chunk(out, "IDAT", deflate_all(filter_rows(height, stride, bpp, pixels)));
    put_chunk(out, "IEND", {});
    return out;
}

void write_file(std::filesystem::path const& path, std::span<std::uint8_t const> bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing pushes out buffered bytes; a failed open or write has already set the stream's fail
    // state, so this test reports those too.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path.string());
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}

} // namespace tools
