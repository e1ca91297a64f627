// Names beyond ASCII on Windows: the platform converts between our UTF-8 and
// the system's UTF-16 for file names, the program's path, its command line
// and the environment.
#include "platform/win32/win32_system.h"
#include "tests/imaging/png_builder.h"
#include "tests/support/system.h"
#include "ui/picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::path_from_utf8;

namespace {

// Latin with accents, Greek, CJK and a character outside the BMP (a
// surrogate pair in UTF-16).
std::string const name = "L\xC3\xB6go \xCE\xB1\xCE\xB2 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x96\xBC";

class Unicode : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = test_support::make_temp_folder("logoview-unicode");
        m_previous = fs::current_path();
        fs::current_path(m_dir);
    }
    void TearDown() override
    {
        fs::current_path(m_previous);
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
    fs::path m_previous;
};

std::vector<std::string> read_lines(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(Unicode, FileWithSuchANameLoads)
{
    fs::create_directory(path_from_utf8(name));
    std::string const file = name + "/" + name + ".png";
    auto const png = png_builder::file({ png_builder::ihdr(1, 1, 8, 0), png_builder::chunk("IDAT", png_builder::deflate({ 0, 0x80 })),
        png_builder::iend() });
    std::ofstream(path_from_utf8(file), std::ios::binary)
        .write(reinterpret_cast<char const*>(png.data()), std::streamsize(png.size()));
    ASSERT_TRUE(fs::exists(path_from_utf8(file)));

    TPicture picture;
    picture.load_from_file(file);
    ASSERT_NE(picture.graphic(), nullptr);
    EXPECT_EQ(picture.width(), 1u);

    // The error names the file as given.
    try {
        picture.load_from_file(name + "/missing.png");
        FAIL() << "no error";
    } catch (std::exception const& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to open file \"" + name + "/missing.png\"");
    }
}

TEST_F(Unicode, EnvironmentVariablesInBothDirections)
{
    std::string const variable = "LOGOVIEW_" + name;
    test_support::set_environment(variable, name + "=" + name);
    EXPECT_EQ(platform::environment_variable(variable), name + "=" + name);
    // Set through the system in UTF-16, read back in UTF-8.
    SetEnvironmentVariableW(platform::win32::widen(variable).c_str(), L"\u00E9t\u00E9 \U0001F5BC");
    EXPECT_EQ(platform::environment_variable(variable), "\xC3\xA9t\xC3\xA9 \xF0\x9F\x96\xBC");
    test_support::set_environment(variable, std::nullopt);
    EXPECT_EQ(platform::environment_variable(variable), std::nullopt);
}

// A program in a folder of such a name, started with such arguments, tells
// its path, its arguments and the variable in UTF-8.
TEST_F(Unicode, ProgramPathCommandLineAndEnvironmentOfAProcess)
{
    fs::path const folder = m_dir / path_from_utf8(name);
    fs::create_directory(folder);
    fs::path const program = folder / path_from_utf8(name + ".exe");
    fs::copy_file(PROCESS_PROBE, program);
    test_support::set_environment("LOGOVIEW_PROBE", name);
    std::vector<std::string> const arguments { "probe.txt", name, "two words", "", "quote \" and back\\slash\\",
        "--debug-log=" + name + ".log" };
    int const status = test_support::run_program(program, arguments, "out.txt", "err.txt");
    test_support::set_environment("LOGOVIEW_PROBE", std::nullopt);
    ASSERT_EQ(status, 0);

    auto lines = read_lines("probe.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(fs::equivalent(path_from_utf8(lines[0]), program)) << lines[0];
    // Then the command line, the program's name as given first.
    std::vector<std::string> expected { lines[0], test_support::utf8(program) };
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    expected.push_back(name);
    EXPECT_EQ(lines, expected);
}

} // namespace
