// libpng's reading of a PNG file, the reference for the PNG suite's pixels:
// palette and narrow grey expanded, tRNS turned into alpha, opaque alpha
// added where there is none, no gamma applied, 16-bit kept.
#pragma once

#include "tests/imaging/pngsuite_table.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pngsuite {

struct Reference {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
    bool sixteen_bit { false };
    bool has_alpha { false };
    std::vector<std::uint16_t> rgba;
};

// Nothing when libpng rejects the file.
std::optional<Reference> decode_with_libpng(std::filesystem::path const& path);

// What the table holds for the file by libpng: its size and PAM, or an
// error without text (libpng's texts are not ours).
Expected libpng_expectation(std::filesystem::path const& path);

} // namespace pngsuite
