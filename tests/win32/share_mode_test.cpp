// Opening the logo on Windows: read-only with other readers allowed. (That
// writers are denied both ways is tested with the other platforms in
// tests/ui.)
#include "platform/win32/win32_system.h"
#include "tests/imaging/png_builder.h"
#include "tests/support/system.h"
#include "ui/exception.h"
#include "ui/picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ShareMode : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = test_support::make_temp_folder("logoview-share");
        auto const png = png_builder::file({ png_builder::ihdr(2, 1, 8, 0),
            png_builder::chunk("IDAT", png_builder::deflate({ 0, 0x10, 0x20 })), png_builder::iend() });
        std::ofstream(logo(), std::ios::binary).write(reinterpret_cast<char const*>(png.data()), std::streamsize(png.size()));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path logo() const { return m_dir / "logo.png"; }

    // The class and message of the load's error, or "" when it loads.
    std::string load()
    {
        try {
            m_picture.load_from_file(test_support::utf8(logo()));
            return {};
        } catch (Exception const& error) {
            return std::string(error.class_name()) + ": " + error.message();
        }
    }

    HANDLE open_for_reading() const
    {
        return CreateFileW(logo().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    fs::path m_dir;
    TPicture m_picture;
};

TEST_F(ShareMode, ReadersAreAllowedWhileTheLogoIsOpen)
{
    bool opened_during_load = false;
    m_picture.on_change = [&] {
        HANDLE const reader = open_for_reading();
        opened_during_load = reader != INVALID_HANDLE_VALUE;
        CloseHandle(reader);
    };
    EXPECT_EQ(load(), "");
    EXPECT_TRUE(opened_during_load);

    // And a reader holding the file does not stop the load.
    HANDLE const reader = open_for_reading();
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(load(), "");
    CloseHandle(reader);
}

} // namespace
