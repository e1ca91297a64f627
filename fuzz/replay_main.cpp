// Runs a fuzz entry over files without libFuzzer: each argument is a file or
// a folder whose files are all run. Exits non-zero when an input cannot be
// read; a fault in the entry ends the process as it would under the fuzzer.

#include "tools/read_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size);

namespace {

bool run_file(std::filesystem::path const& path)
{
    auto const bytes = read_whole_file(path);
    if (!bytes) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    LLVMFuzzerTestOneInput(bytes->data(), bytes->size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path const path = argv[i];
        std::error_code error;
        if (!std::filesystem::is_directory(path, error)) {
            inputs.push_back(path);
            continue;
        }
        for (auto const& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
    }
    bool ok = true;
    for (auto const& input : inputs)
        ok = run_file(input) && ok;
    std::printf("%zu inputs run\n", inputs.size());
    return ok ? 0 : 1;
}
