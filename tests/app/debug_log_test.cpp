/*
 * Checks which file the debug log picks and what it writes there. The choice is tested as a table
 * of command lines and variable values; the writing tests use a fresh temporary folder and compare
 * the file's raw text, line ends included. The chosen file is state shared by the whole process,
 * so the fixture clears it after its tests. The last test compares two stack captures that differ
 * in their skip count.
 */
#include "app/debug_log.h"
#include "platform/platform.h"
#include "tests/support/files.h"
#include "tests/support/system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct ChooseCase {
    char const* what;
    std::vector<std::string> command_line;
    // Without a value the variable is not set; an empty string means it is set but empty.
    std::optional<std::string> variable;
    std::optional<std::string> expected;  // relative names resolve against the working directory
};

class ChooseFile : public testing::TestWithParam<ChooseCase> { };

TEST_P(ChooseFile, PicksTheNamedFile)
{
    auto const& c = GetParam();
    auto chosen = debug_log::choose_file(c.command_line, c.variable);
    // No expected name means that no file may be chosen, so there is no path to compare.
    if (!c.expected) {
        EXPECT_FALSE(chosen.has_value());
        return;
    }
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, fs::absolute(*c.expected));
    EXPECT_TRUE(chosen->is_absolute());
}

// The last matching argument decides even when it is empty: after --debug-log=/tmp/a.log, a bare
// --debug-log= yields no file, and the variable is not consulted either.
INSTANTIATE_TEST_SUITE_P(Rules, ChooseFile,
    testing::Values(
        ChooseCase { "nothing named", { "logoview" }, std::nullopt, std::nullopt },
        ChooseCase { "argument", { "logoview", "--debug-log=/tmp/a.log" }, std::nullopt, "/tmp/a.log" },
        ChooseCase { "last argument wins", { "logoview", "--debug-log=/tmp/a.log", "x", "--debug-log=/tmp/b.log" }, std::nullopt, "/tmp/b.log" },
        ChooseCase { "argument beats variable", { "logoview", "--debug-log=/tmp/a.log" }, "/tmp/v.log", "/tmp/a.log" },
        ChooseCase { "variable without argument", { "logoview", "--other" }, "/tmp/v.log", "/tmp/v.log" },
        ChooseCase { "relative name made absolute", { "logoview", "--debug-log=sub/rel.log" }, std::nullopt, "sub/rel.log" },
        ChooseCase { "prefix must start the argument", { "logoview", "x--debug-log=/tmp/a.log" }, std::nullopt, std::nullopt },
        ChooseCase { "program name is no argument", { "--debug-log=/tmp/a.log" }, std::nullopt, std::nullopt },
        ChooseCase { "empty argument names nothing", { "logoview", "--debug-log=/tmp/a.log", "--debug-log=" }, "/tmp/v.log", std::nullopt },
        ChooseCase { "empty variable names nothing", { "logoview" }, "", std::nullopt }),
    [](auto const& case_info) {
        // GoogleTest names may hold only letters, digits and underscores, so "nothing named"
        // becomes "nothing_named". The cast is needed because isalnum is undefined for negative
        // char values.
        std::string name = case_info.param.what;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Lines end as the platform's text files do.
std::string const nl(test_support::line_end);

using test_support::read_raw;

class DebugLogFile : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = test_support::make_temp_folder("debuglog");
    }
    void TearDown() override
    {
        // Done before the folder goes, so that the log no longer names a file inside it when later
        // tests run.
        debug_log::set_file(std::nullopt);
        fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

TEST_F(DebugLogFile, VariableNameFollowsTheProgramName)
{
    EXPECT_EQ(debug_log::variable_name("logoview"), "logoview_debuglog");
}

TEST_F(DebugLogFile, StartReadsTheVariableOfTheProgram)
{
    auto const log = m_dir / "from-env.log";
    test_support::set_environment("debuglogprobe_debuglog", test_support::utf8(log));
    debug_log::start("debuglogprobe");
    // Removed as soon as start() has read it, so that it does not leak into other tests; the file
    // chosen from it stays in force.
    test_support::set_environment("debuglogprobe_debuglog", std::nullopt);
    ASSERT_TRUE(debug_log::file().has_value());
    EXPECT_EQ(*debug_log::file(), log);
}

// Names come as UTF-8 from the command line and the environment alike,
// whatever code page the system reads plain strings in.
TEST_F(DebugLogFile, NonAsciiNameIsTheFileWritten)
{
    auto const name = test_support::path_from_utf8("J\xC3\xB6s\xC3\xA9.log");  // Jösé.log
    auto const log = m_dir / name;
    std::vector<std::string> const command_line { "logoview", "--debug-log=" + test_support::utf8(log) };
    auto const argument = debug_log::choose_file(command_line, std::nullopt);
    ASSERT_TRUE(argument.has_value());
    EXPECT_EQ(*argument, log);

    test_support::set_environment("debuglogprobe_debuglog", test_support::utf8(log));
    debug_log::start("debuglogprobe");
    test_support::set_environment("debuglogprobe_debuglog", std::nullopt);
    debug_log::write_line("first");
    // Listing the folder also catches a file created under a wrongly converted name, which reading
    // the expected path alone would not explain.
    std::vector<fs::path> written;
    for (auto const& entry : fs::directory_iterator(m_dir))
        written.push_back(entry.path().filename());
    EXPECT_EQ(written, std::vector<fs::path> { name });
    EXPECT_EQ(read_raw(log), "first" + nl);
}

TEST_F(DebugLogFile, CreatesThenAppends)
{
    auto const log = m_dir / "log.txt";
    debug_log::set_file(log);
    debug_log::write_line("first");
    EXPECT_EQ(read_raw(log), "first" + nl);
    debug_log::write_line("second");
    EXPECT_EQ(read_raw(log), "first" + nl + "second" + nl);
}

TEST_F(DebugLogFile, AppendsToAnExistingFile)
{
    auto const log = m_dir / "log.txt";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the log appends to it.
    std::ofstream(log) << "earlier\n";  // text mode: the platform's line end
    debug_log::set_file(log);
    debug_log::write_line("TApplication.HandleException boom");
    EXPECT_EQ(read_raw(log), "earlier" + nl + "TApplication.HandleException boom" + nl);
}

TEST_F(DebugLogFile, MissingFolderWritesNothing)
{
    // The log does not create a missing folder, and both kinds of write must return without an
    // error.
    auto const folder = m_dir / "missing";
    debug_log::set_file(folder / "log.txt");
    debug_log::write_line("lost");
    debug_log::write_stack_trace(std::vector<void*> { nullptr });
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(DebugLogFile, StackTraceHasOneLinePerAddress)
{
    auto const log = m_dir / "log.txt";
    debug_log::set_file(log);
    // Addresses are written as 16 upper-case hexadecimal digits, padded with zeros: 0x4012ab comes
    // out as $00000000004012AB.
    std::vector<void*> stack { reinterpret_cast<void*>(0x4012ab), reinterpret_cast<void*>(0x7f0000001000) };
    debug_log::write_stack_trace(stack);
    EXPECT_EQ(read_raw(log), "  Stack trace:" + nl + "  $00000000004012AB" + nl + "  $00007F0000001000" + nl);
}

// Must keep a stack frame of its own, since the test below counts on it being the frame that a
// skip of 1 drops.
[[gnu::noinline]] std::vector<void*> stack_from_here(int skip)
{
    auto stack = platform::capture_stack(skip);
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
    return stack;
}

TEST(CaptureStack, SkipDropsInnermostFrames)
{
    auto const full = stack_from_here(0);
    auto const skipped = stack_from_here(1);
    // With three frames or more, the loop below compares at least one pair. It starts at 2 because
    // the test body's own frame differs between the runs: the two calls return to different places
    // in it.
    ASSERT_GE(full.size(), 3u);
    ASSERT_EQ(skipped.size() + 1, full.size());
    // Both runs share every frame above the test body.
    for (std::size_t i = 2; i < full.size(); ++i)
        EXPECT_EQ(full[i], skipped[i - 1]) << i;
}

} // namespace
