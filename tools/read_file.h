// Reading a whole file into memory: for the build tools, the benchmarks, the
// fuzz replays and the tests (the program reads through platform/).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

// Nothing when the file cannot be opened. Bytes may be std::string too; in
// text mode the platform's line ends come as "\n".
template<typename Bytes = std::vector<std::uint8_t>>
std::optional<Bytes> read_whole_file(std::filesystem::path const& path, std::ios::openmode mode = std::ios::binary)
{
    std::ifstream file(path, mode | std::ios::in);
    if (!file)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
