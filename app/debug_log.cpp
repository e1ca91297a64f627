#include "app/debug_log.h"

#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace debug_log {

static std::optional<std::filesystem::path> s_file;

static constexpr std::string_view s_argument_prefix = "--debug-log=";

std::string variable_name(std::string_view exe_name)
{
    return std::string(exe_name) + "_debuglog";
}

std::optional<std::filesystem::path> choose_file(std::span<std::string const> command_line,
                                                 std::optional<std::string> const& variable_value)
{
    std::optional<std::string> name;
    for (std::size_t i = 1; i < command_line.size(); ++i) {
        if (command_line[i].starts_with(s_argument_prefix))
            name = command_line[i].substr(s_argument_prefix.size());
    }
    if (!name)
        name = variable_value;
    if (!name || name->empty())
        return std::nullopt;
    // The name is UTF-8 on every system; a path made from a plain string
    // would read it in the system's code page on Windows.
    std::u8string const utf8(name->begin(), name->end());
    std::error_code error;
    auto path = std::filesystem::absolute(std::filesystem::path(utf8), error);
    if (error)
        return std::nullopt;
    return path;
}

void start(std::string_view exe_name)
{
    set_file(choose_file(platform::command_line(), platform::environment_variable(variable_name(exe_name))));
}

void set_file(std::optional<std::filesystem::path> file)
{
    s_file = std::move(file);
}

std::optional<std::filesystem::path> const& file()
{
    return s_file;
}

// Opens, writes and closes at once: the process may end through
// platform::exit_process, which flushes nothing.
static void append(std::string const& text)
{
    if (!s_file)
        return;
    std::error_code error;
    if (!std::filesystem::is_directory(s_file->parent_path(), error))
        return;
    std::ofstream out(*s_file, std::ios::out | std::ios::app);
    if (out)
        out << text;
}

void write_line(std::string_view line)
{
    std::string text(line);
    text += '\n';
    append(text);
}

// One code address; the text is ours to choose.
static std::string address_line(void const* address)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "  $%016llX",
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return buffer;
}

void write_stack_trace(std::span<void* const> stack)
{
    std::string text = "  Stack trace:\n";
    for (void* address : stack) {
        text += address_line(address);
        text += '\n';
    }
    append(text);
}

} // namespace debug_log
