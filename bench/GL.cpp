// The OpenGL render system on llvmpipe: a demo frame beside the software render system's, with one
// llvmpipe thread and with its default; and the per-frame data paths with their upload into GL buffer
// objects beside a memcpy and a glBufferSubData of the same bytes.
#include "BenchSupport.h"

#include <TarnExtension/Line3D.h>
#include <TarnExtension/QuickStreamOperation.h>

#include <Tarn/GLRenderSystem.h>
#include <Tarn/HeadlessGLContext.h>
#include <Tarn/SoftwareRenderSystem.h>
#include <Tarn/Tarn.h>

#include <epoxy/gl.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace TarnBench {
namespace {

using namespace Tarn;

// A headless context made with llvmpipe's thread count as given (null: its default), or why there is none.
std::unique_ptr<HeadlessGLContext> makeContext(benchmark::State& state, const char* threads)
{
    // llvmpipe reads the count when its screen is made, which each context's display does afresh.
    if (threads)
        setenv("LP_NUM_THREADS", threads, 1);
    else
        unsetenv("LP_NUM_THREADS");
    try {
        return std::make_unique<HeadlessGLContext>();
    } catch (const Exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

// The demo's frames through GL, in a context of its own.
void renderGLFrames(benchmark::State& state, const char* threads)
{
    const std::unique_ptr<HeadlessGLContext> context = makeContext(state, threads);
    if (context)
        renderDemoFrames(state, std::make_unique<GLRenderSystem>());
}

// A GL render system in its own context over a Root, for the data paths.
struct GLWorld {
    explicit GLWorld(benchmark::State& state) : context(makeContext(state, nullptr))
    {
        if (context)
            root.emplace(std::make_unique<GLRenderSystem>());
    }
    GLRenderSystem& gl() const { return static_cast<GLRenderSystem&>(*root->getRenderSystem()); }

    std::unique_ptr<HeadlessGLContext> context;
    std::optional<Root> root;
};

// The anchor's side: a GL buffer of the given size, of the usage the engine's write-only buffers get, and
// host memory to copy into first.
struct PlainBuffer {
    explicit PlainBuffer(std::size_t bytes) : host(bytes)
    {
        glGenBuffers(1, &name);
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    }
    ~PlainBuffer() { glDeleteBuffers(1, &name); }
    PlainBuffer(const PlainBuffer&) = delete;
    PlainBuffer& operator=(const PlainBuffer&) = delete;

    void copy(const void* source, std::size_t bytes)
    {
        std::memcpy(host.data(), source, bytes);
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), host.data());
    }

    std::vector<unsigned char> host;
    GLuint name = 0;
};

void updateLine(benchmark::State& state, std::size_t n)
{
    GLWorld world(state);
    if (!world.context)
        return;
    const std::vector<float> v = values(3 * n, 7);
    std::vector<Vector3> points;
    for (std::size_t i = 0; i < n; ++i)
        points.emplace_back(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    MaterialManager::getSingleton().create("BaseWhiteNoLighting");
    Line3D line;
    for (const Vector3& p : points)
        line.addPoint(p);
    line.drawLines();
    RenderOperation op;
    line.getRenderOperation(op);
    HardwareVertexBuffer& buffer = *op.vertexData->vertexBufferBinding->getBuffer(0);
    world.gl()._updateBuffer(buffer);
    Meter meter(state, static_cast<std::int64_t>(n * sizeof(Vector3)));
    for ([[maybe_unused]] auto _ : state) {
        line.updateLine(points.data());
        world.gl()._updateBuffer(buffer);
    }
}

void copyLine(benchmark::State& state, std::size_t n)
{
    GLWorld world(state);
    if (!world.context)
        return;
    const std::vector<float> v = values(3 * n, 7);
    PlainBuffer plain(n * sizeof(Vector3));
    Meter meter(state, static_cast<std::int64_t>(n * sizeof(Vector3)));
    for ([[maybe_unused]] auto _ : state)
        plain.copy(v.data(), n * sizeof(Vector3));
}

// The steady stream set of Geometry.cpp: positions, normals, texture coordinates and 3 16-bit indexes a vertex.
struct Streams {
    explicit Streams(unsigned int n)
        : n(n), positions(values(3 * n, 1)), normals(values(3 * n, 2)), uvs(values(2 * n, 3)), indexes(3 * n)
    {
        for (std::size_t i = 0; i < indexes.size(); ++i)
            indexes[i] = static_cast<std::uint16_t>(i % n);
    }

    std::array<std::pair<const void*, std::size_t>, 4> arrays() const
    {
        return {{{positions.data(), positions.size() * sizeof(float)},
                 {normals.data(), normals.size() * sizeof(float)},
                 {uvs.data(), uvs.size() * sizeof(float)},
                 {indexes.data(), indexes.size() * sizeof(std::uint16_t)}}};
    }
    std::int64_t bytes() const
    {
        std::size_t total = 0;
        for (const auto& a : arrays())
            total += a.second;
        return static_cast<std::int64_t>(total);
    }

    unsigned int n;
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indexes;
};

void streamSet(benchmark::State& state, unsigned int n)
{
    GLWorld world(state);
    if (!world.context)
        return;
    Streams data(n);
    QuickStreamOperation stream;
    stream.PrepareForDevice();
    const auto set = [&] {
        stream.StartStream();
        stream.AddNewStream(QSS_POSITION, data.positions.data(), n);
        stream.AddNewStream(QSS_NORMAL, data.normals.data(), n);
        stream.AddNewStream(QSS_TEXCOORD0, data.uvs.data(), n);
        stream.AddIndexStream(HardwareIndexBuffer::IT_16BIT, data.indexes.data(), 3 * n);
        stream.EndStram();
    };
    set();
    RenderOperation op;
    stream.MakeRenderOperation(op);
    std::array<HardwareBuffer*, 4> buffers{};
    for (unsigned short i = 0; i < 3; ++i)
        buffers[i] = op.vertexData->vertexBufferBinding->getBuffer(i).get();
    buffers[3] = op.indexData->indexBuffer.get();
    for (HardwareBuffer* b : buffers)
        world.gl()._updateBuffer(*b);
    {
        Meter meter(state, data.bytes());
        for ([[maybe_unused]] auto _ : state) {
            set();
            for (HardwareBuffer* b : buffers)
                world.gl()._updateBuffer(*b);
        }
    }
    stream.ReleaseForDevice();
}

void copyStreams(benchmark::State& state, unsigned int n)
{
    GLWorld world(state);
    if (!world.context)
        return;
    Streams data(n);
    std::vector<std::unique_ptr<PlainBuffer>> plain;
    for (const auto& a : data.arrays())
        plain.push_back(std::make_unique<PlainBuffer>(a.second));
    Meter meter(state, data.bytes());
    for ([[maybe_unused]] auto _ : state) {
        const auto arrays = data.arrays();
        for (std::size_t i = 0; i < arrays.size(); ++i)
            plain[i]->copy(arrays[i].first, arrays[i].second);
    }
}

} // namespace

void registerGL()
{
    const auto software = [](benchmark::State& s) { renderDemoFrames(s, std::make_unique<SoftwareRenderSystem>()); };
    pair("Root::renderOneFrame/demo scene/gl, LP_NUM_THREADS=1", [](benchmark::State& s) { renderGLFrames(s, "1"); },
         "Root::renderOneFrame/demo scene/software", software, {0, true});
    pair("Root::renderOneFrame/demo scene/gl, llvmpipe's default threads",
         [](benchmark::State& s) { renderGLFrames(s, nullptr); }, "Root::renderOneFrame/demo scene/software", software,
         {0, true});
    for (std::size_t n : {10000, 100000, 1000000}) {
        const std::string tag = std::to_string(n);
        pair(
            "Line3D::updateLine+GL upload/" + tag, [=](benchmark::State& s) { updateLine(s, n); },
            "memcpy+glBufferSubData/line/" + tag, [=](benchmark::State& s) { copyLine(s, n); }, {1.1, true});
    }
    for (unsigned int n : {10000u, 100000u}) {
        const std::string tag = std::to_string(n);
        pair(
            "QuickStreamOperation/steady+GL upload/" + tag, [=](benchmark::State& s) { streamSet(s, n); },
            "memcpy+glBufferSubData/streams/" + tag, [=](benchmark::State& s) { copyStreams(s, n); }, {1.1, true});
    }
}

} // namespace TarnBench
