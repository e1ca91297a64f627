// The diagnostic log: a text file written only when the user names one, with
// "--debug-log=FILE" on the command line or the variable <program>_debuglog.
// The program has no console, so without a file the lines are dropped.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace debug_log {

// The name of the environment variable for a program named exe_name (the
// executable's file name without folder and extension).
std::string variable_name(std::string_view exe_name);

// The file the log goes to: the text after "--debug-log=" in the last argument
// that begins with it (the program name, first in command_line, is no
// argument), else the variable's value; made absolute against the working
// directory. An empty name names no file.
std::optional<std::filesystem::path> choose_file(std::span<std::string const> command_line,
                                                 std::optional<std::string> const& variable_value);

// Decides the file once, at start-up, from this process's command line and
// environment.
void start(std::string_view exe_name);

void set_file(std::optional<std::filesystem::path> file);
std::optional<std::filesystem::path> const& file();

// Appends one line. Nothing happens without a file or when its folder is
// missing.
void write_line(std::string_view line);
// Appends "  Stack trace:" and one line per code address, innermost first.
void write_stack_trace(std::span<void* const> stack);

} // namespace debug_log
