// The PNG suite's stored expectations (pngsuite_expected.tsv): for every
// file, the size, alpha flag and the length and CRC-32 of its pixels as PAM,
// or the error it gives. One row a file, tab-separated:
//   NAME  WIDTHxHEIGHT alpha|noalpha  PAM_LENGTH  PAM_CRC32
//   NAME  error  TEXT  WHY
// Lines starting with # are comments.
#pragma once

#include "imaging/crc32.h"
#include "tools/pam.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pngsuite {

struct Expected {
    std::string error; // empty when the file loads
    std::string why; // of the error, written by hand
    std::string size; // "WIDTHxHEIGHT alpha" or "WIDTHxHEIGHT noalpha"
    std::size_t pam_length { 0 };
    std::uint32_t pam_crc { 0 };

    bool operator==(Expected const& other) const
    {
        return error == other.error && size == other.size && pam_length == other.pam_length && pam_crc == other.pam_crc;
    }
};

inline std::string size_of(std::uint32_t width, std::uint32_t height, bool alpha)
{
    return std::to_string(width) + "x" + std::to_string(height) + (alpha ? " alpha" : " noalpha");
}

// What a file that loads is expected to give, from its pixels as PAM.
inline Expected loaded(std::uint32_t width, std::uint32_t height, bool alpha, std::string const& pam)
{
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(pam.data());
    return { {}, {}, size_of(width, height, alpha), pam.size(), imaging::detail::crc32_update(0, { bytes, pam.size() }) };
}

inline Expected loaded(imaging::Picture const& picture)
{
    return loaded(picture.width, picture.height, picture.has_alpha, pam::encode(picture));
}

inline Expected failed(std::string error)
{
    return { std::move(error), {}, {}, 0, 0 };
}

// The row's fields after the name.
inline std::string row(Expected const& expected)
{
    if (!expected.error.empty())
        return "error\t" + expected.error + "\t" + expected.why;
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", unsigned(expected.pam_crc));
    return expected.size + "\t" + std::to_string(expected.pam_length) + "\t" + crc;
}

// Shows an outcome readably in failure messages.
inline void PrintTo(Expected const& expected, std::ostream* out)
{
    *out << row(expected);
}

// Throws std::runtime_error on a row it cannot read.
inline std::map<std::string, Expected> read_table(std::istream& lines)
{
    std::map<std::string, Expected> table;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (fields.size() != 4)
            throw std::runtime_error("not a row of four fields: " + line);
        Expected& expected = table[fields[0]];
        if (fields[1] == "error") {
            expected.error = fields[2];
            expected.why = fields[3];
        } else {
            expected.size = fields[1];
            expected.pam_length = std::stoul(fields[2]);
            expected.pam_crc = std::uint32_t(std::stoul(fields[3], nullptr, 16));
        }
    }
    return table;
}

inline std::map<std::string, Expected> read_table(std::filesystem::path const& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return read_table(in);
}

// The suite's PNG files, by name.
inline std::vector<std::filesystem::path> suite_files(std::filesystem::path const& folder)
{
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".png")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace pngsuite
