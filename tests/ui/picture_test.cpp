/*
 * Checks how a picture is loaded from a file or from bytes in memory, and how the logoview-png
 * program reports and converts the same data. Two tiny PNGs built at start-up serve as input;
 * their sample values are chosen so that the expected pixels can be read off them. The fixture
 * supplies a scratch folder, one picture and a counter that its change notification raises, so a
 * test can tell a successful load from one that left everything alone. File names are relative and
 * depend on that scratch folder being the current one.
 */
#include "ui/picture.h"

#include "tests/support/png_builder.h"
#include "tests/support/files.h"
#include "tests/support/system.h"
#include "ui/exception.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace png_builder;

namespace {

// A 3 x 2 RGBA picture and a 2 x 1 16-bit grey one.
Bytes const rgba_png = file({ ihdr(3, 2, 8, 6),
    chunk("IDAT", deflate({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24 })), iend() });
// The leading 0 is the row's filter byte; the two samples follow high byte first, 0x1234 and
// 0xABCD.
Bytes const grey16_png = file({ ihdr(2, 1, 16, 0), chunk("IDAT", deflate({ 0, 0x12, 0x34, 0xAB, 0xCD })), iend() });

using test_support::read_raw;
using test_support::read_text;
using test_support::write_file;
using test_support::open_file_count;

// Each test runs in a scratch folder of its own with an "img" folder in it.
class PictureTest : public testing::Test {
protected:
    // The members exist by now, m_dir among them, so the relative name falls inside the scratch
    // folder.
    void SetUp() override
    {
        fs::create_directory("img");
        m_picture.on_change = [this] { ++m_changes; };
    }

    // Loads name and returns the error's class and message, or "" on success.
    std::string load(std::string const& name)
    {
        // Only the program's own Exception is turned into text. Another kind of exception passes
        // through and fails the test.
        try {
            m_picture.load_from_file(name);
            return {};
        } catch (Exception const& error) {
            return std::string(error.class_name()) + ": " + error.message();
        }
    }

    // Declared before the picture, so it is constructed first and destroyed last.
    test_support::WorkingFolder const m_dir { "logoview-picture" };
    TPicture m_picture;
    int m_changes { 0 };
};

TEST_F(PictureTest, LoadsAPngAndNotifiesOnce)
{
    write_file("img/logo.png", rgba_png);
    // Taken before the load and compared after it, to show that the file was closed again.
    std::size_t const descriptors = open_file_count();
    EXPECT_EQ(load("img/logo.png"), "");
    EXPECT_EQ(m_changes, 1);
    ASSERT_NE(m_picture.graphic(), nullptr);
    EXPECT_STREQ(m_picture.graphic()->class_name(), "TPortableNetworkGraphic");
    EXPECT_EQ(m_picture.width(), 3u);
    EXPECT_EQ(m_picture.height(), 2u);
    EXPECT_TRUE(m_picture.graphic()->has_alpha());
    // The last byte of the last pixel. The samples count up from 1 without the filter bytes, so
    // pixel 2 of row 1 has its alpha at (1 * 3 + 2) * 4 + 3 = 23, which holds 24.
    EXPECT_EQ(m_picture.graphic()->pixels().channel(2, 1, 3), 24);
    EXPECT_EQ(open_file_count(), descriptors);

    // A second load replaces the first picture.
    write_file("img/LOGO.PNG", grey16_png);
    // The upper-case name also shows that the extension is matched without regard to case.
    EXPECT_EQ(load("img/LOGO.PNG"), "");
    EXPECT_EQ(m_changes, 2);
    EXPECT_EQ(m_picture.width(), 2u);
    EXPECT_FALSE(m_picture.graphic()->has_alpha());
}

// An empty file counts as a successful load: there is a notification and a graphic object, only
// one without pixels. That differs from a null graphic, which means that nothing is held.
TEST_F(PictureTest, ZeroByteFileGivesAnEmptyPicture)
{
    write_file("img/logo.png", {});
    EXPECT_EQ(load("img/logo.png"), "");
    EXPECT_EQ(m_changes, 1);
    ASSERT_NE(m_picture.graphic(), nullptr);
    EXPECT_TRUE(m_picture.graphic()->empty());
    EXPECT_EQ(m_picture.width(), 0u);
    EXPECT_EQ(m_picture.height(), 0u);
}

// Every failure leaves the picture held before, sends no notification and
// leaves no file open.
TEST_F(PictureTest, FailuresLeaveThePictureUntouched)
{
    write_file("img/logo.png", rgba_png);
    ASSERT_EQ(load("img/logo.png"), "");
    // Kept as an address, so the loop detects even a replacement by an equal picture. The one
    // notification expected there comes from the load just above.
    TGraphic const* before = m_picture.graphic();

    // The names separate the reasons for failing: good PNG data under a wrong or absent extension,
    // a folder with the right extension, and right extensions over wrong contents. In dir.png/file
    // the only dot belongs to the folder.
    fs::create_directories("img/dir.png");
    write_file("img/dir.png/file", rgba_png);
    fs::create_directory("img/folder.png");
    write_file("img/logo.txt", rgba_png);
    write_file("img/logo", rgba_png);
    write_file("img/text.png", { 'h', 'e', 'l', 'l', 'o', '\n' });
    write_file("img/short.png", { 0x89, 'P', 'N' });
    struct Case {
        char const* name;
        char const* error;
    };
    for (Case const c : {
             Case { "missing/logo.png", "EFOpenError: Unable to open file \"missing/logo.png\"" },
             Case { "img/none.png", "EFOpenError: Unable to open file \"img/none.png\"" },
             // The open comes before the extension is looked at.
             Case { "img/none.txt", "EFOpenError: Unable to open file \"img/none.txt\"" },
             Case { "img/folder.png", "EFOpenError: Unable to open file \"img/folder.png\"" },
             Case { "img/logo.txt", "EInvalidGraphic: Unknown picture extension" },
             Case { "img/logo", "EInvalidGraphic: Unknown picture extension" },
             // The extension comes from the final path component only.
             Case { "img/dir.png/file", "EInvalidGraphic: Unknown picture extension" },
             Case { "img/text.png", "EInvalidGraphic: Wrong image format" },
             Case { "img/short.png", "EInvalidGraphic: Wrong image format" },
         }) {
        SCOPED_TRACE(c.name);
        std::size_t const descriptors = open_file_count();
        EXPECT_EQ(load(c.name), c.error);
        EXPECT_EQ(m_picture.graphic(), before);
        EXPECT_EQ(m_changes, 1);
        EXPECT_EQ(open_file_count(), descriptors);
    }
}

// Writers are denied while the file is open: a file locked for writing
// cannot be opened, and the loading's own lock shuts writers out until the
// load has ended.
TEST_F(PictureTest, WritersAreDenied)
{
    write_file("img/logo.png", rgba_png);
    auto writer = test_support::hold_for_writing("img/logo.png");
    ASSERT_TRUE(writer);
    EXPECT_EQ(load("img/logo.png"), "EFOpenError: Unable to open file \"img/logo.png\"");
    // Has to be released here, or the second half would be refused for the first half's reason.
    writer.reset();

    bool refused_during_load = false;
    // Replaces the fixture's counter. The notification comes while load_from_file is still
    // running, so an attempt to open for writing from inside it meets the loading's own lock.
    m_picture.on_change = [&] { refused_during_load = !test_support::hold_for_writing("img/logo.png"); };
    EXPECT_EQ(load("img/logo.png"), "");
    EXPECT_TRUE(refused_during_load);
    // Succeeds only if the lock went away with the end of the load.
    EXPECT_TRUE(test_support::hold_for_writing("img/logo.png"));
}

#ifdef __linux__
// A file that opens but cannot be read: this process's own memory file,
// whose first page is never mapped.
TEST_F(PictureTest, UnreadableFileIsAStreamReadError)
{
    int const fd = ::open("/proc/self/mem", O_RDONLY);
    char byte;
    // Tried out first, since the test makes sense only where the file opens and its first byte
    // cannot be read. The read is attempted only when the open succeeded.
    bool const unreadable = fd != -1 && ::pread(fd, &byte, 1, 0) == -1;
    if (fd != -1)
        ::close(fd);
    if (!unreadable)
        GTEST_SKIP() << "/proc/self/mem cannot serve as an unreadable file here";
    // The link provides the .png name, so the load gets past the extension check and fails on
    // reading.
    fs::create_symlink("/proc/self/mem", "img/logo.png");
    EXPECT_EQ(load("img/logo.png"), "EReadError: Stream read error");
    // Nothing was loaded before, so an untouched picture means no graphic at all.
    EXPECT_EQ(m_picture.graphic(), nullptr);
    EXPECT_EQ(m_changes, 0);
}
#endif

TEST(PictureData, LoadsByClassName)
{
    TPicture picture;
    int changes = 0;
    picture.on_change = [&] { ++changes; };
    picture.load_from_graphic_data("TPortableNetworkGraphic", rgba_png);
    EXPECT_EQ(changes, 1);
    ASSERT_NE(picture.graphic(), nullptr);
    EXPECT_EQ(picture.width(), 3u);

    TGraphic const* before = picture.graphic();
    EXPECT_THROW(picture.load_from_graphic_data("TPortableNetworkGraphic", Bytes { 1, 2, 3 }), EInvalidGraphic);
    EXPECT_EQ(picture.graphic(), before);

    // Unlike bad data for a known class, which throws and keeps the old picture, an unknown class
    // name is accepted silently and clears what was held.
    EXPECT_NO_THROW(picture.load_from_graphic_data("TUnknownGraphic", rgba_png));
    EXPECT_EQ(picture.graphic(), nullptr);
    EXPECT_EQ(picture.width(), 0u);
}

TEST(GraphicClasses, FoundByExtensionAndName)
{
    ASSERT_NE(find_graphic_class_by_extension("png"), nullptr);
    EXPECT_STREQ(find_graphic_class_by_extension("png")->class_name, "TPortableNetworkGraphic");
    // Comparing addresses shows that both spellings, and the class name below, lead to one and the
    // same registration. The extension is passed without its dot.
    EXPECT_EQ(find_graphic_class_by_extension("PNG"), find_graphic_class_by_extension("png"));
    EXPECT_EQ(find_graphic_class_by_extension("jpg"), nullptr);
    EXPECT_EQ(find_graphic_class_by_extension(""), nullptr);
    EXPECT_EQ(find_graphic_class_by_name("TPortableNetworkGraphic"), find_graphic_class_by_extension("png"));
    EXPECT_EQ(find_graphic_class_by_name("TBitmap"), nullptr);
    EXPECT_EQ(find_graphic_class_by_extension("png")->create()->width(), 0u);
}

struct ToolResult {
    int exit_code;
    std::string out;
    std::string err;
};

// Runs logoview-png with the arguments in the current folder.
ToolResult run_tool(std::vector<std::string> const& arguments)
{
    // Both streams go to files in the current folder, the test's scratch folder, and are read back
    // once the program has ended. Each run overwrites the last one's.
    int const status = test_support::run_program(LOGOVIEW_PNG_TOOL, arguments, "tool.out", "tool.err");
    return { status, read_text("tool.out"), read_text("tool.err") };
}

using ToolTest = PictureTest;

// On failure the tool prints the message without the error's class name, writes nothing to its
// output and returns 1. No rgba.txt exists, so that case reports the failed open and not the
// extension. An empty file is a success here too, as a 0x0 picture.
TEST_F(ToolTest, PrintsSizeAndAlphaOrTheError)
{
    write_file("rgba.png", rgba_png);
    write_file("grey16.png", grey16_png);
    write_file("empty.png", {});
    write_file("bad.png", { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0 });
    struct Case {
        char const* arguments;
        int exit_code;
        char const* out;
        char const* err;
    };
    for (Case const c : {
             Case { "rgba.png", 0, "3x2 alpha\n", "" },
             Case { "grey16.png", 0, "2x1 noalpha\n", "" },
             Case { "empty.png", 0, "0x0 noalpha\n", "" },
             Case { "missing.png", 1, "", "Unable to open file \"missing.png\"\n" },
             Case { "bad.png", 1, "", "Wrong image format\n" },
             Case { "rgba.txt", 1, "", "Unable to open file \"rgba.txt\"\n" },
         }) {
        SCOPED_TRACE(c.arguments);
        ToolResult const result = run_tool({ c.arguments });
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(ToolTest, WritesPam)
{
    write_file("rgba.png", rgba_png);
    write_file("grey16.png", grey16_png);
    ASSERT_EQ(run_tool({ "--pam", "rgba.pam", "rgba.png" }).exit_code, 0);
    std::string const header8 = "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::string pixels8;
    // The samples 1 to 24 in reading order; the PNG's filter bytes must not show up in the output.
    for (int i = 1; i <= 24; ++i)
        pixels8.push_back(char(i));
    EXPECT_EQ(read_raw("rgba.pam"), header8 + pixels8);

    ASSERT_EQ(run_tool({ "--pam", "grey16.pam", "grey16.png" }).exit_code, 0);
    std::string const header16 = "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // Each grey sample is repeated for red, green and blue and followed by an opaque alpha of
    // FFFF, high byte first. None of the bytes is zero, so building the string from a literal
    // keeps all 16.
    std::string const pixels16 = "\x12\x34\x12\x34\x12\x34\xFF\xFF\xAB\xCD\xAB\xCD\xAB\xCD\xFF\xFF";
    EXPECT_EQ(read_raw("grey16.pam"), header16 + pixels16);
}

} // namespace
