// Peak heap use of decoding each corpus file once with each decoder: the
// most bytes allocated at any one time during the decoding, beyond what was
// allocated before it (the file content itself is not counted). malloc and
// its kin are replaced here for the whole process, libraries included, and
// count the usable size of every block.
//
//     logoview_decode_memory --corpus=DIR      (or LOGOVIEW_BENCH_CORPUS)

#include "bench/decode/decoders.h"

#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

// One thread only, so plain counters do.
std::size_t s_live = 0;
std::size_t s_peak = 0;

void* counted(void* p)
{
    if (p) {
        s_live += malloc_usable_size(p);
        if (s_live > s_peak)
            s_peak = s_live;
    }
    return p;
}

void uncount(void* p)
{
    if (p)
        s_live -= malloc_usable_size(p);
}

} // namespace

extern "C" {

void* malloc(std::size_t size)
{
    return counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size)
{
    return counted(__libc_calloc(count, size));
}

void* realloc(void* p, std::size_t size)
{
    uncount(p);
    void* const moved = __libc_realloc(p, size);
    if (!moved && size)
        counted(p);  // the old block stays
    return counted(moved);
}

void free(void* p)
{
    uncount(p);
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* const p = counted(__libc_memalign(alignment, size));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

} // extern "C"

using namespace decode_bench;

int main(int argc, char** argv)
{
    char const* folder = std::getenv("LOGOVIEW_BENCH_CORPUS");
    if (argc > 1 && std::strncmp(argv[1], "--corpus=", 9) == 0)
        folder = argv[1] + 9;
    if (!folder) {
        std::fprintf(stderr, "usage: %s --corpus=DIR (or set LOGOVIEW_BENCH_CORPUS)\n", argv[0]);
        return 2;
    }
    try {
        std::vector<CorpusFile> const corpus = load_corpus(folder);
        std::printf("Peak heap of one decoding, MiB (relative to libpng):\n\n| file |");
        for (Decoder const& decoder : decoders())
            std::printf(" %s |", decoder.name);
        std::printf("\n|---|");
        for (std::size_t i = 0; i < decoders().size(); ++i)
            std::printf("---:|");
        std::printf("\n");
        for (CorpusFile const& file : corpus) {
            std::vector<double> peaks;
            double libpng_peak = 0;
            for (Decoder const& decoder : decoders()) {
                // Once to warm up whatever a library sets up on first use.
                decoder.run(file);
                std::size_t const before = s_live;
                s_peak = s_live;
                decoder.run(file);
                peaks.push_back(double(s_peak - before));
                if (&decoder == &libpng_decoder())
                    libpng_peak = peaks.back();
            }
            std::printf("| %s |", file.label.c_str());
            for (double const peak : peaks)
                std::printf(" %.2f (%.2f) |", peak / (1 << 20), peak / libpng_peak);
            std::printf("\n");
        }
    } catch (std::exception const& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
