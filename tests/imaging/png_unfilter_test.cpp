// Every unfiltering kernel this processor runs gives the plain kernel's
// bytes, for each filter type and pixel size, at row lengths around the
// vector width, with the output apart from the input, on it, or a little
// before it (as the decoder unfilters rows forward into place).
#include "imaging/png_unfilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace imaging::detail;

namespace {

struct Layout {
    char const* name;
    std::ptrdiff_t out_offset;  // of out from in, or 1 for a buffer of its own
};

TEST(Unfilter, KernelsMatchThePlainOne)
{
    unsigned state = 2024;
    auto random_byte = [&state] {
        state = state * 1103515245 + 12345;
        return std::uint8_t(state >> 16);
    };
    for (UnfilterKernel const kernel : available_unfilter_kernels()) {
        for (std::size_t const pixel_bytes : { 1, 2, 3, 4, 6, 8 }) {
            for (std::size_t pixels = 1; pixels <= 37; ++pixels) {
                std::size_t const length = pixels * pixel_bytes;
                for (int filter = 0; filter <= 5; ++filter) {
                    for (Layout const layout : { Layout { "apart", 1 }, Layout { "in place", 0 }, Layout { "one before", -1 },
                             Layout { "a pixel before", -std::ptrdiff_t(pixel_bytes) } }) {
                        SCOPED_TRACE(testing::Message() << "kernel " << int(kernel) << ", filter " << filter << ", pixel bytes "
                                                        << pixel_bytes << ", " << pixels << " pixels, out " << layout.name);
                        std::vector<std::uint8_t> above(length);
                        for (auto& b : above)
                            b = random_byte();
                        // The row sits 8 bytes into its buffer with guard
                        // bytes around it, so that writes outside show.
                        std::vector<std::uint8_t> buffer(length + 16);
                        for (auto& b : buffer)
                            b = random_byte();
                        std::vector<std::uint8_t> expected_buffer = buffer;
                        std::vector<std::uint8_t> apart(length + 16, 0xA5);
                        std::vector<std::uint8_t> expected_apart = apart;
                        auto run = [&](UnfilterKernel k, std::vector<std::uint8_t>& buf, std::vector<std::uint8_t>& separate) {
                            std::uint8_t* in = buf.data() + 8;
                            std::uint8_t* out = layout.out_offset == 1 ? separate.data() + 8 : in + layout.out_offset;
                            return unfilter_row_with(k, std::uint8_t(filter), in, above.data(), out, length, pixel_bytes);
                        };
                        bool const expected_ok = run(UnfilterKernel::Scalar, expected_buffer, expected_apart);
                        EXPECT_EQ(run(kernel, buffer, apart), expected_ok);
                        EXPECT_EQ(expected_ok, filter <= 4);
                        EXPECT_EQ(buffer, expected_buffer);
                        EXPECT_EQ(apart, expected_apart);
                        if (testing::Test::HasFailure())
                            return;
                    }
                }
            }
        }
    }
}

// The plain kernel itself, on one row per filter type worked by hand.
TEST(Unfilter, PlainKernelByHand)
{
    std::vector<std::uint8_t> const above { 10, 20, 30, 40 };
    std::vector<std::uint8_t> const in { 1, 2, 3, 250 };
    struct Case {
        int filter;
        std::vector<std::uint8_t> expected;
    };
    // Two-byte pixels. Paeth at byte 2: a=11 b=30 c=10, p=31, |p-a|=20,
    // |p-b|=1, |p-c|=21: above wins; at byte 3: a=22 b=40 c=20, p=42: above.
    for (Case const& c : { Case { 0, { 1, 2, 3, 250 } }, Case { 1, { 1, 2, 4, 252 } }, Case { 2, { 11, 22, 33, 34 } },
             Case { 3, { 6, 12, 21, 20 } }, Case { 4, { 11, 22, 33, 34 } } }) {
        std::vector<std::uint8_t> out(4);
        ASSERT_TRUE(unfilter_row_with(UnfilterKernel::Scalar, std::uint8_t(c.filter), in.data(), above.data(), out.data(), 4, 2));
        EXPECT_EQ(out, c.expected) << "filter " << c.filter;
    }
}

} // namespace
