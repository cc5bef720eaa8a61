// Line3D driven by the fuzzer: lines made, copied, assigned and destroyed; points added (one by one and in
// runs long enough for the blocked copy), updated and replaced by drawLine, with NaN, infinities, zeros of
// both signs and the extremes among them; points read and updated at indexes stored and past the last
// one (refused with an engine exception that changes nothing); builds, updateLine from the stored points
// or from a fresh array of exactly the built count (only where it is valid: built, with at least N
// points) and with no array at all (which changes nothing); lines hung on nodes and drawn in frames; the
// buffer manager made to fail on a chosen call. After every call each line must hold the points written,
// its buffer the N points last written to it, its box their exact extents, and no two lines may share
// vertex data or a buffer. No buffer is left once every line is gone.
#include "EngineFaults.h"
#include "FuzzSupport.h"
#include "RecordingRenderSystem.h"

#include <TarnExtension/Line3D.h>

#include <Tarn/SoftwareRenderSystem.h>

#include <functional>
#include <vector>

namespace {

using namespace Tarn;
using TarnFuzz::Failure;
using TarnFuzz::Input;
using TarnFuzz::sameValue;
using TarnTest::RecordingRenderSystem;

constexpr unsigned lineCount = 4;
constexpr unsigned maxCalls = 48;
constexpr std::size_t maxPoints = 600;

bool samePoints(const Vector3* a, const Vector3* b, std::size_t count)
{
    return count == 0 || std::memcmp(a, b, count * sizeof(Vector3)) == 0;
}

// What a line promises, kept beside it.
struct LineModel {
    std::vector<Vector3> points;
    bool drawn = false;
    // The vertex count of the first build with points; 0 before one.
    std::size_t built = 0;
    std::vector<Vector3> written;
    Vector3 minimum;
    Vector3 maximum;

    // The box as the class defines it: from point 0, each component replaced only on a strict difference.
    void setBox()
    {
        minimum = maximum = written[0];
        for (const Vector3& p : written) {
            for (int c = 0; c < 3; ++c) {
                if (p[c] < minimum[c])
                    minimum[c] = p[c];
                if (p[c] > maximum[c])
                    maximum[c] = p[c];
            }
        }
    }

    void write(const Vector3* source)
    {
        written.assign(source, source + built);
        setBox();
    }
};

struct Slot {
    std::unique_ptr<Line3D> line;
    LineModel model;
    SceneNode* node = nullptr;
};

class Run {
public:
    Run(Input& in, TarnFuzz::Engine& engine, bool recording) : in(in), engine(engine), recording(recording)
    {
        for (unsigned i = 0; i < lineCount; ++i)
            slots[i].node = engine.scene->getRootSceneNode()->createChildSceneNode("line" + std::to_string(i));
    }

    void operator()()
    {
        for (unsigned call = 0; call < maxCalls && in.more(); ++call) {
            step();
            verify();
        }
        failCreateCall(buffers(), 0);
        for (Slot& s : slots)
            s.line.reset();
        FUZZ_CHECK(buffers().getBuffersAlive() == 0);
    }

private:
    static HardwareBufferManager& buffers() { return HardwareBufferManager::getSingleton(); }

    Slot& pick() { return slots[in.below(lineCount)]; }

    bool nextCreateFails()
    {
        if (failIn == 0)
            return false;
        return --failIn == 0;
    }

    template <typename F>
    void expectInjectedFailure(F&& call)
    {
        bool thrown = false;
        try {
            call();
        } catch (const Exception& e) {
            FUZZ_CHECK(e.getNumber() == Exception::ERR_INTERNAL_ERROR);
            thrown = true;
        }
        FUZZ_CHECK(thrown);
    }

    Vector3 point()
    {
        if (in.flag())
            return Vector3(in.real(), in.real(), in.real());
        // Small whole numbers, so that ties between points are common.
        auto small = [&] { return static_cast<float>(static_cast<int>(in.byte() % 9) - 4); };
        return Vector3(small(), small(), small());
    }

    // A run of points long enough for the blocked copy, with a NaN or an infinity now and then.
    std::vector<Vector3> run()
    {
        const std::size_t count = 1 + in.below(200);
        const int seed = in.byte();
        const std::size_t odd = in.below(static_cast<unsigned>(count) + 8);
        const float oddValue = in.real();
        std::vector<Vector3> result(count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<float>(static_cast<int>((seed * 7 + i * 13) % 29) - 14);
            result[i] = Vector3(v, -v * 0.5f, static_cast<float>(i % 5));
        }
        if (odd < count)
            result[odd][static_cast<int>(odd % 3)] = oddValue;
        return result;
    }

    void step()
    {
        Slot& s = pick();
        switch (in.byte() % 14) {
        case 0:
            make(s);
            break;
        case 1:
            copy(s, pick());
            break;
        case 2:
            assign(s, pick());
            break;
        case 3:
            s.line.reset();
            break;
        case 4:
            addPoints(s, {point()});
            break;
        case 5:
            addPoints(s, run());
            break;
        case 6:
            updatePoint(s);
            break;
        case 7:
            drawLine(s);
            break;
        case 8:
            drawLines(s);
            break;
        case 9:
            updateFromStoredPoints(s);
            break;
        case 10:
            updateFromArray(s);
            break;
        case 11:
            hang(s);
            break;
        case 12:
            frame();
            break;
        default:
            failIn = 1 + in.below(4);
            failCreateCall(buffers(), failIn);
            break;
        }
    }

    void make(Slot& s)
    {
        if (s.line)
            return;
        s.line = std::make_unique<Line3D>();
        s.model = LineModel();
    }

    void copy(Slot& s, const Slot& source)
    {
        if (s.line || !source.line)
            return;
        if (source.model.built > 0 && nextCreateFails()) {
            expectInjectedFailure([&] { Line3D failed(*source.line); });
            return;
        }
        s.line = std::make_unique<Line3D>(*source.line);
        s.model = source.model;
    }

    void assign(Slot& s, const Slot& source)
    {
        if (!s.line || !source.line)
            return;
        if (&s != &source && source.model.built > 0 && nextCreateFails()) {
            // The target keeps what it had.
            expectInjectedFailure([&] { *s.line = *source.line; });
            return;
        }
        *s.line = *source.line;
        s.model = source.model;
    }

    void addPoints(Slot& s, const std::vector<Vector3>& points)
    {
        if (!s.line || s.model.points.size() + points.size() > maxPoints)
            return;
        for (const Vector3& p : points)
            s.line->addPoint(p);
        s.model.points.insert(s.model.points.end(), points.begin(), points.end());
    }

    // Mostly a stored point; now and then the one past the last, or any 16-bit index.
    void updatePoint(Slot& s)
    {
        if (!s.line)
            return;
        std::vector<Vector3>& points = s.model.points;
        const auto stored = static_cast<unsigned>(points.size());
        unsigned short index = 0;
        switch (in.byte() % 4) {
        case 0:
            index = static_cast<unsigned short>(stored);
            break;
        case 1:
            index = in.u16();
            break;
        default:
            index = static_cast<unsigned short>(stored > 0 ? in.below(stored) : 0);
            break;
        }
        const Vector3 p = point();
        const Failure refused = index < stored ? Failure() : Failure(Exception::ERR_INVALIDPARAMS);
        TarnFuzz::both(
            [&] {
                const Vector3& read = s.line->getPoint(index);
                FUZZ_CHECK(samePoints(&read, &points[index], 1));
            },
            [&] { return refused; });
        TarnFuzz::both([&] { s.line->updatePoint(index, p); },
                       [&] {
                           if (!refused)
                               points[index] = p;
                           return refused;
                       });
    }

    void build(Slot& s, const std::function<void()>& call)
    {
        LineModel& m = s.model;
        if (m.drawn || m.points.empty()) {
            call();
            m.drawn = true;
            return;
        }
        if (nextCreateFails()) {
            // The line stays unbuilt, and a later call builds it.
            expectInjectedFailure(call);
            return;
        }
        call();
        m.drawn = true;
        m.built = m.points.size();
        m.write(m.points.data());
    }

    void drawLine(Slot& s)
    {
        if (!s.line)
            return;
        Vector3 start = point();
        Vector3 end = point();
        s.model.points = {start, end};
        build(s, [&] { s.line->drawLine(start, end); });
    }

    void drawLines(Slot& s)
    {
        if (s.line)
            build(s, [&] { s.line->drawLines(); });
    }

    void updateFromStoredPoints(Slot& s)
    {
        if (!s.line || s.model.built == 0 || s.model.points.size() < s.model.built)
            return;
        s.line->updateLine(&s.line->getPoint(0));
        s.model.write(s.model.points.data());
    }

    void updateFromArray(Slot& s)
    {
        if (!s.line)
            return;
        if (in.byte() % 8 == 0) {
            // No array: nothing changes, built or not.
            s.line->updateLine(nullptr);
            return;
        }
        if (s.model.built == 0)
            return;
        // Exactly the built count (or a little more), on the heap, so that reading past it is caught.
        std::vector<Vector3> points(s.model.built + in.below(3));
        for (Vector3& p : points)
            p = in.flag() ? point() : Vector3(static_cast<float>(&p - points.data()), 0, 0);
        s.line->updateLine(points.data());
        s.model.write(points.data());
    }

    void hang(Slot& s)
    {
        if (!s.line)
            return;
        if (s.line->isAttached())
            s.line->getParentSceneNode()->detachObject(s.line.get());
        else
            s.node->attachObject(s.line.get());
    }

    void frame()
    {
        engine.root->renderOneFrame();
        if (!recording)
            return;
        const auto& draws = dynamic_cast<RecordingRenderSystem&>(*engine.root->getRenderSystem()).getDraws();
        for (const RecordingRenderSystem::Draw& draw : draws) {
            const Slot* drawn = nullptr;
            for (const Slot& s : slots) {
                if (s.line && draw.renderable == static_cast<const Renderable*>(s.line.get()))
                    drawn = &s;
            }
            FUZZ_CHECK(drawn != nullptr);
            // Only a built line hung on a node is drawn, as a line strip of its N vertices, with its material.
            FUZZ_CHECK(drawn->line->isAttached() && drawn->model.built > 0);
            FUZZ_CHECK(draw.vertexCount == drawn->model.built);
            FUZZ_CHECK(draw.operation.operationType == RenderOperation::OT_LINE_STRIP && !draw.operation.useIndexes);
            FUZZ_CHECK(draw.material && draw.material->getName() == "BaseWhiteNoLighting");
        }
    }

    void verify()
    {
        std::vector<const VertexData*> vertexData;
        std::vector<const HardwareVertexBuffer*> bound;
        for (Slot& s : slots) {
            if (!s.line)
                continue;
            Line3D& line = *s.line;
            const LineModel& m = s.model;
            FUZZ_CHECK(line.getNumPoints() == static_cast<unsigned short>(m.points.size()));
            for (std::size_t i = 0; i < m.points.size(); ++i)
                FUZZ_CHECK(samePoints(&line.getPoint(static_cast<unsigned short>(i)), &m.points[i], 1));

            RenderOperation op;
            line.getRenderOperation(op);
            FUZZ_CHECK(op.vertexData != nullptr);
            for (const VertexData* other : vertexData)
                FUZZ_CHECK(other != op.vertexData);
            vertexData.push_back(op.vertexData);
            const VertexData& vd = *op.vertexData;
            const VertexBufferBinding& binding = *vd.vertexBufferBinding;
            const AxisAlignedBox& box = line.getBoundingBox();
            if (m.built == 0) {
                FUZZ_CHECK(vd.vertexCount == 0 && vd.vertexDeclaration->getElementCount() == 0);
                FUZZ_CHECK(binding.getBufferCount() == 0 && box.isNull());
                continue;
            }
            FUZZ_CHECK(op.operationType == RenderOperation::OT_LINE_STRIP && !op.useIndexes && !op.indexData);
            FUZZ_CHECK(vd.vertexCount == m.built && vd.vertexStart == 0);
            FUZZ_CHECK(vd.vertexDeclaration->getElements() ==
                       VertexDeclaration::VertexElementList{VertexElement(0, 0, VET_FLOAT3, VES_POSITION, 0)});
            FUZZ_CHECK(binding.getBufferCount() == 1 && binding.isBufferBound(0));
            const HardwareVertexBuffer& buffer = *binding.getBuffer(0);
            for (const HardwareVertexBuffer* other : bound)
                FUZZ_CHECK(other != &buffer);
            bound.push_back(&buffer);
            FUZZ_CHECK(buffer.getNumVertices() == m.built && buffer.getVertexSize() == 12 && !buffer.isLocked());
            FUZZ_CHECK(buffer.getUsage() == HardwareBuffer::HBU_STATIC_WRITE_ONLY);
            FUZZ_CHECK(samePoints(reinterpret_cast<const Vector3*>(buffer.data()), m.written.data(), m.built));

            FUZZ_CHECK(box.isFinite());
            FUZZ_CHECK(sameValue(box.getMinimum(), m.minimum) && sameValue(box.getMaximum(), m.maximum));
            const Real toMinimum = m.minimum.squaredLength();
            const Real toMaximum = m.maximum.squaredLength();
            FUZZ_CHECK(sameValue(line.getBoundingRadius(), Math::Sqrt(toMinimum < toMaximum ? toMaximum : toMinimum)));
            const Vector3 reference = m.minimum + (m.minimum - m.maximum) * 0.5f;
            FUZZ_CHECK(sameValue(line.getSquaredViewDepth(engine.camera),
                                 (engine.camera->getDerivedPosition() - reference).squaredLength()));
        }
    }

    Input& in;
    TarnFuzz::Engine& engine;
    bool recording;
    Slot slots[lineCount];
    std::size_t failIn = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    // Every other input is rasterised for real, the rest recorded so that the draws can be checked.
    const std::uint16_t seed = in.u16();
    const bool recording = (seed & 1) == 0;
    TarnFuzz::Engine engine(seed, recording ? std::unique_ptr<RenderSystem>(std::make_unique<RecordingRenderSystem>())
                                            : std::make_unique<SoftwareRenderSystem>());
    MaterialManager::getSingleton()
        .create("BaseWhiteNoLighting")
        ->getTechnique(0)
        ->getPass(0)
        ->setLightingEnabled(false);
    Run run(in, engine, recording);
    run();
    return 0;
}
