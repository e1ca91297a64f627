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
#include "tools/pam.h"
#include "ui/picture.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fputs("usage: logoview-png [--pam OUT.pam] FILE\n", stderr);
    return 2;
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
            pam::write(pam_path, graphic.pixels());
        std::printf("%ux%u %s\n", unsigned(graphic.width()), unsigned(graphic.height()), graphic.has_alpha() ? "alpha" : "noalpha");
    } catch (std::exception const& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
