// The tests' system services on Windows.
#include "tests/support/system.h"

#include "platform/win32/win32_system.h"

#include <winternl.h>

#include <algorithm>
#include <random>
#include <span>
#include <utility>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;
using platform::win32::widen;

fs::path make_temp_folder(std::string_view prefix)
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path const path = fs::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(random()));
        // False means that the folder already exists, perhaps another test's, so a new number is
        // tried; other errors throw.
        if (fs::create_directory(path))
            return path;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

void set_environment(std::string const& name, std::optional<std::string> const& value)
{
    // Null removes the variable. The widened strings are temporaries that live until the call has
    // returned.
    SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
}

// The system's list of handles (GetProcessHandleCount always says 0 under
// Wine), of the kind that a file's handle is: the system opens handles of
// other kinds for itself when it likes.
std::size_t open_file_count()
{
    struct Entry {
        void* object;
        ULONG_PTR process;
        ULONG_PTR handle;
        ULONG access;
        USHORT creator_back_trace;
        USHORT type;
        ULONG attributes;
        ULONG reserved;
    };
    // The system writes count entries one after another from here on; the array of one only marks
    // where they begin.
    struct Handles {
        ULONG_PTR count;
        ULONG_PTR reserved;
        Entry entries[1];
    };
    auto const extended_handle_information = SYSTEM_INFORMATION_CLASS(64);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The number that stands for files is not fixed, so a file known to exist, this executable, is
    // opened and its type looked up in the list.
    HANDLE const probe = CreateFileW(program, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    // The buffer doubles from 65536 bytes until the list fits. The list covers the whole system
    // and can grow between two calls, hence the loop instead of one retry with length.
    std::vector<std::uint8_t> buffer(1 << 16);
    NTSTATUS status;
    ULONG length = 0;
    while ((status = NtQuerySystemInformation(extended_handle_information, buffer.data(), ULONG(buffer.size()),
                &length))
        == NTSTATUS(0xC0000004L)) // STATUS_INFO_LENGTH_MISMATCH
        buffer.resize(buffer.size() * 2);
    // Not before the list is taken, or the probe would be missing from it. Later its value serves
    // only as a number to compare.
    CloseHandle(probe);
    if (status != 0)
        throw std::runtime_error("cannot list the handles");
    auto const* handles = reinterpret_cast<Handles const*>(buffer.data());
    std::span<Entry const> const entries(handles->entries, handles->count);
    // Handle values repeat from process to process, so a handle is identified by its process and
    // value together.
    auto const ours = [](Entry const& entry) { return entry.process == GetCurrentProcessId(); };
    auto const file = std::find_if(entries.begin(), entries.end(),
        [&](Entry const& entry) { return ours(entry) && entry.handle == ULONG_PTR(probe); });
    if (file == entries.end())
        throw std::runtime_error("cannot tell the type of a file's handle");
    // Without the probe itself.
    return std::size_t(std::count_if(entries.begin(), entries.end(),
               [&](Entry const& entry) { return ours(entry) && entry.type == file->type; }))
        - 1;
}

namespace {

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
std::wstring quoted(std::wstring const& argument)
{
    // Backslashes are held back until the next character shows whether they stand before a quote:
    // a\"b has one there, which makes three, and the result is "a\\\"b".
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t const c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append(2 * backslashes, L'\\');
    return result + L"\"";
}

// Owns the handle of a started process; pass it by reference, as a copy would close the same
// handle twice. The destructor does not end the process or wait for it.
struct Process {
    HANDLE handle { nullptr };
    ~Process()
    {
        if (handle)
            CloseHandle(handle);
    }
    DWORD wait() const
    {
        DWORD code = 0;
        WaitForSingleObject(handle, INFINITE);
        GetExitCodeProcess(handle, &code);
        return code;
    }
};

// Starts program with the three standard handles, which must be inheritable.
void start(Process& process, fs::path const& program, std::vector<std::string> const& arguments, HANDLE in,
    HANDLE out, HANDLE err)
{
    // The program's own name comes first, as the child expects: share_writer counts it and wants
    // two arguments in all.
    std::wstring line = quoted(program.wstring());
    for (auto const& argument : arguments)
        line += L" " + quoted(widen(argument));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. TRUE
    // hands the child every inheritable handle of this process, not only the three named in
    // startup.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        throw std::runtime_error("cannot start " + program.string());
    CloseHandle(info.hThread);
    process.handle = info.hProcess;
}

struct OwnedHandle {
    HANDLE handle { INVALID_HANDLE_VALUE };
    ~OwnedHandle()
    {
        // Both values mean that there is nothing to close: CreateFileW reports failure with
        // INVALID_HANDLE_VALUE, while other calls use null.
        if (handle != INVALID_HANDLE_VALUE && handle)
            CloseHandle(handle);
    }
};

HANDLE create_output(fs::path const& path)
{
    // TRUE makes the handle inheritable, as start() requires. An existing file is emptied, and
    // others may read it while the child writes.
    SECURITY_ATTRIBUTES inherited { sizeof inherited, nullptr, TRUE };
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

int run_program(fs::path const& program, std::vector<std::string> const& arguments, fs::path const& out,
    fs::path const& err)
{
    OwnedHandle const out_file { create_output(out) };
    OwnedHandle const err_file { create_output(err) };
    SECURITY_ATTRIBUTES inherited { sizeof inherited, nullptr, TRUE };
    // A program that reads its input finds the end at once instead of waiting for the test's own
    // input.
    OwnedHandle const nothing_in { CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
        OPEN_EXISTING, 0, nullptr) };
    Process process;
    start(process, program, arguments, nothing_in.handle, out_file.handle, err_file.handle);
    return int(process.wait());
}

namespace {

// The writer is a program of its own (share_writer.cpp): it opens the file,
// answers "held" or "refused" on its output, and keeps the file open until
// its input ends.
class ProcessWriter : public Writer {
public:
    ~ProcessWriter() override
    {
        // The order matters: the end of its input is what makes the writer finish, so waiting
        // first would never return. After the wait the file is free again, and a test can rely on
        // that once the Writer is destroyed.
        CloseHandle(m_input);
        m_process.wait();
    }

    Process m_process;
    HANDLE m_input { nullptr };
};

} // namespace

std::unique_ptr<Writer> hold_for_writing(fs::path const& path)
{
    SECURITY_ATTRIBUTES inherited { sizeof inherited, nullptr, TRUE };
    OwnedHandle input_read, input_write, output_read, output_write;
    if (!CreatePipe(&input_read.handle, &input_write.handle, &inherited, 0)
        || !CreatePipe(&output_read.handle, &output_write.handle, &inherited, 0))
        throw std::runtime_error("cannot make a pipe");
    // Our ends stay here.
    SetHandleInformation(input_write.handle, HANDLE_FLAG_INHERIT, 0);
    // Were the writer to inherit the write end of its own input, closing m_input would not end
    // that input, and ~ProcessWriter would wait forever.
    SetHandleInformation(output_read.handle, HANDLE_FLAG_INHERIT, 0);

    auto writer = std::make_unique<ProcessWriter>();
    start(writer->m_process, fs::path(LOGOVIEW_SHARE_WRITER), { utf8(fs::absolute(path)) }, input_read.handle,
        output_write.handle, GetStdHandle(STD_ERROR_HANDLE));
    // The child has its own copies by now. While ours of output_write stayed open, the read below
    // would not end if the writer quit without an answer. The exchange keeps OwnedHandle from
    // closing the handle a second time.
    CloseHandle(std::exchange(input_read.handle, INVALID_HANDLE_VALUE));
    CloseHandle(std::exchange(output_write.handle, INVALID_HANDLE_VALUE));
    // From here on the writer owns this end, and its destructor closes it.
    writer->m_input = std::exchange(input_write.handle, INVALID_HANDLE_VALUE);

    std::string answer;
    char c;
    DWORD got = 0;
    // Read byte by byte up to the line's end, with the carriage return dropped: "held\r\n" gives
    // "held". If the program ends early the read fails, and the incomplete answer leads to the
    // exception below.
    while (ReadFile(output_read.handle, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        if (c != '\r')
            answer += c;
    }
    if (answer == "held")
        return writer;
    if (answer != "refused")
        throw std::runtime_error("the writer answered \"" + answer + "\"");
    // Leaving destroys writer, which ends the program's input and waits for it to exit.
    return nullptr;
}

} // namespace test_support
