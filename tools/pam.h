// Pictures as PAM files (RGB_ALPHA; 16-bit big-endian samples for 16-bit
// pictures, else 8-bit): what logoview-png writes and what the tests compare.
#pragma once

#include "imaging/png_decoder.h"

#include <cstdint>
#include <string>

namespace pam {

std::string header(std::uint32_t width, std::uint32_t height, bool sixteen_bit);

inline void append_sample(std::string& out, std::uint16_t value, bool sixteen_bit)
{
    if (sixteen_bit)
        out.push_back(char(value >> 8));
    out.push_back(char(value & 0xFF));
}

// The samples of row y.
void append_row(std::string& out, imaging::Picture const& picture, std::uint32_t y);

// The whole file in memory.
std::string encode(imaging::Picture const& picture);

// Writes the file a row at a time; throws std::runtime_error with the
// program's file error texts.
void write(std::string const& path, imaging::Picture const& picture);

} // namespace pam
