/*
 * Runs the benchmark program from registration to the closing table. main has the register
 * functions call pair, which gives a function to the library under its name and notes which two
 * names belong together. While a benchmark runs, a Meter in its body turns the process-wide
 * allocation count into the counter "allocs". PairReporter gathers that counter and the times
 * under the benchmark's name as the library reports them. Only after the run are the noted pairs
 * joined with those samples, so registration, run and printPairs must follow in this order.
 */
#include "BenchSupport.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

namespace TarnBench {

// Setting a counter allocates: the rate is set before counting starts, the count is taken before it is set.
Meter::Meter(benchmark::State& state, std::int64_t bytesPerIteration) : state(state)
{
    if (bytesPerIteration != 0)
        state.counters["bytes_per_second"] =
            benchmark::Counter(static_cast<double>(bytesPerIteration), benchmark::Counter::kIsIterationInvariantRate,
                               benchmark::Counter::OneK::kIs1024);
    since = allocations();
}

Meter::~Meter()
{
    // Closes the stretch still open, which is why the meter has to be running, not paused, when it
    // is destroyed.
    counted += allocations() - since;
    // The library divides this total by the iterations: 2000 allocations in 1000 iterations are
    // reported as 2.
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
}

// Leaves since as it was, so calls of pause and resume must alternate: a second pause in a row
// would add the same stretch again.
void Meter::pause()
{
    counted += allocations() - since;
    state.PauseTiming();
}

void Meter::resume()
{
    // The count is read last, so whatever the library does to restart its timer stays out of it;
    // pause mirrors this by counting first.
    state.ResumeTiming();
    since = allocations();
}

std::vector<float> values(std::size_t n, std::uint32_t seed)
{
    std::vector<float> v(n);
    for (float& f : v) {
        // Unsigned arithmetic wraps modulo 2^32, so the same seed gives the same sequence
        // everywhere.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Divided by 2^24 they lie in [0, 1): 2^23 becomes
        // 0.5 and then 0.
        f = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 200.0f - 100.0f;
    }
    return v;
}

void evict(const void* data, std::size_t bytes)
{
    const char* p = static_cast<const char*>(data);
    for (std::size_t i = 0; i < bytes; i += 64)
        _mm_clflush(p + i);
    // Steps of 64 from an unaligned start can miss the last cache line: 8 bytes that begin 60
    // bytes into a line end in the next one. With no bytes, p - 1 would lie before the data.
    if (bytes != 0)
        _mm_clflush(p + bytes - 1);
    // Waits for the flushes, so that they do not run on into the code measured next.
    _mm_mfence();
}

namespace {

struct Pair {
    std::string name;
    std::string anchor;
    Goal goal;
};

std::vector<Pair> pairs;
// Names of benchmarks and anchors registered: a benchmark may be the anchor of others.
std::set<std::string> registered;

// Per benchmark name: seconds per iteration and allocations per iteration of every repetition.
struct Samples {
    std::vector<double> seconds;
    double allocs = 0;
};

// Sorts its own copy. The list must not be empty; an even count averages the middle two, so 1, 2,
// 4, 10 gives 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string formatTime(double seconds)
{
    char text[32];
    if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.3f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    return text;
}

// The console report as usual, and a table of the pairs once every benchmark has run.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as the mean, which are no
            // samples; zero iterations would divide by zero below.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            // The function name lacks suffixes such as "/real_time", so it equals the name given
            // to pair.
            Samples& s = samples[run.run_name.function_name];
            s.seconds.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
            const auto allocs = run.counters.find("allocs");
            // The largest value is kept, so one repetition that allocates is enough to miss an
            // allocation-free goal.
            if (allocs != run.counters.end())
                s.allocs = std::max(s.allocs, allocs->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printPairs() const
    {
        int missed = 0;
        std::printf("\n%-56s %12s  %-40s %12s %7s %6s %9s  %s\n", "benchmark (median of repetitions)", "time", "anchor",
                    "time", "ratio", "goal", "allocs", "verdict");
        for (const Pair& p : pairs) {
            const auto b = samples.find(p.name);
            const auto a = samples.find(p.anchor);
            // A filter on the command line or an error can leave one side without samples, and
            // then there is no ratio.
            if (b == samples.end() || a == samples.end())
                continue;
            const double tb = median(b->second.seconds);
            const double ta = median(a->second.seconds);
            const double ratio = tb / ta;
            const bool slow = p.goal.maxRatio > 0 && ratio > p.goal.maxRatio;
            const bool allocates = p.goal.allocationFree && b->second.allocs > 0;
            std::string verdict = slow && allocates                              ? "ratio over goal, allocates"
                                  : slow                                         ? "ratio over goal"
                                  : allocates                                    ? "allocates"
                                  : p.goal.maxRatio > 0 || p.goal.allocationFree ? "met"
                                                                                 : "";
            // Adds 0 or 1, so a pair that is both slow and allocating counts once.
            missed += slow || allocates;
            char goal[16] = "-";
            if (p.goal.maxRatio > 0)
                std::snprintf(goal, sizeof goal, "%.2f", p.goal.maxRatio);
            std::printf("%-56s %12s  %-40s %12s %7.3f %6s %9.3g  %s\n", p.name.c_str(), formatTime(tb).c_str(),
                        p.anchor.c_str(), formatTime(ta).c_str(), ratio, goal, b->second.allocs, verdict.c_str());
        }
        std::printf("goals missed: %d\n", missed);
    }

private:
    std::map<std::string, Samples> samples;
};

} // namespace

void pair(const std::string& name, Function function, const std::string& anchorName, Function anchor, Goal goal,
          benchmark::IterationCount iterations)
{
    const auto add = [&](const std::string& added, Function run) {
        // The first registration of a name wins: a later function or iteration count under that
        // name is dropped, while the pair itself is still noted.
        if (!registered.insert(added).second)
            return;
        benchmark::internal::Benchmark* benchmark = benchmark::RegisterBenchmark(added.c_str(), std::move(run));
        benchmark->UseRealTime();
        if (iterations > 0)
            benchmark->Iterations(iterations);
    };
    add(anchorName, std::move(anchor));
    add(name, std::move(function));
    pairs.push_back({name, anchorName, goal});
}

} // namespace TarnBench

int main(int argc, char** argv)
{
    // Takes the library's own options out of argv, so what is left for the next check is unknown.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TarnBench::registerGeometry();
    TarnBench::registerTransparency();
    TarnBench::registerScreen();
    TarnBench::registerFrame();
#ifdef TARN_BENCH_GL
    TarnBench::registerGL();
#endif
    TarnBench::PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printPairs();
    benchmark::Shutdown();
    return 0;
}
