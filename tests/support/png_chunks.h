// Reading the chunks of a PNG file that a test checks, failing the test on
// anything malformed.
#pragma once

#include "imaging/bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace test_support {

struct PngChunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// The chunks of a PNG file in order. Fails the test on a bad signature, a
// chunk running past the end, a wrong CRC or bytes after IEND.
inline std::vector<PngChunk> png_chunks(std::span<std::uint8_t const> png)
{
    std::vector<PngChunk> chunks;
    if (!bytes::starts_with_png_signature(png)) {
        ADD_FAILURE() << "no PNG signature";
        return chunks;
    }
    std::size_t at = bytes::png_signature.size();
    while (at + 12 <= png.size()) {
        std::uint32_t const length = bytes::read_u32_be(&png[at]);
        if (length > png.size() - at - 12) {
            ADD_FAILURE() << "chunk runs past the end";
            return chunks;
        }
        auto const body = png.subspan(at + 4, 4 + length);
        EXPECT_EQ(crc32(0, body.data(), static_cast<uInt>(body.size())), bytes::read_u32_be(&png[at + 8 + length]));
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

} // namespace test_support
