// load_bench ROUNDS CORPUS OURS REFERENCE FILE...
//
// Times two programs as whole processes, each given one corpus file: round
// by round, every file, the two programs in alternating order. Per file and
// program it prints the medians of wall time, CPU time (user + system),
// minor page faults and peak resident memory (from wait4's resource usage),
// and the ratios ours / reference.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
    double wall_ms;
    double cpu_ms;
    double minor_faults;
    double peak_rss_kib;
};

double milliseconds(timeval const& t)
{
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// Runs program FILE with its output thrown away; exits when it fails.
Sample run(std::string const& program, std::string const& file)
{
    auto const start = std::chrono::steady_clock::now();
    pid_t const child = fork();
    if (child == 0) {
        int const null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(program.c_str(), program.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        std::perror("load_bench");
        std::exit(1);
    }
    auto const end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "load_bench: %s %s failed\n", program.c_str(), file.c_str());
        std::exit(1);
    }
    return { std::chrono::duration<double, std::milli>(end - start).count(), milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime),
        double(usage.ru_minflt), double(usage.ru_maxrss) };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::size_t const n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Sample medians(std::vector<Sample> const& samples)
{
    auto of = [&](double Sample::* field) {
        std::vector<double> values;
        for (Sample const& s : samples)
            values.push_back(s.*field);
        return median(values);
    };
    return { of(&Sample::wall_ms), of(&Sample::cpu_ms), of(&Sample::minor_faults), of(&Sample::peak_rss_kib) };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: load_bench ROUNDS CORPUS OURS REFERENCE FILE...\n");
        return 2;
    }
    int const rounds = std::atoi(argv[1]);
    std::string const corpus = argv[2];
    std::string const programs[2] = { argv[3], argv[4] };
    std::vector<std::string> files(argv + 5, argv + argc);

    // One warm-up run of each, so that both start from a warm page cache.
    for (std::string const& file : files)
        for (std::string const& program : programs)
            run(program, corpus + "/" + file);

    std::vector<std::vector<Sample>> samples(files.size() * 2);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t f = 0; f < files.size(); ++f) {
            for (int k = 0; k < 2; ++k) {
                int const p = (round + k) % 2;
                samples[f * 2 + std::size_t(p)].push_back(run(programs[p], corpus + "/" + files[f]));
            }
        }
    }

    std::printf("%d rounds, medians; ratio = ours / libpng\n\n", rounds);
    std::printf("%-24s %8s %8s %6s | %7s %7s %6s | %7s %7s %6s | %8s %8s %6s\n", "file", "wall ms", "libpng", "ratio", "cpu ms",
        "libpng", "ratio", "faults", "libpng", "ratio", "peak KiB", "libpng", "ratio");
    for (std::size_t f = 0; f < files.size(); ++f) {
        Sample const ours = medians(samples[f * 2]);
        Sample const reference = medians(samples[f * 2 + 1]);
        std::printf("%-24s %8.2f %8.2f %6.2f | %7.2f %7.2f %6.2f | %7.0f %7.0f %6.2f | %8.0f %8.0f %6.2f\n", files[f].c_str(), ours.wall_ms,
            reference.wall_ms, ours.wall_ms / reference.wall_ms, ours.cpu_ms, reference.cpu_ms, ours.cpu_ms / reference.cpu_ms,
            ours.minor_faults, reference.minor_faults, ours.minor_faults / reference.minor_faults, ours.peak_rss_kib,
            reference.peak_rss_kib, ours.peak_rss_kib / reference.peak_rss_kib);
    }
    return 0;
}
