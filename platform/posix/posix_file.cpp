// Files on POSIX systems.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

File::File(File&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1))
{
}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        File old(std::move(*this));
        m_handle = std::exchange(other.m_handle, -1);
    }
    return *this;
}

File::~File()
{
    if (m_handle != -1)
        ::close(int(m_handle));
}

// "Other readers allowed, writers denied" has no open mode here. It maps to a
// shared lock on the whole file, taken without waiting: it fails while
// another process holds a write lock, and while we hold it no writer can take
// one. Open file description locks belong to this descriptor alone and go
// away when it is closed. A file system without lock support still opens.
//
// Only regular files are opened: a directory is refused, and a FIFO or a
// device (opened without blocking, so that a FIFO cannot hang the open)
// could block a read or never end.
File open_file_shared_read(std::string const& path)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd == -1)
        return {};
    File file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == -1 && (errno == EAGAIN || errno == EACCES))
        return {};
    return file;
}

// Reads from the start until the end of the file, so that files whose size
// the system reports as 0 are read as well.
std::optional<std::vector<std::uint8_t>> read_whole_file(File const& file)
{
    int const fd = int(file.handle());
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    std::vector<std::uint8_t> data(std::size_t(status.st_size > 0 ? status.st_size : 0) + 1);
    std::size_t size = 0;
    for (;;) {
        if (size == data.size())
            data.resize(data.size() * 2);
        ssize_t const got = ::pread(fd, data.data() + size, data.size() - size, off_t(size));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        size += std::size_t(got);
    }
    data.resize(size);
    return data;
}

} // namespace platform
