#include "imaging/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Every length up to past a few folding steps, at every alignment, carried
// on from a CRC of earlier data, and a long run: zlib's CRC each time.
TEST(Crc32, IsZlibs)
{
    std::mt19937 random(3);
    std::vector<std::uint8_t> data(1 << 20);
    for (auto& byte : data)
        byte = std::uint8_t(random());
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t size = 0; size <= 300; ++size) {
            std::uint32_t const start = random();
            EXPECT_EQ(imaging::detail::crc32_update(start, { data.data() + offset, size }), crc32_z(start, data.data() + offset, size))
                << offset << " " << size;
        }
    }
    EXPECT_EQ(imaging::detail::crc32_update(0, data), crc32_z(0, data.data(), data.size()));
}

} // namespace
