// The decoders that the benchmark compares, each decoding one PNG file held
// in memory to RGBA at the file's sample depth (8 bits, or 16 bits native
// endian), and the inflate-only floors on the same data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace decode_bench {

using Bytes = std::vector<std::uint8_t>;

struct CorpusFile {
    std::string label;  // as the table shows it
    Bytes content;
    Bytes compressed;  // the IDAT data, concatenated
    std::size_t filtered_size { 0 };  // of the inflated image data
};

// The files make_corpus.sh writes, in table order; fails when one is missing.
std::vector<CorpusFile> load_corpus(std::filesystem::path const& folder);

struct Decoder {
    char const* name;
    // Decodes or inflates one file, returning a byte of the result so that
    // nothing is optimised away; throws on failure.
    std::uint8_t (*run)(CorpusFile const& file);
};

// This program's decoder first: every ratio is taken to libpng.
std::span<Decoder const> decoders();
Decoder const& libpng_decoder();

} // namespace decode_bench
