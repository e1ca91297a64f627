// Whole files read and written by the tests, and scratch folders. A file
// that cannot be read or written fails the test.
#pragma once

#include "tests/support/system.h"
#include "tools/read_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The file's bytes as they are, whatever its line ends.
inline std::string read_raw(std::filesystem::path const& path, std::ios::openmode mode = std::ios::binary)
{
    auto bytes = read_whole_file<std::string>(path, mode);
    EXPECT_TRUE(bytes) << "cannot read " << path;
    return bytes ? std::move(*bytes) : std::string();
}

// A text file with the platform's line ends read as "\n".
inline std::string read_text(std::filesystem::path const& path)
{
    return read_raw(path, std::ios::in);
}

inline std::vector<std::uint8_t> read_file(std::filesystem::path const& path)
{
    std::string const bytes = read_raw(path);
    return { bytes.begin(), bytes.end() };
}

inline void write_raw(std::filesystem::path const& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.flush()) << "cannot write " << path;
}

inline void write_file(std::filesystem::path const& path, std::vector<std::uint8_t> const& bytes)
{
    write_raw(path, std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size()));
}

// A scratch folder (make_temp_folder), removed with everything in it when
// destroyed.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix)
        : m_path(make_temp_folder(prefix))
    {
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(TempFolder const&) = delete;
    TempFolder& operator=(TempFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A scratch folder that is the working directory while it lives.
class WorkingFolder : public TempFolder {
public:
    explicit WorkingFolder(std::string_view prefix)
        : TempFolder(prefix)
        , m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(path());
    }
    ~WorkingFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

} // namespace test_support
