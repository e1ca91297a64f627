// The PNG conformance suite as the logo loads it, on every platform: each
// file gives the size, alpha flag and pixels (as PAM) stored for it in
// pngsuite_expected.tsv, which is checked against libpng where there is one,
// or the error stored there, byte for byte.
#include "tests/imaging/pngsuite_table.h"
#include "ui/picture.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

fs::path const suite_dir = LOGOVIEW_PNGSUITE;

TEST(PngSuite, FilesLoadAsStored)
{
    if (!fs::is_directory(suite_dir))
        GTEST_SKIP() << "no PNG suite at " << suite_dir;
    auto const table = pngsuite::read_table(LOGOVIEW_PNGSUITE_EXPECTED);
    std::vector<fs::path> const files = pngsuite::suite_files(suite_dir);
    ASSERT_FALSE(files.empty());
    for (fs::path const& path : files) {
        std::string const name = path.filename().string();
        SCOPED_TRACE(name);
        auto const found = table.find(name);
        ASSERT_NE(found, table.end()) << "no stored expectation";
        pngsuite::Expected outcome;
        try {
            TPicture picture;
            picture.load_from_file(path.string());
            TGraphic const& graphic = *picture.graphic();
            outcome = pngsuite::loaded(graphic.pixels());
            EXPECT_EQ(pngsuite::size_of(graphic.width(), graphic.height(), graphic.has_alpha()), outcome.size);
        } catch (std::exception const& error) {
            outcome = pngsuite::failed(error.what());
        }
        EXPECT_EQ(outcome, found->second);
    }
}

} // namespace
