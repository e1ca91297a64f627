// Builds PNG files for tests, chunk by chunk, with correct CRCs unless a test
// damages them on purpose.
#pragma once

#include "imaging/bytes.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace png_builder {

using Bytes = std::vector<std::uint8_t>;

inline void put_u32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

inline void put_u16(Bytes& out, std::uint16_t value)
{
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

inline Bytes signature()
{
    return { bytes::png_signature.begin(), bytes::png_signature.end() };
}

// One chunk: length, type, data and the CRC over type and data.
inline Bytes chunk(std::string_view type, Bytes const& data)
{
    Bytes out;
    put_u32(out, std::uint32_t(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong const crc = crc32(0, out.data() + 4, uInt(out.size() - 4));
    put_u32(out, std::uint32_t(crc));
    return out;
}

inline Bytes header_data(std::uint32_t width, std::uint32_t height, int depth, int colour_type, int interlace = 0,
    int compression = 0, int filter = 0)
{
    Bytes out;
    put_u32(out, width);
    put_u32(out, height);
    for (int byte : { depth, colour_type, compression, filter, interlace })
        out.push_back(std::uint8_t(byte));
    return out;
}

inline Bytes ihdr(std::uint32_t width, std::uint32_t height, int depth, int colour_type, int interlace = 0)
{
    return chunk("IHDR", header_data(width, height, depth, colour_type, interlace));
}

inline Bytes iend()
{
    return chunk("IEND", {});
}

// A zlib stream holding data.
inline Bytes deflate(Bytes const& data, int level = 9)
{
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// Signature followed by the given pieces.
inline Bytes file(std::initializer_list<Bytes> pieces)
{
    Bytes out = signature();
    for (Bytes const& piece : pieces)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

inline std::uint8_t paeth(int a, int b, int c)
{
    int const p = a + b - c;
    int const pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters rows of raw bytes (each row_bytes long) the way an encoder does,
// row r with filter type filter_of(r), and prefixes each with its type.
template<typename FilterOf>
Bytes filter_rows(Bytes const& raw, std::size_t row_bytes, std::size_t pixel_bytes, FilterOf filter_of)
{
    Bytes out;
    std::size_t const rows = row_bytes ? raw.size() / row_bytes : 0;
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t const* row = raw.data() + r * row_bytes;
        std::uint8_t const* above = r ? row - row_bytes : nullptr;
        int const type = filter_of(r);
        out.push_back(std::uint8_t(type));
        for (std::size_t i = 0; i < row_bytes; ++i) {
            int const a = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
            int const b = above ? above[i] : 0;
            int const c = above && i >= pixel_bytes ? above[i - pixel_bytes] : 0;
            int const predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
            out.push_back(std::uint8_t(row[i] - predicted));
        }
    }
    return out;
}

// The image data of a picture of whole-byte pixels (pixel_bytes each, rows
// top first), Adam7-interlaced or not, filtered with types cycling through
// 0 to 4.
inline Bytes image_data(Bytes const& pixels, std::uint32_t width, std::uint32_t height, std::size_t pixel_bytes, bool interlaced)
{
    auto cycle = [](std::size_t r) { return int(r % 5); };
    if (!interlaced)
        return filter_rows(pixels, width * pixel_bytes, pixel_bytes, cycle);
    static constexpr int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 }, { 0, 2, 2, 4 },
        { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
    Bytes out;
    for (auto const& pass : passes) {
        Bytes sub;
        std::size_t columns = 0;
        for (std::uint32_t y = pass[1]; y < height; y += pass[3]) {
            columns = 0;
            for (std::uint32_t x = pass[0]; x < width; x += pass[2], ++columns) {
                auto const* p = pixels.data() + (std::size_t(y) * width + x) * pixel_bytes;
                sub.insert(sub.end(), p, p + pixel_bytes);
            }
        }
        if (columns == 0)
            continue;
        Bytes const filtered = filter_rows(sub, columns * pixel_bytes, pixel_bytes, cycle);
        out.insert(out.end(), filtered.begin(), filtered.end());
    }
    return out;
}

using Rgba = std::array<std::uint8_t, 4>;

// An 8-bit PNG whose pixels come from colour_at(x, y): RGBA (colour type 6)
// with alpha, RGB (colour type 2) without.
template<typename ColourAt>
Bytes picture(std::uint32_t width, std::uint32_t height, bool alpha, ColourAt const& colour_at)
{
    std::size_t const channels = alpha ? 4 : 3;
    Bytes pixels;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            Rgba c = colour_at(x, y);
            pixels.insert(pixels.end(), c.begin(), c.begin() + static_cast<std::ptrdiff_t>(channels));
        }
    }
    return file({ ihdr(width, height, 8, alpha ? 6 : 2), chunk("IDAT", deflate(image_data(pixels, width, height, channels, false))),
        iend() });
}

} // namespace png_builder
