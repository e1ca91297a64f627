// The tests' system services on Linux.
#include "tests/support/system.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

// Passed to posix_spawn below, so a program started there sees what set_environment() changed.
extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

fs::path make_temp_folder(std::string_view prefix)
{
    // mkdtemp writes the final name over the six X's, so it needs this writable string, which is
    // then the path returned.
    std::string pattern = (fs::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

void set_environment(std::string const& name, std::optional<std::string> const& value)
{
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

std::size_t open_file_count()
{
    // The count includes the descriptor that the iterator itself has open on the folder; it is in
    // every result, so differences between two calls are right.
    return std::size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

int run_program(fs::path const& program, std::vector<std::string> const& arguments, fs::path const& out,
    fs::path const& err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv { const_cast<char*>(program.c_str()) };
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int const failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than -1.
    if (failed)
        throw std::runtime_error("cannot start " + program.string());
    int status = 0;
    // A signal can interrupt the wait, which then returns -1 and is repeated.
    while (::waitpid(pid, &status, 0) == -1) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// A write lock on the whole file through a descriptor of its own: such
// open-file-description locks conflict even within one process, as the
// loader's shared lock does with another program's write lock.
class LockingWriter : public Writer {
public:
    explicit LockingWriter(int fd)
        : m_fd(fd)
    {
    }
    // Closing the descriptor also gives up the lock, which belongs to its open file description.
    ~LockingWriter() override { ::close(m_fd); }

private:
    int m_fd;
};

} // namespace

CommandResult run_command(std::string const& command)
{
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    // Read to the end before pclose(): a command with more output than the pipe holds would
    // otherwise never finish.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        result.output.append(buffer, n);
    int const status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::unique_ptr<Writer> hold_for_writing(fs::path const& path)
{
    // A write lock needs a descriptor open for writing. Without O_CLOEXEC a program started
    // meanwhile would inherit the descriptor and keep the lock after the Writer is gone.
    int const fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd == -1)
        return nullptr;
    // Zeroed, l_start and l_len cover the whole file whatever its length, and l_pid has to be 0
    // for this kind of lock.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Does not wait: a conflicting lock makes it fail at once, and the caller gets null.
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return std::make_unique<LockingWriter>(fd);
    ::close(fd);
    return nullptr;
}

} // namespace test_support
