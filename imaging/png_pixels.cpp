/*
 * Turns rows of raw samples into RGBA pixels, with 8-bit channels for depths up to 8 and
 * native-endian 16-bit channels for depth 16. The constructor prepares a table of finished pixels
 * for palette images and for grey of 8 bits or fewer; write looks samples up there, or converts
 * the other formats directly. Output pixels start out_step bytes apart, so a row can be written
 * with gaps between its pixels. A palette index without an entry ends the row early and is
 * returned, while -1 means the whole row was written.
 */
#include "imaging/png_pixels.h"

#include "imaging/bytes.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace imaging::detail {

namespace {

constexpr std::uint8_t opaque8 = 0xFF;
constexpr std::uint16_t opaque16 = 0xFFFF;

// A pixel of four 8-bit channels as it lies in memory.
std::uint32_t rgba8(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
{
    // Building the pixel from bytes in memory, not by shifting, keeps red at the lowest address on
    // either byte order.
    std::uint8_t const bytes[4] = { red, green, blue, alpha };
    std::uint32_t pixel;
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

void put_rgba8(std::uint8_t* out, std::uint32_t pixel)
{
    std::memcpy(out, &pixel, 4);
}

void put_rgba16(std::uint8_t* out, std::uint16_t red, std::uint16_t green, std::uint16_t blue, std::uint16_t alpha)
{
    // Channels stay in native byte order, which is how Picture::channel reads them back.
    std::uint16_t const channels[4] = { red, green, blue, alpha };
    std::memcpy(out, channels, 8);
}

#if defined(__x86_64__)
// 16-bit grey, eight samples at a time into consecutive pixels: swapped into
// native order and spread into grey, grey, grey, alpha. Returns how many
// pixels it wrote.
std::size_t write_grey16_sse2(std::uint8_t const* row, std::size_t columns, std::uint8_t* out, std::optional<std::uint16_t> key)
{
    __m128i const opaque = _mm_set1_epi16(-1);
    // Without a key these zero lanes go unread, as alpha is then opaque throughout.
    __m128i const key_lanes = _mm_set1_epi16(short(key.value_or(0)));
    std::size_t x = 0;
    // Only whole groups of eight are taken, so no load passes the row's end: of 19 columns, 16 are
    // done here and 3 are left to the caller's loop.
    for (; x + 8 <= columns; x += 8, out += 64) {
        __m128i const raw = _mm_loadu_si128(reinterpret_cast<__m128i const*>(row + 2 * x));
        // Swaps the bytes of each lane: stored bytes 12 34 load as 0x3412 and become 0x1234.
        __m128i const grey = _mm_or_si128(_mm_slli_epi16(raw, 8), _mm_srli_epi16(raw, 8));
        // A lane equal to the key compares as all ones, which andnot turns into alpha 0; other
        // lanes keep 0xFFFF.
        __m128i const alpha = key ? _mm_andnot_si128(_mm_cmpeq_epi16(grey, key_lanes), opaque) : opaque;
        __m128i const grey_grey_low = _mm_unpacklo_epi16(grey, grey);
        __m128i const grey_alpha_low = _mm_unpacklo_epi16(grey, alpha);
        __m128i const grey_grey_high = _mm_unpackhi_epi16(grey, grey);
        __m128i const grey_alpha_high = _mm_unpackhi_epi16(grey, alpha);
        // Joining the pairs g0 g0 and g0 a0 as 32-bit units gives g0 g0 g0 a0, so each store holds
        // two whole pixels.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(grey_grey_low, grey_alpha_low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi32(grey_grey_low, grey_alpha_low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi32(grey_grey_high, grey_alpha_high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi32(grey_grey_high, grey_alpha_high));
    }
    return x;
}
#endif

} // namespace

PixelWriter::PixelWriter(ColourType colour_type, int bit_depth, std::span<PaletteEntry const> palette,
    std::optional<std::array<std::uint16_t, 3>> key)
    : m_colour_type(colour_type)
    , m_depth(bit_depth)
    , m_key(key)
{
    // m_valid is the number of table entries that hold a pixel; a sample at or above it has none.
    if (colour_type == ColourType::Palette) {
        // Indices have 8 bits at most, so entries beyond 256 are never used.
        m_valid = std::min<std::size_t>(palette.size(), m_table.size());
        for (std::size_t i = 0; i < m_valid; ++i)
            m_table[i] = rgba8(palette[i].red, palette[i].green, palette[i].blue, palette[i].alpha);
    } else if (colour_type == ColourType::Grey && bit_depth <= 8) {
        // Widening by the ratio to the largest sample repeats its bits.
        int const largest = (1 << bit_depth) - 1;
        m_valid = std::size_t(largest) + 1;
        for (int v = 0; v <= largest; ++v) {
            // The division is exact because 1, 3, 15 and 255 all divide 255: the 4-bit sample 5
            // gives 5 * 255 / 15 = 85, or 0x55.
            auto const grey = std::uint8_t(v * 255 / largest);
            // The key is compared with the sample before widening, so a key above the largest
            // sample matches nothing.
            m_table[std::size_t(v)] = rgba8(grey, grey, grey, key && (*key)[0] == v ? 0 : opaque8);
        }
    }
}

int PixelWriter::write(std::uint8_t const* row, std::size_t columns, std::uint8_t* out, std::size_t out_step) const
{
    if (m_colour_type == ColourType::Palette || (m_colour_type == ColourType::Grey && m_depth <= 8))
        return write_indexed(row, columns, out, out_step);
    write_wide(row, columns, out, out_step);
    // These formats hold no indices, so their rows cannot fail.
    return -1;
}

// Finds the index that write would return for the same row, without writing pixels.
int PixelWriter::first_invalid_index(std::uint8_t const* row, std::size_t columns) const
{
    // Grey tables hold every sample value.
    if (m_colour_type != ColourType::Palette)
        return -1;
    unsigned const mask = (1u << m_depth) - 1;
    std::size_t const per_byte = std::size_t(8 / m_depth);
    for (std::size_t x = 0; x < columns; ++x) {
        // At depth 2, pixel 5 is in byte 5 / 4 = 1 and is shifted down by 8 - 2 * 2 = 4, which
        // leaves bits 5 and 4 after the mask.
        unsigned const index = unsigned(row[x / per_byte]) >> (8 - (x % per_byte + 1) * std::size_t(m_depth)) & mask;
        if (index >= m_valid)
            return int(index);
    }
    return -1;
}

// On an invalid index, the pixels to its left have already been written and the rest are left
// untouched.
int PixelWriter::write_indexed(std::uint8_t const* row, std::size_t columns, std::uint8_t* out, std::size_t out_step) const
{
    if (m_depth == 8) {
        // A row whose indices are all in the palette, as nearly every one
        // is, goes without a test per pixel.
        std::uint8_t largest = 0;
        for (std::size_t x = 0; x < columns; ++x)
            largest = std::max(largest, row[x]);
        if (largest < m_valid) {
            for (std::size_t x = 0; x < columns; ++x, out += out_step)
                put_rgba8(out, m_table[row[x]]);
            return -1;
        }
        // The leftmost invalid index is the one to return, not the largest: with 5 entries, the
        // row 1, 9, 200 returns 9.
        for (std::size_t x = 0; x < columns; ++x, out += out_step) {
            std::uint8_t const index = row[x];
            if (index >= m_valid)
                return index;
            put_rgba8(out, m_table[index]);
        }
        return -1;
    }
    // Narrow samples, the leftmost in the high bits of each byte.
    unsigned const mask = (1u << m_depth) - 1;
    int const per_byte = 8 / m_depth;
    std::size_t x = 0;
    for (std::uint8_t const* byte = row; x < columns; ++byte) {
        // The column test also ends a byte early, so padding bits are never taken for indices: 10
        // one-bit columns use only two bits of the second byte.
        for (int k = 1; k <= per_byte && x < columns; ++k, ++x, out += out_step) {
            unsigned const index = (unsigned(*byte) >> (8 - k * m_depth)) & mask;
            // Never true for grey, whose table covers every value the mask lets through.
            if (index >= m_valid)
                return int(index);
            put_rgba8(out, m_table[index]);
        }
    }
    return -1;
}

void PixelWriter::write_wide(std::uint8_t const* row, std::size_t columns, std::uint8_t* out, std::size_t out_step) const
{
    std::array<std::uint16_t, 3> const key = m_key.value_or(std::array<std::uint16_t, 3> {});
    bool const keyed = m_key.has_value();
    if (m_depth == 8) {
        switch (m_colour_type) {
        case ColourType::Rgb: {
            std::size_t x = 0;
            if (!keyed && columns > 0) {
                // Four bytes at a time, the fourth being the next pixel's red
                // (so not for the last pixel), replaced by opaque alpha.
                std::uint32_t const colour = rgba8(0xFF, 0xFF, 0xFF, 0);
                std::uint32_t const alpha = rgba8(0, 0, 0, opaque8);
                // Three columns take 9 bytes; a four-byte read for the last pixel, at offset 6,
                // would touch a tenth.
                for (; x + 1 < columns; ++x, out += out_step) {
                    std::uint32_t pixel;
                    std::memcpy(&pixel, row + 3 * x, 4);
                    put_rgba8(out, (pixel & colour) | alpha);
                }
            }
            // Takes every pixel of a keyed row, but only the last one of an unkeyed row.
            for (; x < columns; ++x, out += out_step) {
                std::uint8_t const* p = row + 3 * x;
                // The key keeps its 16 bits here, so a key value above 255 matches no 8-bit
                // sample.
                bool const clear = keyed && p[0] == key[0] && p[1] == key[1] && p[2] == key[2];
                put_rgba8(out, rgba8(p[0], p[1], p[2], clear ? 0 : opaque8));
            }
            return;
        }
        case ColourType::GreyAlpha:
            for (std::size_t x = 0; x < columns; ++x, out += out_step)
                put_rgba8(out, rgba8(row[2 * x], row[2 * x], row[2 * x], row[2 * x + 1]));
            return;
        // Only RgbAlpha gets here, as write sends 8-bit grey and palette rows to the table. Its
        // samples already have the output's layout, so adjacent pixels are copied in one go.
        default:
            if (out_step == 4) {
                std::memcpy(out, row, 4 * columns);
                return;
            }
            for (std::size_t x = 0; x < columns; ++x, out += out_step)
                std::memcpy(out, row + 4 * x, 4);
            return;
        }
    }
    switch (m_colour_type) {
    case ColourType::Grey: {
        std::size_t x = 0;
#if defined(__x86_64__)
        // The vector code writes adjacent 8-byte pixels, so it serves only this step.
        if (out_step == 8) {
            x = write_grey16_sse2(row, columns, out, keyed ? std::optional<std::uint16_t>(key[0]) : std::nullopt);
            // The callee advanced its own copy of out, so the pixels it wrote are skipped here
            // before the loop finishes the row.
            out += 8 * x;
        }
#endif
        for (; x < columns; ++x, out += out_step) {
            std::uint16_t const grey = bytes::read_u16_be(row + 2 * x);
            put_rgba16(out, grey, grey, grey, keyed && grey == key[0] ? 0 : opaque16);
        }
        return;
    }
    case ColourType::Rgb:
        for (std::size_t x = 0; x < columns; ++x, out += out_step) {
            std::uint8_t const* p = row + 6 * x;
            std::array<std::uint16_t, 3> const rgb { bytes::read_u16_be(p), bytes::read_u16_be(p + 2), bytes::read_u16_be(p + 4) };
            // A pixel is transparent only if all three samples equal the key, at full 16-bit
            // precision.
            put_rgba16(out, rgb[0], rgb[1], rgb[2], keyed && rgb == key ? 0 : opaque16);
        }
        return;
    case ColourType::GreyAlpha:
        for (std::size_t x = 0; x < columns; ++x, out += out_step) {
            std::uint16_t const grey = bytes::read_u16_be(row + 4 * x);
            put_rgba16(out, grey, grey, grey, bytes::read_u16_be(row + 4 * x + 2));
        }
        return;
    default:
        // Unlike 8-bit RGBA, these rows cannot simply be copied: the samples are big-endian and
        // must become native.
        for (std::size_t x = 0; x < columns; ++x, out += out_step) {
            std::uint8_t const* p = row + 8 * x;
            put_rgba16(out, bytes::read_u16_be(p), bytes::read_u16_be(p + 2), bytes::read_u16_be(p + 4), bytes::read_u16_be(p + 6));
        }
        return;
    }
}

} // namespace imaging::detail
