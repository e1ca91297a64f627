// Decoding time of each corpus file with this program's decoder, libpng and
// libspng, and of inflating its image data alone with zlib and libdeflate.
// After Google Benchmark's own output comes a table of each time relative
// to libpng's on the same file (medians when repeated, CPU time).
//
//     logoview_decode_bench --corpus=DIR [benchmark flags]
//
// DIR is what make_corpus.sh wrote; LOGOVIEW_BENCH_CORPUS may name it instead.

#include "bench/decode/decoders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

using namespace decode_bench;

namespace {

// Keeps Google Benchmark's console output and notes each benchmark's time:
// the median of its repetitions, or its only run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            bool const single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            bool const median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((single || median) && !run.error_occurred)
                m_times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }

    // A value per file and decoder, or a negative one where none ran.
    double time_of(std::string const& name) const
    {
        auto const found = m_times.find(name);
        return found == m_times.end() ? -1 : found->second;
    }

private:
    std::map<std::string, double> m_times;
};

std::string benchmark_name(CorpusFile const& file, Decoder const& decoder)
{
    return file.label + "/" + decoder.name;
}

void print_table(std::vector<CorpusFile> const& corpus, RatioReporter const& reporter)
{
    std::printf("\nTime relative to libpng on the same file (CPU time):\n\n| file |");
    for (Decoder const& decoder : decoders())
        std::printf(" %s |", decoder.name);
    std::printf(" libpng ms |\n|---|");
    for (std::size_t i = 0; i <= decoders().size(); ++i)
        std::printf("---:|");
    std::printf("\n");
    for (CorpusFile const& file : corpus) {
        double const base = reporter.time_of(benchmark_name(file, libpng_decoder()));
        std::printf("| %s |", file.label.c_str());
        for (Decoder const& decoder : decoders()) {
            double const time = reporter.time_of(benchmark_name(file, decoder));
            if (time < 0 || base <= 0)
                std::printf(" - |");
            else
                std::printf(" %.2f |", time / base);
        }
        if (base > 0)
            std::printf(" %.2f |\n", base);
        else
            std::printf(" - |\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    char const* folder = std::getenv("LOGOVIEW_BENCH_CORPUS");
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--corpus=", 9) == 0)
            folder = argv[i] + 9;
        else
            args.push_back(argv[i]);
    }
    if (!folder) {
        std::fprintf(stderr, "usage: %s --corpus=DIR [benchmark flags] (or set LOGOVIEW_BENCH_CORPUS)\n", argv[0]);
        return 2;
    }
    std::vector<CorpusFile> corpus;
    try {
        corpus = load_corpus(folder);
    } catch (std::exception const& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // Per file, every decoder in turn, so that the ratios compare runs made
    // close together.
    for (CorpusFile const& file : corpus) {
        for (Decoder const& decoder : decoders()) {
            benchmark::RegisterBenchmark(benchmark_name(file, decoder).c_str(), [&file, &decoder](benchmark::State& state) {
                try {
                    for (auto _ : state)
                        benchmark::DoNotOptimize(decoder.run(file));
                } catch (std::exception const& error) {
                    state.SkipWithError(error.what());
                }
            })->Unit(benchmark::kMillisecond);
        }
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_table(corpus, reporter);
    return 0;
}
