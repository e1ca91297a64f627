// The PNG conformance suite against libpng, live: every valid file gives the
// same pixels as libpng, and the stored expectations that the platforms
// without libpng test against (pngsuite_expected.tsv) are what libpng says.
#include "imaging/png_decoder.h"
#include "tests/imaging/libpng_reference.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

fs::path const suite_dir = LOGOVIEW_PNGSUITE;

TEST(PngSuite, ValidFilesGiveLibpngPixels)
{
    if (!fs::is_directory(suite_dir))
        GTEST_SKIP() << "no PNG suite at " << suite_dir;
    std::vector<fs::path> files = pngsuite::suite_files(suite_dir);
    std::erase_if(files, [](fs::path const& path) { return path.filename().string()[0] == 'x'; });
    ASSERT_FALSE(files.empty());
    for (fs::path const& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::optional<pngsuite::Reference> const expected = pngsuite::decode_with_libpng(path);
        ASSERT_TRUE(expected) << "libpng cannot read it";
        imaging::Picture picture;
        try {
            picture = imaging::decode_png(test_support::read_file(path));
        } catch (imaging::DecodeError const& error) {
            ADD_FAILURE() << error.what();
            continue;
        }
        ASSERT_EQ(picture.width, expected->width);
        ASSERT_EQ(picture.height, expected->height);
        EXPECT_EQ(picture.sixteen_bit, expected->sixteen_bit);
        EXPECT_EQ(picture.has_alpha, expected->has_alpha);
        std::size_t mismatches = 0;
        for (std::uint32_t y = 0; y < picture.height; ++y) {
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    std::uint16_t const want = expected->rgba[(std::size_t(y) * picture.width + x) * 4 + c];
                    if (picture.channel(x, y, c) != want && mismatches++ == 0)
                        ADD_FAILURE() << "first difference at " << x << "," << y << " channel " << c << ": "
                                      << picture.channel(x, y, c) << " instead of " << want;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// Every file of the suite has a row, the pixels libpng reads or an error
// where libpng fails, and there is no row for a file that is not there.
TEST(PngSuite, StoredExpectationsAreLibpngs)
{
    if (!fs::is_directory(suite_dir))
        GTEST_SKIP() << "no PNG suite at " << suite_dir;
    auto table = pngsuite::read_table(LOGOVIEW_PNGSUITE_EXPECTED);
    for (fs::path const& path : pngsuite::suite_files(suite_dir)) {
        std::string const name = path.filename().string();
        SCOPED_TRACE(name);
        auto const found = table.find(name);
        if (found == table.end()) {
            ADD_FAILURE() << "no row: run the pngsuite_expected target";
            continue;
        }
        pngsuite::Expected const by_libpng = pngsuite::libpng_expectation(path);
        if (by_libpng.error.empty())
            EXPECT_EQ(found->second, by_libpng);
        else
            EXPECT_NE(found->second.error, "") << "libpng rejects it";
        table.erase(found);
    }
    for (auto const& [name, _] : table)
        ADD_FAILURE() << "a row for " << name << ", which the suite lacks";
}

} // namespace
