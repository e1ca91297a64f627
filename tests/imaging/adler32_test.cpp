#include "imaging/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Every length up to past a few vector blocks, at every alignment, carried
// on from sums of earlier data; then runs past the reduction interval, of
// bytes that grow the sums fastest: zlib's checksum each time.
TEST(Adler32, IsZlibs)
{
    std::mt19937 random(5);
    std::vector<std::uint8_t> data(1 << 20);
    for (auto& byte : data)
        byte = std::uint8_t(random());
    for (std::size_t offset = 0; offset < 32; ++offset) {
        for (std::size_t size = 0; size <= 200; ++size) {
            std::uint32_t const start = std::uint32_t(adler32(1, data.data() + 7 * size, uInt(size + offset)));
            EXPECT_EQ(imaging::detail::adler32_update(start, { data.data() + offset, size }),
                adler32(start, data.data() + offset, uInt(size)))
                << offset << " " << size;
        }
    }
    EXPECT_EQ(imaging::detail::adler32_update(1, data), adler32(1, data.data(), uInt(data.size())));
    std::vector<std::uint8_t> const ones(3 * 5552 + 33, 0xFF);
    for (std::size_t const size : { 5551u, 5552u, 5553u, 5552u + 32, 3 * 5552u + 33 })
        EXPECT_EQ(imaging::detail::adler32_update(0xFFF0FFF0, { ones.data(), size }), adler32(0xFFF0FFF0, ones.data(), uInt(size))) << size;
}

} // namespace
