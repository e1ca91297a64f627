// Helpers shared by the resource tests: reading source files, walking the
// chunks of a PNG file, and printing layout trees when they differ.
#pragma once

#include "ui/layout_stream.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

inline std::vector<std::uint8_t> read_source_file(std::string const& relative_path)
{
    std::ifstream file(std::string(LOGOVIEW_SOURCE_DIR) + "/" + relative_path, std::ios::binary);
    EXPECT_TRUE(file) << relative_path;
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

inline std::uint32_t big_endian32(std::span<std::uint8_t const> bytes, std::size_t at)
{
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8
        | bytes[at + 3];
}

struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// The chunks of a PNG file in order. Fails the test on a bad signature, a
// chunk running past the end, a wrong CRC or bytes after IEND.
inline std::vector<PngChunk> png_chunks(std::span<std::uint8_t const> png)
{
    static constexpr std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<PngChunk> chunks;
    if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin())) {
        ADD_FAILURE() << "no PNG signature";
        return chunks;
    }
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        std::uint32_t const length = big_endian32(png, at);
        if (length > png.size() - at - 12) {
            ADD_FAILURE() << "chunk runs past the end";
            return chunks;
        }
        auto const body = png.subspan(at + 4, 4 + length);
        EXPECT_EQ(crc32(0, body.data(), static_cast<uInt>(body.size())), big_endian32(png, at + 8 + length));
        chunks.push_back({ std::string(body.begin(), body.begin() + 4), { body.begin() + 4, body.end() } });
        at += 12 + length;
        if (chunks.back().type == "IEND")
            break;
    }
    EXPECT_EQ(at, png.size()) << "bytes after the last chunk";
    return chunks;
}

inline std::vector<std::string> chunk_types(std::vector<PngChunk> const& chunks)
{
    std::vector<std::string> types;
    for (auto const& chunk : chunks)
        types.push_back(chunk.type);
    return types;
}

// Shows a layout tree readably in failure messages.
inline void PrintTo(LayoutObject const& object, std::ostream* out)
{
    *out << object.class_name << ' ' << object.name << " {";
    for (auto const& property : object.properties) {
        *out << ' ' << property.name << '=';
        if (auto const* integer = std::get_if<int>(&property.value))
            *out << *integer;
        else if (auto const* text = std::get_if<std::string>(&property.value))
            *out << '"' << *text << '"';
        else if (auto const* identifier = std::get_if<LayoutIdentifier>(&property.value))
            *out << identifier->name;
        else
            *out << std::get<std::vector<std::uint8_t>>(property.value).size() << " bytes";
    }
    for (auto const& child : object.children) {
        *out << ' ';
        PrintTo(child, out);
    }
    *out << " }";
}
