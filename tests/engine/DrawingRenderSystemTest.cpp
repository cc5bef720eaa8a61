// The front end every drawing backend shares: it checks each draw once and hands the backend only what
// can be drawn, through the hook that draws it.
#include "RenderProbe.h"

#include <ExpectTarnException.h>
#include <SceneFixture.h>

#include <string>
#include <vector>

using namespace Tarn;
using TarnTest::Probe;
using TarnTest::throwsTarn;

namespace {

// Logs the hooks the front end calls.
class LoggingBackend final : public DrawingRenderSystem {
public:
    // The second test expects errors whose source starts with this name, as
    // "LoggingBackend::_render", so renaming it here means changing that expectation too.
    LoggingBackend() : DrawingRenderSystem("LoggingBackend") {}

    // One entry per hook call, in call order. The draw hooks add the vertex count they were given,
    // so an entry such as "primitives 3" shows both which hook ran and how much it was asked to
    // draw.
    std::vector<std::string> calls;
    bool failToBegin = false;

protected:
    void beginViewport(Viewport&, const Matrix4&, const Matrix4&, const SceneLighting&) override
    {
        // Throws before logging, so a failed begin leaves no "begin" entry behind.
        if (failToBegin)
            TARN_EXCEPT(ERR_INTERNAL_ERROR, "LoggingBackend cannot begin");
        calls.emplace_back("begin");
    }
    void beginOverlays() override { calls.emplace_back("overlays"); }
    void renderPrimitives(const RenderOperation&, const DrawableRange& range, const Pass&, const Matrix4&) override
    {
        // The count comes from the range the front end worked out, not from the operation, whose
        // own count may claim more than its buffers hold.
        calls.push_back("primitives " + std::to_string(range.vertexCount));
    }
    void renderBillboards(const VertexData&, std::size_t count, const Pass&, const Matrix4&) override
    {
        calls.push_back("billboards " + std::to_string(count));
    }
    void endViewport(Viewport&) override { calls.emplace_back("end"); }
};

class DrawingRenderSystemTest : public TarnTest::SceneFixture {
protected:
    // The pass is a raw pointer into the material, so the fixture keeps the material pointer
    // beside it for the whole test.
    void SetUp() override
    {
        SceneFixture::SetUp();
        material = makeMaterial("white");
        pass = material->getTechnique(0)->getPass(0);
        viewport = target.addViewport(nullptr);
    }

    // The matrices are passed in directly, which is why the viewport can be made with a null
    // camera.
    void begin() { backend._beginViewport(*viewport, Matrix4::IDENTITY, Matrix4::IDENTITY, SceneLighting()); }

    LoggingBackend backend;
    RenderTarget target{"front", 8, 8};
    Viewport* viewport = nullptr;
    MaterialPtr material;
    Pass* pass = nullptr;
};

TEST_F(DrawingRenderSystemTest, HandsTheBackendOnlyWhatCanBeDrawn)
{
    // NONE leaves the operation without vertex data, NO_POSITION declares a normal instead,
    // EMPTY_BUFFER claims three vertices with no buffer bound, and CLAIMS_MORE claims 300 while
    // holding three.
    enum class Vertices { NONE, NO_POSITION, EMPTY_BUFFER, THREE, CLAIMS_MORE };
    struct Case {
        const char* what;
        bool billboards; // the source is a billboard set, else another renderable
        RenderOperation::OperationType type;
        Vertices vertices;
        const char* expected; // null: the backend sees nothing
    };
    const Case cases[] = {
        {"no vertex data", false, RenderOperation::OT_TRIANGLE_LIST, Vertices::NONE, nullptr},
        {"no position element", false, RenderOperation::OT_TRIANGLE_LIST, Vertices::NO_POSITION, nullptr},
        {"no drawable vertex", false, RenderOperation::OT_TRIANGLE_LIST, Vertices::EMPTY_BUFFER, nullptr},
        {"billboards without a drawable vertex", true, RenderOperation::OT_POINT_LIST, Vertices::EMPTY_BUFFER, nullptr},
        {"triangles", false, RenderOperation::OT_TRIANGLE_LIST, Vertices::THREE, "primitives 3"},
        {"points of another renderable", false, RenderOperation::OT_POINT_LIST, Vertices::THREE, "primitives 3"},
        {"points of a billboard set", true, RenderOperation::OT_POINT_LIST, Vertices::THREE, "billboards 3"},
        {"triangles of a billboard set", true, RenderOperation::OT_TRIANGLE_LIST, Vertices::THREE, "primitives 3"},
        {"more vertices claimed than held", false, RenderOperation::OT_LINE_LIST, Vertices::CLAIMS_MORE,
         "primitives 3"},
        {"more billboards claimed than held", true, RenderOperation::OT_POINT_LIST, Vertices::CLAIMS_MORE,
         "billboards 3"},
    };
    Probe probe("probe", material);
    BillboardSet* set = scene->createBillboardSet("set");
    begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VertexData data;
        const std::size_t held = c.vertices == Vertices::EMPTY_BUFFER ? 0 : 3;
        // Only the meaning of the element changes between cases. Its offset and type stay the
        // same, so a refused draw can be put down to the missing position.
        data.vertexDeclaration->addElement(0, 0, VET_FLOAT3,
                                           c.vertices == Vertices::NO_POSITION ? VES_NORMAL : VES_POSITION);
        // Each vertex is three 4-byte floats, hence 12 bytes. With nothing held, source 0 stays
        // unbound although the declaration refers to it and the count below still says 3.
        if (held > 0)
            data.vertexBufferBinding->setBinding(
                0, HardwareBufferManager::getSingleton().createVertexBuffer(12, held, HardwareBuffer::HBU_STATIC));
        // For CLAIMS_MORE the front end has to cut 300 down to the 3 vertices the buffer can
        // supply, giving "primitives 3" or "billboards 3".
        data.vertexCount = c.vertices == Vertices::CLAIMS_MORE ? 300 : 3;
        RenderOperation op;
        op.operationType = c.type;
        op.useIndexes = false;
        op.vertexData = c.vertices == Vertices::NONE ? nullptr : &data;

        backend.calls.clear();
        // The cast gives both branches the common type Renderable, since a billboard set and a
        // probe are otherwise unrelated operands.
        const Renderable& source = c.billboards ? static_cast<const Renderable&>(*set) : probe;
        backend._render(source, op, *pass, Matrix4::IDENTITY);
        // Comparing the whole list also catches an extra hook call, not just a missing one.
        EXPECT_EQ(backend.calls, c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
    }
}

// Outside a viewport a draw is an error naming the backend's _render, and overlays and the viewport's end
// reach no backend; a viewport the backend could not begin is not begun.
TEST_F(DrawingRenderSystemTest, OutsideAViewportDrawsAreErrorsAndNothingReachesTheBackend)
{
    Probe probe("probe", material);
    // Left at its defaults, the operation offers nothing to draw. Inside a viewport the draw is
    // therefore dropped quietly, and the expected list below has no "primitives" entry.
    RenderOperation op;
    const auto draw = [&] { backend._render(probe, op, *pass, Matrix4::IDENTITY); };
    const auto throwsOutside = [&] {
        return throwsTarn(draw, Exception::ERR_INVALID_STATE, {"LoggingBackend::_render", "outside _beginViewport"});
    };
    EXPECT_TRUE(throwsOutside()) << "before any viewport";
    backend._beginOverlays();
    backend._endViewport(*viewport);
    EXPECT_TRUE(backend.calls.empty());

    begin();
    draw();
    backend._beginOverlays();
    backend._endViewport(*viewport);
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"begin", "overlays", "end"}));
    EXPECT_TRUE(throwsOutside()) << "after the viewport";
    // Ending twice is harmless: the count stays at the three entries already logged.
    backend._endViewport(*viewport);
    EXPECT_EQ(backend.calls.size(), 3u) << "a second end";

    // If the front end marked the viewport as begun before the hook succeeded, the draw after this
    // failure would be accepted instead of throwing.
    backend.failToBegin = true;
    EXPECT_TRUE(throwsTarn([&] { begin(); }, Exception::ERR_INTERNAL_ERROR, {"cannot begin"}));
    EXPECT_TRUE(throwsOutside()) << "after a viewport that could not begin";
}

} // namespace
