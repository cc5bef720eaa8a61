// Line3D::updateLine and QuickStreamOperation stream sets against a memcpy of the same bytes into the
// same engine buffers.
#include "BenchSupport.h"

#include <TarnExtension/Line3D.h>
#include <TarnExtension/QuickStreamOperation.h>

#include <Tarn/Tarn.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace TarnBench {
namespace {

using namespace Tarn;

// The storage of a buffer, as a discarding lock hands it out.
unsigned char* storage(HardwareBuffer& buffer)
{
    auto* bytes = static_cast<unsigned char*>(buffer.lock(HardwareBuffer::HBL_DISCARD));
    buffer.unlock();
    return bytes;
}

// A built line of n points.
struct LineScene {
    explicit LineScene(std::size_t n) : n(n)
    {
        MaterialManager::getSingleton().create("BaseWhiteNoLighting");
        const std::vector<float> v = values(3 * n, 7);
        for (std::size_t i = 0; i < n; ++i)
            points.emplace_back(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
        for (const Vector3& p : points)
            line.addPoint(p);
        line.drawLines();
        RenderOperation op;
        line.getRenderOperation(op);
        bytes = storage(*op.vertexData->vertexBufferBinding->getBuffer(0));
    }

    void evictAll() const
    {
        evict(points.data(), n * sizeof(Vector3));
        evict(bytes, n * sizeof(Vector3));
    }

    Root root;
    std::size_t n;
    std::vector<Vector3> points;
    Line3D line;
    unsigned char* bytes;
};

// The line and its anchor run in one harness, so that only the body differs between them.
template <typename Body>
void lineLoop(benchmark::State& state, std::size_t n, bool cold, Body body)
{
    LineScene scene(n);
    Meter meter(state, static_cast<std::int64_t>(n * sizeof(Vector3)));
    for ([[maybe_unused]] auto _ : state) {
        if (cold) {
            meter.pause();
            scene.evictAll();
            meter.resume();
        }
        body(scene);
    }
}

void updateLine(benchmark::State& state, std::size_t n, bool cold)
{
    lineLoop(state, n, cold, [](LineScene& scene) { scene.line.updateLine(scene.points.data()); });
}

void copyLine(benchmark::State& state, std::size_t n, bool cold)
{
    lineLoop(state, n, cold, [n](LineScene& scene) {
        std::memcpy(scene.bytes, scene.points.data(), n * sizeof(Vector3));
        benchmark::ClobberMemory();
    });
}

// A prepared stream operation that has taken one stream set of n vertices (positions, normals, texture
// coordinates) and 3n 16-bit indexes, so that its buffers fit every later set of that size.
struct StreamScene {
    explicit StreamScene(unsigned int n)
        : n(n), positions(values(3 * n, 1)), normals(values(3 * n, 2)), uvs(values(2 * n, 3)), indexes(3 * n)
    {
        for (std::size_t i = 0; i < indexes.size(); ++i)
            indexes[i] = static_cast<std::uint16_t>(i % n);
        stream.PrepareForDevice();
        streamSet();
    }
    ~StreamScene() { stream.ReleaseForDevice(); }

    void streamSet()
    {
        stream.StartStream();
        stream.AddNewStream(QSS_POSITION, positions.data(), n);
        stream.AddNewStream(QSS_NORMAL, normals.data(), n);
        stream.AddNewStream(QSS_TEXCOORD0, uvs.data(), n);
        stream.AddIndexStream(HardwareIndexBuffer::IT_16BIT, indexes.data(), 3 * n);
        stream.EndStram();
    }

    // What a stream set copies: the storage of the buffers it wrote, with the source and the size.
    struct Copy {
        unsigned char* target;
        const void* source;
        std::size_t bytes;
    };
    std::array<Copy, 4> copies()
    {
        RenderOperation op;
        stream.MakeRenderOperation(op);
        const VertexBufferBinding& binding = *op.vertexData->vertexBufferBinding;
        return {{{storage(*binding.getBuffer(0)), positions.data(), positions.size() * sizeof(float)},
                 {storage(*binding.getBuffer(1)), normals.data(), normals.size() * sizeof(float)},
                 {storage(*binding.getBuffer(2)), uvs.data(), uvs.size() * sizeof(float)},
                 {storage(*op.indexData->indexBuffer), indexes.data(), indexes.size() * sizeof(std::uint16_t)}}};
    }

    std::int64_t bytesPerSet() const
    {
        return static_cast<std::int64_t>((positions.size() + normals.size() + uvs.size()) * sizeof(float) +
                                         indexes.size() * sizeof(std::uint16_t));
    }

    Root root;
    unsigned int n;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> uvs;
    std::vector<std::uint16_t> indexes;
    QuickStreamOperation stream;
};

void streamSet(benchmark::State& state, unsigned int n)
{
    StreamScene scene(n);
    Meter meter(state, scene.bytesPerSet());
    for ([[maybe_unused]] auto _ : state)
        scene.streamSet();
}

// Every set on a freshly prepared object, whose 1500-vertex buffers are all made anew to fit. The counter
// "held_per_byte" is the storage the buffers hold after the set over the bytes it wrote.
void streamGrowth(benchmark::State& state, unsigned int n)
{
    StreamScene scene(n);
    const HardwareBufferManager& buffers = HardwareBufferManager::getSingleton();
    std::size_t held = 0;
    {
        Meter meter(state, scene.bytesPerSet());
        for ([[maybe_unused]] auto _ : state) {
            meter.pause();
            scene.stream.ReleaseForDevice();
            scene.stream.PrepareForDevice();
            meter.resume();
            scene.streamSet();
            held = buffers.getBytesHeld();
        }
    }
    state.counters["held_per_byte"] = static_cast<double>(held) / static_cast<double>(scene.bytesPerSet());
}

void copyStreams(benchmark::State& state, unsigned int n)
{
    StreamScene scene(n);
    const auto copies = scene.copies();
    Meter meter(state, scene.bytesPerSet());
    for ([[maybe_unused]] auto _ : state) {
        for (const auto& c : copies)
            std::memcpy(c.target, c.source, c.bytes);
        benchmark::ClobberMemory();
    }
}

} // namespace

void registerGeometry()
{
    for (std::size_t n : {10000, 100000, 1000000}) {
        for (bool cold : {false, true}) {
            const std::string tag = std::string(cold ? "cold/" : "hot/") + std::to_string(n);
            pair(
                "Line3D::updateLine/" + tag, [=](benchmark::State& s) { updateLine(s, n, cold); }, "memcpy/line/" + tag,
                [=](benchmark::State& s) { copyLine(s, n, cold); }, {1.25, true});
        }
    }
    for (unsigned int n : {10000u, 100000u}) {
        const std::string tag = std::to_string(n);
        const auto anchor = [=](benchmark::State& s) { copyStreams(s, n); };
        pair("QuickStreamOperation/steady/" + tag, [=](benchmark::State& s) { streamSet(s, n); },
             "memcpy/streams/" + tag, anchor, {1.1, true});
        pair("QuickStreamOperation/growth/" + tag, [=](benchmark::State& s) { streamGrowth(s, n); },
             "memcpy/streams/" + tag, anchor, {});
    }
    // Growth against a steady set of the same size, where the first set's storage costs most.
    for (unsigned int n : {1000000u, 10000000u}) {
        const std::string tag = std::to_string(n);
        pair(
            "QuickStreamOperation/growth/" + tag, [=](benchmark::State& s) { streamGrowth(s, n); },
            "QuickStreamOperation/steady/" + tag, [=](benchmark::State& s) { streamSet(s, n); },
            {n == 1000000u ? 3.0 : 0.0, false});
    }
}

} // namespace TarnBench
