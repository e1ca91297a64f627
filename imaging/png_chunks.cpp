#include "imaging/png_chunks.h"

#include "imaging/bytes.h"
#include "imaging/crc32.h"
#include "imaging/png_error.h"

#include <cstring>
#include <string_view>

namespace imaging::detail {

namespace {

constexpr std::uint32_t max_chunk_length = 0x7FFFFFFF;

std::uint32_t crc_of(Chunk const& chunk)
{
    std::uint32_t const crc = crc32_update(0, { reinterpret_cast<std::uint8_t const*>(chunk.type.data()), 4 });
    return crc32_update(crc, chunk.data);
}

} // namespace

int Header::channels() const
{
    bool const wide = bit_depth == 8 || bit_depth == 16;
    bool const narrow = bit_depth == 1 || bit_depth == 2 || bit_depth == 4 || bit_depth == 8;
    switch (colour_type) {
    case ColourType::Grey:
        return wide || narrow ? 1 : 0;
    case ColourType::Rgb:
        return wide ? 3 : 0;
    case ColourType::Palette:
        return narrow ? 1 : 0;
    case ColourType::GreyAlpha:
        return wide ? 2 : 0;
    case ColourType::RgbAlpha:
        return wide ? 4 : 0;
    }
    return 0;
}

bool Chunk::is(char const (&name)[5]) const
{
    return std::memcmp(type.data(), name, 4) == 0;
}

void ChunkReader::read_signature()
{
    if (!bytes::starts_with_png_signature(m_data))
        fail(PngError::WrongImageFormat);
    m_offset = bytes::png_signature.size();
}

// Reads the next chunk whole and checks its CRC. Any damage to the first
// chunk means the content is no PNG at all. Content that ends where a chunk
// or its CRC should be is cut short like a chunk's data.
Chunk ChunkReader::read_chunk(bool first)
{
    auto check = [first](bool ok, PngError error) {
        if (!ok)
            fail(first ? PngError::WrongImageFormat : error);
    };
    std::size_t const left = m_data.size() - m_offset;
    check(left >= 8, PngError::ChunkBeyondStream);
    std::uint8_t const* start = m_data.data() + m_offset;
    std::uint32_t const length = bytes::read_u32_be(start);
    Chunk chunk;
    std::memcpy(chunk.type.data(), start + 4, 4);
    check(length <= max_chunk_length, PngError::InvalidChunkLength);
    check(left - 8 >= length, PngError::ChunkBeyondStream);
    chunk.data = m_data.subspan(m_offset + 8, length);
    check(left - 8 - length >= 4, PngError::ChunkBeyondStream);
    chunk.crc = bytes::read_u32_be(start + 8 + length);
    // The CRC of image data is checked later, where the data is read anyway.
    if (first || !chunk.is("IDAT"))
        check(crc_of(chunk) == chunk.crc, PngError::CrcMismatch);
    m_offset += 12 + std::size_t(length);
    return chunk;
}

void ChunkReader::check_image_data_crcs(std::uint8_t const* end)
{
    for (; m_crcs_checked < m_image_data_chunks.size(); ++m_crcs_checked) {
        Chunk const& chunk = m_image_data_chunks[m_crcs_checked];
        if (chunk.data.data() + chunk.data.size() > end)
            return;
        if (crc_of(chunk) != chunk.crc)
            fail(PngError::CrcMismatch);
    }
}

void ChunkReader::read_header()
{
    Chunk const chunk = read_chunk(true);
    // Fewer than 13 bytes cannot hold the header's fields.
    if (chunk.data.size() < 13)
        fail(PngError::WrongImageFormat);
    std::uint8_t const* p = chunk.data.data();
    m_header.width = bytes::read_u32_be(p);
    m_header.height = bytes::read_u32_be(p + 4);
    m_header.bit_depth = p[8];
    m_header.colour_type = ColourType(p[9]);
    m_header.interlaced = p[12] == 1;
    bool const accepted = m_header.width != 0 && m_header.height != 0 && p[10] == 0 && p[11] == 0 && p[12] <= 1;
    if (!accepted)
        fail(PngError::WrongImageFormat);
}

// Nothing after IEND is looked at.
void ChunkReader::read_chunks()
{
    for (;;) {
        Chunk const chunk = read_chunk(false);
        if (chunk.is("IEND"))
            return;
        process_chunk(chunk);
    }
}

void ChunkReader::process_chunk(Chunk const& chunk)
{
    if (chunk.is("IHDR"))
        fail(PngError::SecondHeader);
    if (chunk.is("PLTE"))
        return process_plte(chunk);
    if (chunk.is("tRNS"))
        return process_trns(chunk);
    if (chunk.is("IDAT"))
        return process_idat(chunk);
    if (chunk.type[0] >= 'A' && chunk.type[0] <= 'Z')
        fail(PngError::UnknownCriticalChunk, std::string_view(chunk.type.data(), chunk.type.size()));
    // Every other chunk is ancillary and skipped: gamma, colour profiles and
    // the like are never applied, so stored samples are shown as they are.
}

// A palette is used by palette images only; a later one replaces it.
void ChunkReader::process_plte(Chunk const& chunk)
{
    if (m_header.colour_type != ColourType::Palette)
        return;
    if (chunk.data.size() % 3 != 0)
        fail(PngError::PaletteLength);
    m_palette.clear();
    m_palette.reserve(chunk.data.size() / 3);
    for (std::size_t i = 0; i < chunk.data.size(); i += 3)
        m_palette.push_back({ chunk.data[i], chunk.data[i + 1], chunk.data[i + 2], 0xFF });
}

// Palette alpha is checked against the palette read so far, so a tRNS before
// any PLTE with data fails. A key too short for its colour type is ignored.
void ChunkReader::process_trns(Chunk const& chunk)
{
    std::uint8_t const* p = chunk.data.data();
    switch (m_header.colour_type) {
    case ColourType::Palette:
        if (chunk.data.size() > m_palette.size())
            fail(PngError::TooManyAlphaValues);
        for (std::size_t i = 0; i < chunk.data.size(); ++i)
            m_palette[i].alpha = p[i];
        m_transparency = true;
        return;
    case ColourType::Grey:
        if (chunk.data.size() < 2)
            return;
        m_key = { bytes::read_u16_be(p), 0, 0 };
        m_transparency = true;
        return;
    case ColourType::Rgb:
        if (chunk.data.size() < 6)
            return;
        m_key = { bytes::read_u16_be(p), bytes::read_u16_be(p + 2), bytes::read_u16_be(p + 4) };
        m_transparency = true;
        return;
    default:
        return;
    }
}

void ChunkReader::process_idat(Chunk const& chunk)
{
    m_image_data_chunks.push_back(chunk);
    m_pieces.push_back(chunk.data);
    m_image_data_size += chunk.data.size();
}

// Colour types and bit depths that PNG does not define are let through by
// the header test, and refused here, once every chunk has been read.
void ChunkReader::check_format() const
{
    if (m_header.channels() == 0)
        fail(PngError::WrongImageFormat);
}

std::optional<std::array<std::uint16_t, 3>> ChunkReader::key() const
{
    bool const keyed_type = m_header.colour_type == ColourType::Grey || m_header.colour_type == ColourType::Rgb;
    if (m_transparency && keyed_type)
        return m_key;
    return std::nullopt;
}

} // namespace imaging::detail
