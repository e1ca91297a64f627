/*
 * Reads a file of three 4096-byte blocks whole and checks its bytes and its lost flag, first left
 * alone and then, on Linux, cut short while the content is held. The fixture writes a new file in
 * its own folder before each test, so a truncation does not reach the next one. The Linux tests
 * depend on the order: open, read whole, and only then disturb.
 */
#include "platform/platform.h"
#include "tests/support/files.h"
#include "tests/support/system.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#ifdef __linux__
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

class FileContentTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_path = (m_dir.path() / "data").string();
        test_support::write_raw(m_path, std::string(3 * 4096, '\xAB'));
    }

    test_support::TempFolder const m_dir { "logoview-file" };
    std::string m_path;
};

TEST_F(FileContentTest, AFileKeptWholeReadsAsItIs)
{
    platform::File const file = platform::open_file_shared_read(m_path);
    auto const content = platform::read_whole_file(file);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->bytes().size(), 3u * 4096);
    EXPECT_EQ(content->bytes()[0], 0xAB);
    EXPECT_EQ(content->bytes().back(), 0xAB);
    EXPECT_FALSE(content->lost());
}

#ifdef __linux__
// Another process truncating the file while it is read; the lock taken when
// opening is only advisory.
TEST_F(FileContentTest, AFileCutShortWhileReadReadsAsZerosPastItsNewEndAndIsLost)
{
    platform::File const file = platform::open_file_shared_read(m_path);
    auto const content = platform::read_whole_file(file);
    ASSERT_TRUE(content);
    // Cuts 12288 bytes to 4096: byte 0 is still in the file, the last one, at 12287, is not.
    ASSERT_EQ(::truncate(m_path.c_str(), 4096), 0);
    EXPECT_EQ(content->bytes()[0], 0xAB);
    EXPECT_EQ(content->bytes().back(), 0);
    EXPECT_TRUE(content->lost());
}

// However it was handled before: by default, or by a sanitizer's report.
TEST_F(FileContentTest, ABusErrorNotOfAFileBeingReadStillEndsTheProcess)
{
    // The block runs in a child process, and the content is still held when the signal comes.
    EXPECT_DEATH(
        {
            platform::File const file = platform::open_file_shared_read(m_path);
            auto const content = platform::read_whole_file(file);
            std::raise(SIGBUS);
        },
        "");
}
#endif

} // namespace
