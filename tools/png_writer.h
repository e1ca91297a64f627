// A small PNG writer for the build-time artwork generators: 8-bit RGB or RGBA,
// one IDAT, optional tEXt chunks. Not used by the program itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tools {

enum class PngColor {
    Rgb,   // colour type 2, 3 bytes a pixel
    Rgba,  // colour type 6, 4 bytes a pixel, not premultiplied
};

struct PngText {
    std::string keyword;
    std::string text;
};

// Encodes the pixels (top row first, no padding) into a complete PNG file:
// IHDR, the tEXt chunks in the order given, one IDAT, IEND.
std::vector<std::uint8_t> encode_png(std::uint32_t width, std::uint32_t height, PngColor color,
    std::span<std::uint8_t const> pixels, std::span<PngText const> texts = {});

// Writes bytes to path, replacing the file, and says so on stdout. Throws
// std::runtime_error.
void write_file(std::filesystem::path const& path, std::span<std::uint8_t const> bytes);

} // namespace tools
