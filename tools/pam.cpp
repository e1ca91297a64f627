// Written with C's streams: logoview-png avoids C++'s, whose locales cost
// more memory at start than decoding a small file.
#include "tools/pam.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace pam {

// MAXVAL has to agree with append_sample: 65535 announces two bytes a sample, 255 one, so both
// take the same flag.
std::string header(std::uint32_t width, std::uint32_t height, bool sixteen_bit)
{
    return "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\nDEPTH 4\nMAXVAL "
        + (sixteen_bit ? "65535" : "255") + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
}

void append_row(std::string& out, imaging::Picture const& picture, std::uint32_t y)
{
    for (std::uint32_t x = 0; x < picture.width; ++x) {
        for (int c = 0; c < 4; ++c)
            append_sample(out, picture.channel(x, y, c), picture.sixteen_bit);
    }
}

std::string encode(imaging::Picture const& picture)
{
    std::string out = header(picture.width, picture.height, picture.sixteen_bit);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        append_row(out, picture, y);
    return out;
}

void write(std::string const& path, imaging::Picture const& picture)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        throw std::runtime_error("Unable to create file \"" + path + "\"");
    std::FILE* const out = file.get();
    // The buffer starts with the header, and each pass writes it before refilling it, so the loop
    // runs height + 1 times. With height 2 the passes write the header, row 0 and row 1, and the
    // last adds nothing.
    std::string row = header(picture.width, picture.height, picture.sixteen_bit);
    for (std::uint32_t y = 0; y <= picture.height; ++y) {
        std::fwrite(row.data(), 1, row.size(), out);
        row.clear();
        if (y < picture.height)
            append_row(row, picture, y);
    }
    // The stream's error flag stays set once a write fails, so one test after the flush covers the
    // header and every row.
    if (std::fflush(out) != 0 || std::ferror(out))
        throw std::runtime_error("Unable to write file \"" + path + "\"");
}

} // namespace pam
