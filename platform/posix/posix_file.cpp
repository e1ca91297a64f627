// Files and large memory on POSIX systems.
#include "platform/file_reading.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace platform {
namespace {

// Another process may cut a file short while it is mapped here: the first
// read past its new end would end this process with SIGBUS. Such a page is
// replaced with zeros instead, and the content is marked lost, as its bytes
// are no longer the file's.
struct GuardedMapping {
    std::atomic<std::uintptr_t> begin { 0 };
    std::atomic<std::uintptr_t> end { 0 };
    std::atomic<bool> lost { false };
};

GuardedMapping s_mappings[4];
std::uintptr_t s_page_size = 0;
struct sigaction s_previous_bus_action {};

void on_bus_error(int, siginfo_t* info, void*)
{
    std::uintptr_t const address = std::uintptr_t(info->si_addr);
    for (GuardedMapping& mapping : s_mappings) {
        if (address < mapping.begin || address >= mapping.end)
            continue;
        void* const page = reinterpret_cast<void*>(address & ~(s_page_size - 1));
        if (::mmap(page, s_page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            mapping.lost = true;
            return;
        }
    }
    // Not ours: handled as it was before, once this handler has returned.
    ::sigaction(SIGBUS, &s_previous_bus_action, nullptr);
    ::raise(SIGBUS);
}

// A free slot for the mapping, or nothing: the file is then read instead.
GuardedMapping* guard_mapping(std::uint8_t const* data, std::size_t size)
{
    static bool const installed = [] {
        s_page_size = std::uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &s_previous_bus_action) == 0;
    }();
    if (!installed)
        return nullptr;
    for (GuardedMapping& mapping : s_mappings) {
        if (mapping.end != 0)
            continue;
        mapping.lost = false;
        mapping.begin = std::uintptr_t(data);
        mapping.end = std::uintptr_t(data + size);
        return &mapping;
    }
    return nullptr;
}

GuardedMapping* find_guard(std::uint8_t const* data)
{
    for (GuardedMapping& mapping : s_mappings) {
        if (mapping.end != 0 && mapping.begin == std::uintptr_t(data))
            return &mapping;
    }
    return nullptr;
}

} // namespace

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

FileContent::~FileContent()
{
    if (!m_mapped) {
        delete[] m_data;
        return;
    }
    ::munmap(m_data, m_size);
    if (GuardedMapping* mapping = find_guard(m_data)) {
        mapping->end = 0;
        mapping->begin = 0;
    }
}

bool FileContent::lost() const
{
    GuardedMapping const* mapping = m_mapped ? find_guard(m_data) : nullptr;
    return mapping && mapping->lost;
}

// Pages of a private mapping that were never written are dropped from the
// process alone; the file cache keeps them for the next read.
void FileContent::release(std::span<std::uint8_t const> range) const
{
    if (!m_mapped)
        return;
    static std::uintptr_t const page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    std::uintptr_t const begin = (std::uintptr_t(range.data()) + page - 1) & ~(page - 1);
    std::uintptr_t const end = std::uintptr_t(range.data() + range.size()) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// A file with a size is mapped: no copy, and no memory of our own to fault
// in. Every page is mapped at once, as the decoder reads every byte first.
// Other files are read from the start until their end, so that files whose
// size the system reports as 0 are read as well.
std::optional<FileContent> read_whole_file(File const& file)
{
    int const fd = int(file.handle());
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    if (status.st_size > 0 && std::uintmax_t(status.st_size) <= SIZE_MAX) {
        int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
        flags |= MAP_POPULATE;
#endif
        std::size_t const size = std::size_t(status.st_size);
        void* const mapped = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
        if (mapped != MAP_FAILED) {
            auto* const data = static_cast<std::uint8_t*>(mapped);
            if (guard_mapping(data, size))
                return FileContent(data, size, true);
            ::munmap(mapped, size);
        }
    }
    return read_to_end(std::size_t(status.st_size > 0 ? status.st_size : 0),
        [fd](std::uint8_t* buffer, std::size_t count, std::uint64_t offset) -> std::optional<std::size_t> {
            for (;;) {
                ssize_t const got = ::pread(fd, buffer, count, off_t(offset));
                if (got >= 0)
                    return std::size_t(got);
                if (errno != EINTR)
                    return std::nullopt;
            }
        });
}

// Huge pages only for the whole ones inside memory: one reaching past it
// could count memory never used. Memory with no whole huge page is mapped in
// one call instead of a fault per page; the pages at its ends may hold other
// data, which mapping them leaves as it is.
void prepare_large_memory(std::span<std::uint8_t> memory)
{
    constexpr std::uintptr_t huge_page = std::uintptr_t(2) << 20;
    std::uintptr_t const begin = (std::uintptr_t(memory.data()) + huge_page - 1) & ~(huge_page - 1);
    std::uintptr_t const end = std::uintptr_t(memory.data() + memory.size()) & ~(huge_page - 1);
#if defined(MADV_HUGEPAGE)
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
        return;
    }
#endif
#if defined(MADV_POPULATE_WRITE)
    static std::uintptr_t const page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    std::uintptr_t const first = std::uintptr_t(memory.data()) & ~(page - 1);
    std::uintptr_t const last = (std::uintptr_t(memory.data() + memory.size()) + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
    (void)begin;
    (void)end;
}

} // namespace platform
