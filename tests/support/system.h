// What the tests need of the system beyond the standard library, the same on
// every platform: scratch folders, the environment, open files, child
// programs and a second writer of a file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// How lines of the platform's text files end.
#ifdef _WIN32
inline constexpr std::string_view line_end = "\r\n";
#else
inline constexpr std::string_view line_end = "\n";
#endif

// Paths and our UTF-8 text, both ways, on every platform.
inline std::string utf8(std::filesystem::path const& path)
{
    auto const text = path.u8string();
    return { text.begin(), text.end() };
}
inline std::filesystem::path path_from_utf8(std::string_view text)
{
    return std::u8string(text.begin(), text.end());
}

// A new empty folder in the system's temporary folder, its name starting
// with prefix.
std::filesystem::path make_temp_folder(std::string_view prefix);

// Sets (or, with nothing, removes) a variable of this process's environment,
// as the program reads it and as programs started from here inherit it.
void set_environment(std::string const& name, std::optional<std::string> const& value);

// How many files (on Windows: handles of any kind) this process holds open.
std::size_t open_file_count();

// Runs program with the arguments (UTF-8), its standard output and error
// going to the files, and returns its exit code; -1 when it was killed.
int run_program(std::filesystem::path const& program, std::vector<std::string> const& arguments,
    std::filesystem::path const& out, std::filesystem::path const& err);

#ifndef _WIN32
struct CommandResult {
    int exit_code { -1 }; // -1 when it was killed
    std::string output; // standard output and error together
};

// Runs a shell command line and captures what it writes.
CommandResult run_command(std::string const& command);
#endif

// The file opened for writing by someone other than the code under test, as
// another program writing it would hold it. Released when destroyed.
class Writer {
public:
    virtual ~Writer() = default;
};
// Null when the file cannot be opened for writing now.
std::unique_ptr<Writer> hold_for_writing(std::filesystem::path const& path);

} // namespace test_support
