// logoview-png [--pam OUT.pam] FILE
//
// Loads FILE the way the program loads its logo (open, extension, read whole,
// decode) and prints "WIDTHxHEIGHT alpha" or "WIDTHxHEIGHT noalpha". With
// --pam it also writes the pixels as a PAM file (RGB_ALPHA, 16-bit
// big-endian samples for 16-bit sources, else 8-bit). On failure it prints
// the error's message alone on stderr and exits with 1.
//
// Written with C's streams: C++'s set up their locales when the program
// starts, which costs more memory than decoding a small file.
#include "ui/picture.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fputs("usage: logoview-png [--pam OUT.pam] FILE\n", stderr);
    return 2;
}

void write_pam(std::string const& path, imaging::Picture const& picture)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        throw std::runtime_error("Unable to create file \"" + path + "\"");
    std::FILE* const out = file.get();
    std::fprintf(out, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL %d\nTUPLTYPE RGB_ALPHA\nENDHDR\n", unsigned(picture.width),
        unsigned(picture.height), picture.sixteen_bit ? 65535 : 255);
    std::vector<char> row;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        row.clear();
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                std::uint16_t const value = picture.channel(x, y, c);
                if (picture.sixteen_bit)
                    row.push_back(char(value >> 8));
                row.push_back(char(value & 0xFF));
            }
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    if (std::fflush(out) != 0 || std::ferror(out))
        throw std::runtime_error("Unable to write file \"" + path + "\"");
}

} // namespace

int main(int argc, char** argv)
{
    std::string pam_path;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pam") == 0 && i + 1 < argc)
            pam_path = argv[++i];
        else if (file.empty() && argv[i][0] != '\0')
            file = argv[i];
        else
            return usage();
    }
    if (file.empty())
        return usage();

    try {
        TPicture picture;
        picture.load_from_file(file);
        TGraphic const& graphic = *picture.graphic();
        if (!pam_path.empty())
            write_pam(pam_path, graphic.pixels());
        std::printf("%ux%u %s\n", unsigned(graphic.width()), unsigned(graphic.height()), graphic.has_alpha() ? "alpha" : "noalpha");
    } catch (std::exception const& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
