// Reading numbers stored in bytes, and the signature that opens every PNG
// file. Header-only: the layout reader and the artwork tools use it too.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace bytes {

// PNG and the chunks in it store numbers most significant byte first.
inline std::uint16_t read_u16_be(std::uint8_t const* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

inline std::uint32_t read_u32_be(std::uint8_t const* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Icons, bitmaps and window layouts store them least significant byte first.
inline std::uint16_t read_u16_le(std::uint8_t const* p)
{
    return std::uint16_t(p[0] | p[1] << 8);
}

inline std::uint32_t read_u32_le(std::uint8_t const* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline constexpr std::array<std::uint8_t, 8> png_signature { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

// Whether data starts with the PNG signature.
inline bool starts_with_png_signature(std::span<std::uint8_t const> data)
{
    return data.size() >= png_signature.size() && std::equal(png_signature.begin(), png_signature.end(), data.begin());
}

} // namespace bytes
