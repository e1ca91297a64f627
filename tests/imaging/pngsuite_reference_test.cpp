// The PNG conformance suite where there is no libpng: every file loads as the
// logo does to what logoview-png of a Linux build (whose pixels are checked
// against libpng there) made of it: the same size, alpha flag and samples
// byte for byte, or the same error.
#include "ui/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path const suite_dir = LOGOVIEW_PNGSUITE;
fs::path const reference_dir = LOGOVIEW_PNGSUITE_REFERENCE;

// Text files in text mode: the reference has Linux line ends.
std::string read_file(fs::path const& path, std::ios::openmode mode = {})
{
    std::ifstream in(path, mode);
    EXPECT_TRUE(in) << path;
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The PAM that logoview-png writes for the picture.
std::string pam_of(imaging::Picture const& picture)
{
    std::string pam = "P7\nWIDTH " + std::to_string(picture.width) + "\nHEIGHT " + std::to_string(picture.height)
        + "\nDEPTH 4\nMAXVAL " + (picture.sixteen_bit ? "65535" : "255") + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                std::uint16_t const value = picture.channel(x, y, c);
                if (picture.sixteen_bit)
                    pam.push_back(char(value >> 8));
                pam.push_back(char(value & 0xFF));
            }
        }
    }
    return pam;
}

TEST(PngSuite, FilesLoadAsOnLinux)
{
    if (!fs::is_directory(suite_dir))
        GTEST_SKIP() << "no PNG suite at " << suite_dir;
    std::vector<fs::path> files;
    for (auto const& entry : fs::directory_iterator(suite_dir)) {
        if (entry.path().extension() == ".png")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (fs::path const& path : files) {
        std::string const name = path.filename().string();
        SCOPED_TRACE(name);
        std::string const expected_out = read_file(reference_dir / (name + ".out"));
        std::string const expected_err = read_file(reference_dir / (name + ".err"));
        TPicture picture;
        try {
            picture.load_from_file(path.string());
        } catch (std::exception const& error) {
            EXPECT_EQ(std::string(error.what()) + "\n", expected_err);
            EXPECT_EQ(expected_out, "");
            continue;
        }
        EXPECT_EQ(expected_err, "");
        TGraphic const& graphic = *picture.graphic();
        EXPECT_EQ(std::to_string(graphic.width()) + "x" + std::to_string(graphic.height())
                + (graphic.has_alpha() ? " alpha\n" : " noalpha\n"),
            expected_out);
        std::string const pam = read_file(reference_dir / (name + ".pam"), std::ios::binary);
        // Whole PAMs compared, their first difference told.
        auto const mine = pam_of(graphic.pixels());
        auto const [at, _] = std::mismatch(mine.begin(), mine.end(), pam.begin(), pam.end());
        EXPECT_TRUE(mine == pam) << "first difference at byte " << (at - mine.begin()) << " of " << pam.size();
    }
}

} // namespace
