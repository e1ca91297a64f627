// make_pngsuite_expected SUITE_FOLDER TABLE
//
// Rewrites the PNG suite's stored expectations from libpng: the size and PAM
// of every file libpng reads. For a file libpng rejects, the error text and
// its reason are this decoder's own, kept from the table as written by hand;
// a rejected file without one is an error to fix in the table.
#include "tests/imaging/libpng_reference.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_pngsuite_expected SUITE_FOLDER TABLE\n";
        return 2;
    }
    std::filesystem::path const table_path = argv[2];
    try {
        std::map<std::string, pngsuite::Expected> old;
        if (std::filesystem::exists(table_path))
            old = pngsuite::read_table(table_path);
        std::string text = "# The PNG suite's expected results, made by make_pngsuite_expected with libpng\n"
                           "# (the pngsuite_expected target); the errors and their reasons are written by hand.\n"
                           "# NAME\tWIDTHxHEIGHT alpha|noalpha\tPAM_LENGTH\tPAM_CRC32\n"
                           "# NAME\terror\tTEXT\tWHY\n";
        int missing = 0;
        for (auto const& path : pngsuite::suite_files(argv[1])) {
            std::string const name = path.filename().string();
            pngsuite::Expected expected = pngsuite::libpng_expectation(path);
            if (!expected.error.empty()) {
                auto const found = old.find(name);
                if (found == old.end() || found->second.error.empty()) {
                    std::cerr << name << ": libpng rejects it; write its error and why in " << table_path << "\n";
                    ++missing;
                    continue;
                }
                expected = found->second;
            }
            text += name + "\t" + pngsuite::row(expected) + "\n";
        }
        if (missing)
            return 1;
        std::ofstream(table_path, std::ios::binary | std::ios::trunc) << text;
    } catch (std::exception const& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
