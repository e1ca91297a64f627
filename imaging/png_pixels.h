// Turning unfiltered PNG rows into the picture's RGBA pixels. Internal to
// the decoder.
#pragma once

#include "imaging/png_chunks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace imaging::detail {

// Converts rows of one colour type and bit depth (one PNG allows).
class PixelWriter {
public:
    // key is the transparent grey value or colour of a tRNS chunk, compared
    // with raw samples; palette entries carry their own alpha.
    PixelWriter(ColourType colour_type, int bit_depth, std::span<PaletteEntry const> palette, std::optional<std::array<std::uint16_t, 3>> key);

    // Writes the columns pixels of an unfiltered row to out, out_step bytes
    // apart. Returns the first palette index beyond the palette, or -1 when
    // there is none; pixels before it are written, none after.
    int write(std::uint8_t const* row, std::size_t columns, std::uint8_t* out, std::size_t out_step) const;

    // The first palette index of an unfiltered row beyond the palette, or -1
    // when there is none.
    int first_invalid_index(std::uint8_t const* row, std::size_t columns) const;

    // Whether an unfiltered row already holds the picture's pixels.
    bool rows_are_pixels() const { return m_colour_type == ColourType::RgbAlpha && m_depth == 8; }

private:
    int write_indexed(std::uint8_t const* row, std::size_t columns, std::uint8_t* out, std::size_t out_step) const;
    void write_wide(std::uint8_t const* row, std::size_t columns, std::uint8_t* out, std::size_t out_step) const;

    ColourType m_colour_type;
    int m_depth;
    std::optional<std::array<std::uint16_t, 3>> m_key;
    // Grey of 8 bits or fewer and palette images: the pixel of each sample
    // value, and how many of them are valid (the palette's length).
    std::array<std::uint32_t, 256> m_table {};
    std::size_t m_valid { 0 };
};

} // namespace imaging::detail
