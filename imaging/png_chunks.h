// Reading a PNG file's chunks: the signature, the header, and one function
// per chunk the decoder uses, each with its rules. Internal to the decoder.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace imaging::detail {

// Colour types as the header stores them. A header may hold other values,
// which are refused once every chunk has been read.
enum class ColourType : std::uint8_t {
    Grey = 0,
    Rgb = 2,
    Palette = 3,
    GreyAlpha = 4,
    RgbAlpha = 6,
};

struct Header {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    int bit_depth { 0 };
    ColourType colour_type { ColourType::Grey };
    bool interlaced { false };

    // Samples per pixel of a colour type and bit depth that PNG allows, else 0.
    int channels() const;
    int bits_per_pixel() const { return channels() * bit_depth; }
    // Bytes of a pixel as the filters see them: at least 1.
    std::size_t pixel_bytes() const { return std::size_t(std::max(1, bits_per_pixel() / 8)); }
    // Bytes of a filtered row of columns pixels, without its filter byte.
    std::uint64_t row_bytes(std::uint64_t columns) const { return (columns * unsigned(bits_per_pixel()) + 7) / 8; }
};

struct PaletteEntry {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
};

using ChunkType = std::array<char, 4>;

struct Chunk {
    ChunkType type {};
    std::span<std::uint8_t const> data;
    // The CRC stored after the data.
    std::uint32_t crc { 0 };

    bool is(char const (&name)[5]) const;
};

// Reads the chunks of one file held in memory and keeps what they say.
// Failures throw DecodeError.
class ChunkReader {
public:
    explicit ChunkReader(std::span<std::uint8_t const> data)
        : m_data(data)
    {
    }

    void read_signature();
    // The first chunk is the header, whatever its type says.
    void read_header();
    // Every chunk up to IEND, its errors raised, before any pixel is decoded.
    void read_chunks();
    // Refuses colour types and bit depths that PNG does not define.
    void check_format() const;
    // Checks the CRCs, not yet checked, of the image data chunks up to the
    // one ending at end; the CRC of image data is checked where it is read.
    void check_image_data_crcs(std::uint8_t const* end);
    void check_all_image_data_crcs() { check_image_data_crcs(m_data.data() + m_data.size()); }

    Header const& header() const { return m_header; }
    std::span<PaletteEntry const> palette() const { return m_palette; }
    // Whether a tRNS chunk took effect.
    bool has_transparency() const { return m_transparency; }
    // The transparent key of grey and colour images, if a tRNS chunk set one.
    std::optional<std::array<std::uint16_t, 3>> key() const;
    // The pieces of image data, one zlib stream, in order.
    std::span<std::span<std::uint8_t const> const> image_data() const { return m_pieces; }
    std::uint64_t image_data_size() const { return m_image_data_size; }

private:
    Chunk read_chunk(bool first);
    void process_chunk(Chunk const& chunk);
    void process_plte(Chunk const& chunk);
    void process_trns(Chunk const& chunk);
    void process_idat(Chunk const& chunk);

    std::span<std::uint8_t const> m_data;
    std::size_t m_offset { 0 };
    Header m_header;
    std::vector<PaletteEntry> m_palette;
    bool m_transparency { false };
    // For grey and colour images, compared with raw samples.
    std::array<std::uint16_t, 3> m_key {};
    std::vector<Chunk> m_image_data_chunks;
    std::vector<std::span<std::uint8_t const>> m_pieces;
    std::uint64_t m_image_data_size { 0 };
    std::size_t m_crcs_checked { 0 };
};

} // namespace imaging::detail
