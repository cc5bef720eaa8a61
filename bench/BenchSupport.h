// What every benchmark of tarn-bench shares: heap allocations counted through a replaced global operator
// new, a meter that times and counts only the measured part of an iteration, cache eviction for cold runs,
// and pairs of a benchmark with its anchor, whose times are set side by side in a table after the run.
#pragma once

#include <Tarn/Fwd.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TarnBench {

// Heap allocations made by the process so far.
std::uint64_t allocations();

// Reports the allocations made while it measures as the counter "allocs" per iteration, and the bytes
// an iteration handles as a rate. Pausing it pauses the benchmark's timer too, so both leave out the same
// set-up work. Other counters are to be set before it is made.
class Meter {
public:
    explicit Meter(benchmark::State& state, std::int64_t bytesPerIteration = 0);
    ~Meter();
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    void pause();
    void resume();

private:
    benchmark::State& state;
    std::uint64_t counted = 0;
    std::uint64_t since = 0;
};

// Writes the bytes back and drops them from every cache level.
void evict(const void* data, std::size_t bytes);

// Deterministic values in [-100, 100), so that every point can move a bounding box.
std::vector<float> values(std::size_t n, std::uint32_t seed);

// Frames of the demo scene drawn by that render system (null: the recording one, which only keeps the
// draws): a whole orbit first, so that every storage the frames need has grown, then frames measured as the
// scene moves between them.
void renderDemoFrames(benchmark::State& state, std::unique_ptr<Tarn::RenderSystem> system);

using Function = std::function<void(benchmark::State&)>;

// What a benchmark must show beside its anchor: a largest time ratio (0 for none) and whether it may
// allocate.
struct Goal {
    double maxRatio = 0;
    bool allocationFree = false;
};

// Registers the anchor (once, the first time its name is given) and then the benchmark, so that they run
// one after the other; the table after the run gives their ratio against the goal. A path whose unmeasured
// set-up dwarfs it runs a fixed number of iterations, since the library would otherwise repeat the set-up
// until the measured time alone filled its minimum.
void pair(const std::string& name, Function function, const std::string& anchorName, Function anchor, Goal goal,
          benchmark::IterationCount iterations = 0);

// Each file of benchmarks registers its pairs.
void registerGeometry();
void registerTransparency();
void registerScreen();
void registerFrame();
// The OpenGL render system's benchmarks; registered when it is built.
void registerGL();

} // namespace TarnBench
