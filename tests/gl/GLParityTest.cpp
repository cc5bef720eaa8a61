// Small scenes drawn by the software and the OpenGL render system side by side, one state of a pass or one
// kind of draw at a time: the GL picture must match the software one within PARITY.
#include "GLContext.h"
#include "GLScene.h"

#include <Tarn/HeadlessGLContext.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace Tarn;
using namespace TarnTest;

namespace {

class GLParityTest : public ::testing::Test {
protected:
    void SetUp() override { TARN_REQUIRE_GL(); }

    static Pass& makePass(const String& name, const ColourValue& colour = ColourValue::White, bool lit = false)
    {
        MaterialPtr material = MaterialManager::getSingleton().create(name);
        Pass& pass = *material->getTechnique(0)->getPass(0);
        pass.setDiffuse(colour);
        pass.setAmbient(colour);
        pass.setLightingEnabled(lit);
        return pass;
    }

    // A fan-shaped ring of vertices: the centre first, then the ring closed.
    static std::vector<ShapeVertex> disc(float r, float z, std::uint32_t centre = 0xFFFFFFFFu)
    {
        std::vector<ShapeVertex> v{{0, 0, z, 0, 0, 1, centre, 0.5f, 0.5f}};
        const std::vector<ShapeVertex> edge = ring(16, r, z);
        v.insert(v.end(), edge.begin(), edge.end());
        v.push_back(edge.front());
        return v;
    }
};

} // namespace

// A 6 x 4 grid of vertices, and the order in which each primitive type visits it so that no two primitives
// overlap (overlapping ones at one depth would fight over it). Colours change little along a row: where a
// line ends differs by a pixel between the two (the software one stops before its second end, GL by the
// diamond rule), and the pixel one draws past the other's end must match its neighbour.
std::vector<ShapeVertex> grid()
{
    std::vector<ShapeVertex> v;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 6; ++i) {
            const ColourValue c(0.2f + 0.02f * i, 0.9f - 0.2f * j, 0.3f + 0.2f * j, 1);
            v.push_back({-40 + 16.0f * i + 2.0f * j, 24 - 16.0f * j, 0, 0, 0, 1, c.getAsRGBA(), 0, 0});
        }
    return v;
}

std::vector<std::uint32_t> visit(RenderOperation::OperationType type)
{
    std::vector<std::uint32_t> order;
    const auto at = [](std::uint32_t i, std::uint32_t j) { return j * 6 + i; };
    switch (type) {
    case RenderOperation::OT_POINT_LIST:
        for (std::uint32_t k = 0; k < 24; ++k)
            order.push_back((k * 7) % 24);
        break;
    case RenderOperation::OT_LINE_LIST:
        for (std::uint32_t j = 0; j < 4; ++j)
            for (std::uint32_t i = 0; i + 1 < 6; i += 2)
                order.insert(order.end(), {at(i + 1, j), at(i, j)});
        break;
    case RenderOperation::OT_LINE_STRIP:
        for (std::uint32_t j = 0; j < 4; ++j)
            for (std::uint32_t k = 0; k < 6; ++k)
                order.push_back(at(j % 2 ? 5 - k : k, j));
        break;
    case RenderOperation::OT_TRIANGLE_LIST:
        for (std::uint32_t j = 0; j + 1 < 4; ++j)
            for (std::uint32_t i = 0; i + 1 < 6; ++i)
                order.insert(order.end(),
                             {at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
        break;
    case RenderOperation::OT_TRIANGLE_STRIP:
        for (std::uint32_t i = 0; i < 6; ++i)
            order.insert(order.end(), {at(i, 1), at(i, 2)});
        break;
    case RenderOperation::OT_TRIANGLE_FAN:
        // Round the border of the grid, from a corner.
        for (std::uint32_t i = 0; i < 6; ++i)
            order.push_back(at(i, 0));
        for (std::uint32_t j = 1; j < 4; ++j)
            order.push_back(at(5, j));
        for (std::uint32_t i = 5; i-- > 0;)
            order.push_back(at(i, 3));
        break;
    }
    return order;
}

// Every primitive type, without indexes and with 16- and 32-bit ones, some of which point past the
// drawable vertices: the primitives that use those are skipped on both.
TEST_F(GLParityTest, PrimitiveTypesAndIndexSizes)
{
    const RenderOperation::OperationType types[] = {
        RenderOperation::OT_POINT_LIST,    RenderOperation::OT_LINE_LIST,      RenderOperation::OT_LINE_STRIP,
        RenderOperation::OT_TRIANGLE_LIST, RenderOperation::OT_TRIANGLE_STRIP, RenderOperation::OT_TRIANGLE_FAN};
    for (const RenderOperation::OperationType type : types) {
        for (const Shape::Indexes indexes : {Shape::NONE, Shape::BITS16, Shape::BITS32}) {
            for (const bool pastTheEnd : {false, true}) {
                if (indexes == Shape::NONE && pastTheEnd)
                    continue;
                SCOPED_TRACE(testing::Message() << "type " << type << ", indexes " << indexes
                                                << (pastTheEnd ? ", some past the drawable vertices" : ""));
                std::vector<std::uint32_t> order = visit(type);
                if (pastTheEnd) {
                    order[3] = 24;
                    order[order.size() / 2] = 40000;
                }
                EXPECT_TRUE(sameOnBoth([&](GLScene& w) {
                    makePass("flat");
                    const std::vector<ShapeVertex> base = grid();
                    if (indexes != Shape::NONE) {
                        w.add(std::make_unique<Shape>(base, type, indexes, order), "flat");
                        return;
                    }
                    std::vector<ShapeVertex> listed;
                    listed.reserve(order.size());
                    for (const std::uint32_t i : order)
                        listed.push_back(base[i]);
                    w.add(std::make_unique<Shape>(listed, type), "flat");
                }));
            }
        }
    }
}

// The drawable range: a vertex start the indexes count from, and counts clamped to the buffers.
TEST_F(GLParityTest, VertexStartAndClampedCounts)
{
    for (const Shape::Indexes indexes : {Shape::NONE, Shape::BITS16, Shape::BITS32}) {
        SCOPED_TRACE(testing::Message() << "indexes " << indexes);
        EXPECT_TRUE(sameOnBoth([&](GLScene& w) {
            makePass("flat");
            Shape* shape =
                w.add(std::make_unique<Shape>(ring(20, 30), RenderOperation::OT_TRIANGLE_LIST, indexes,
                                              std::vector<std::uint32_t>{0, 1, 2, 0, 3, 4, 2, 5, 6, 0, 7, 8, 1, 9, 10}),
                      "flat");
            shape->vertexData->vertexStart = 4;
            shape->vertexData->vertexCount = 100; // clamped to the 16 vertices from the start on
            if (shape->indexData) {
                shape->indexData->indexStart = 3;
                shape->indexData->indexCount = 50; // clamped to the 12 indexes from the start on
            }
        }));
    }
}

// Lit with and without normals, unlit, with vertex colours modulating; self-illumination and the ambient
// light add, the directional light shades by the normal.
TEST_F(GLParityTest, LightingAndVertexColours)
{
    const struct {
        bool lit;
        bool normals;
        bool colours;
    } cases[] = {{false, true, false}, {false, true, true}, {true, true, false},
                 {true, true, true},   {true, false, true}, {true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lit " << c.lit << ", normals " << c.normals << ", colours " << c.colours);
        EXPECT_TRUE(sameOnBoth([&](GLScene& w) {
            Pass& pass = makePass("shaded", ColourValue(0.9f, 0.6f, 0.3f, 0.8f), c.lit);
            pass.setSelfIllumination(ColourValue(0.1f, 0, 0.2f));
            Shape* shape =
                w.add(std::make_unique<Shape>(disc(35, 0, 0xFF40C0FFu), RenderOperation::OT_TRIANGLE_FAN), "shaded");
            // A declaration without some elements: the render systems must not read them.
            VertexDeclaration& d = *shape->vertexData->vertexDeclaration;
            VertexDeclaration kept;
            for (const VertexElement& e : d.getElements())
                if ((e.getSemantic() != VES_NORMAL || c.normals) && (e.getSemantic() != VES_DIFFUSE || c.colours))
                    kept.addElement(e.getSource(), e.getOffset(), e.getType(), e.getSemantic(), e.getIndex());
            d = kept;
        }));
    }
}

// Depth check on or off, depth write on or off, every compare function: a square drawn over a nearer
// and a farther one and the background, then a disc drawn over it with the pass under test.
TEST_F(GLParityTest, DepthCheckWriteAndFunction)
{
    for (int f = CMPF_ALWAYS_FAIL; f <= CMPF_GREATER; ++f)
        for (const bool check : {true, false})
            for (const bool write : {true, false}) {
                SCOPED_TRACE(testing::Message() << "function " << f << ", check " << check << ", write " << write);
                EXPECT_TRUE(sameOnBoth([&](GLScene& w) {
                    makePass("back", ColourValue(0.2f, 0.8f, 0.2f));
                    Pass& tested = makePass("tested", ColourValue(0.9f, 0.2f, 0.6f));
                    tested.setDepthFunction(static_cast<CompareFunction>(f));
                    tested.setDepthCheckEnabled(check);
                    tested.setDepthWriteEnabled(write);
                    makePass("last", ColourValue(0.2f, 0.3f, 1.0f));
                    w.add(std::make_unique<Shape>(disc(20, 0), RenderOperation::OT_TRIANGLE_FAN), "back",
                          Vector3(-12, 0, 0));
                    w.add(std::make_unique<Shape>(disc(25, 0), RenderOperation::OT_TRIANGLE_FAN), "tested",
                          Vector3(0, 0, 5));
                    // Drawn last at the same depth as the tested disc: shows what it wrote.
                    w.add(std::make_unique<Shape>(disc(12, 0), RenderOperation::OT_TRIANGLE_FAN), "last",
                          Vector3(8, 4, 2));
                    // The same disc twice at one place: the tested pass meets a depth equal to its own.
                    w.add(std::make_unique<Shape>(disc(8, 0), RenderOperation::OT_TRIANGLE_FAN), "back",
                          Vector3(30, -18, 5));
                    w.add(std::make_unique<Shape>(disc(8, 0), RenderOperation::OT_TRIANGLE_FAN), "tested",
                          Vector3(30, -18, 5));
                }));
            }
}

// Scene blending by every pair of factors, over a coloured background and a half-transparent disc.
TEST_F(GLParityTest, SceneBlendingByTheTwoFactors)
{
    for (int source = SBF_ONE; source <= SBF_ONE_MINUS_SOURCE_ALPHA; ++source)
        for (int dest = SBF_ONE; dest <= SBF_ONE_MINUS_SOURCE_ALPHA; ++dest) {
            SCOPED_TRACE(testing::Message() << "factors " << source << ", " << dest);
            EXPECT_TRUE(sameOnBoth([&](GLScene& w) {
                makePass("under", ColourValue(0.3f, 0.7f, 0.2f, 0.6f));
                Pass& over = makePass("over", ColourValue(0.8f, 0.3f, 0.5f, 0.4f));
                over.setSceneBlending(static_cast<SceneBlendFactor>(source), static_cast<SceneBlendFactor>(dest));
                w.add(std::make_unique<Shape>(disc(18, 0, 0xC0FFFFFFu), RenderOperation::OT_TRIANGLE_FAN), "under",
                      Vector3(-10, 0, 0));
                w.add(std::make_unique<Shape>(disc(22, 0, 0xFFFF80FFu), RenderOperation::OT_TRIANGLE_FAN), "over",
                      Vector3(8, 0, 10));
            }));
        }
}

// Texture units: each colour and alpha operation with each source, manual arguments and factors, two
// units in a row, a texture from the registry, one of an unknown name (opaque white) and the font atlas.
TEST_F(GLParityTest, TextureUnitOperations)
{
    struct Unit {
        String texture;
        LayerBlendOperationEx colourOp;
        LayerBlendSource c1, c2;
        LayerBlendOperationEx alphaOp;
        LayerBlendSource a1, a2;
    };
    const std::vector<std::vector<Unit>> cases = {
        {{"checker", LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT, LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT}},
        {{"checker", LBX_SOURCE1, LBS_TEXTURE, LBS_CURRENT, LBX_SOURCE2, LBS_TEXTURE, LBS_CURRENT}},
        {{"checker", LBX_ADD, LBS_TEXTURE, LBS_DIFFUSE, LBX_SUBTRACT, LBS_TEXTURE, LBS_MANUAL}},
        {{"checker", LBX_SUBTRACT, LBS_DIFFUSE, LBS_TEXTURE, LBX_ADD, LBS_MANUAL, LBS_DIFFUSE}},
        {{"checker", LBX_BLEND_MANUAL, LBS_TEXTURE, LBS_MANUAL, LBX_BLEND_MANUAL, LBS_MANUAL, LBS_TEXTURE}},
        {{"checker", LBX_MODULATE, LBS_SPECULAR, LBS_TEXTURE, LBX_SOURCE1, LBS_SPECULAR, LBS_CURRENT}},
        {{"", LBX_SOURCE1, LBS_MANUAL, LBS_CURRENT, LBX_SOURCE1, LBS_MANUAL, LBS_CURRENT}},
        {{"no such texture", LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT, LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT}},
        {{TextureRegistry::TEXT_FONT, LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT, LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT}},
        {{"checker", LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT, LBX_MODULATE, LBS_TEXTURE, LBS_CURRENT},
         {"stripes", LBX_BLEND_MANUAL, LBS_TEXTURE, LBS_CURRENT, LBX_ADD, LBS_CURRENT, LBS_MANUAL}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_TRUE(sameOnBoth([&](GLScene& w) {
            Image checker(4, 4);
            for (unsigned int y = 0; y < 4; ++y)
                for (unsigned int x = 0; x < 4; ++x)
                    std::memcpy(checker.pixel(x, y), (x + y) % 2 ? "\xFF\x20\x20\xC0" : "\x20\xFF\x40\x60", 4);
            w.textures().add("checker", checker);
            Image stripes(1, 8);
            for (unsigned int y = 0; y < 8; ++y)
                std::memcpy(stripes.pixel(0, y), y % 3 ? "\x10\x10\xF0\xFF" : "\xF0\xF0\x10\x80", 4);
            w.textures().add("stripes", stripes);

            Pass& pass = makePass("textured", ColourValue(0.7f, 0.8f, 0.9f, 0.9f));
            pass.setSpecular(ColourValue(0.3f, 0.9f, 0.5f, 0.7f));
            pass.setSceneBlending(SBT_TRANSPARENT_ALPHA);
            for (const Unit& u : cases[i]) {
                TextureUnitState* unit = pass.createTextureUnitState(u.texture);
                unit->setColourOperationEx(u.colourOp, u.c1, u.c2, ColourValue(0.9f, 0.1f, 0.4f),
                                           ColourValue(0.2f, 0.6f, 0.3f), 0.3f);
                unit->setAlphaOperation(u.alphaOp, u.a1, u.a2, 0.35f, 0.8f, 0.6f);
            }
            // Texture coordinates beyond 0 to 1 repeat; the font atlas is magnified so that its texels, not
            // the pixels' sampling points, make the picture.
            const bool font = cases[i].front().texture == TextureRegistry::TEXT_FONT;
            std::vector<ShapeVertex> v = disc(35, 0, 0xFFC0A080u);
            for (ShapeVertex& p : v) {
                p.u = font ? p.u * 0.25f : p.u * 3 - 1;
                p.v = font ? p.v * 0.25f + 0.25f : p.v * 2.5f - 0.7f;
            }
            w.add(std::make_unique<Shape>(v, RenderOperation::OT_TRIANGLE_FAN), "textured");
        }));
    }
}

// An atlas of 2 x 2 cells, magnified: bilinear within each cell, no cell taking colour from another; and
// read at a coordinate a hair below 0, which repeats to one that rounds up to 1 and so reads at 0.
TEST_F(GLParityTest, AnAtlasReadsBilinearlyWithinItsCells)
{
    const struct {
        float scale, offset;
    } cases[] = {{1, 0}, {0, -1e-8f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "coordinates " << c.scale << " * t + " << c.offset);
        EXPECT_TRUE(sameOnBoth([&](GLScene& w) {
            Image atlas(4, 4);
            for (unsigned int y = 0; y < 4; ++y)
                for (unsigned int x = 0; x < 4; ++x) {
                    unsigned char* texel = atlas.pixel(x, y);
                    texel[0] = static_cast<unsigned char>(x * 80);
                    texel[1] = static_cast<unsigned char>(y * 80);
                    texel[2] = (x + y) % 2 ? 255 : 0;
                    texel[3] = 255;
                }
            w.textures().add("atlas", atlas, 2);
            makePass("atlas").createTextureUnitState("atlas");
            std::vector<ShapeVertex> v = disc(35, 0);
            for (ShapeVertex& p : v) {
                p.u = p.u * c.scale + c.offset;
                p.v = p.v * c.scale + c.offset;
            }
            w.add(std::make_unique<Shape>(v, RenderOperation::OT_TRIANGLE_FAN), "atlas");
        }));
    }
}

// Two viewports of one target, each with its own background and placement, and an overlay drawn over the
// scene after its depth is cleared.
TEST_F(GLParityTest, ViewportsAndOverlays)
{
    EXPECT_TRUE(sameOnBoth([](GLScene& w) {
        makePass("near", ColourValue(0.9f, 0.9f, 0.2f));
        makePass("marker", ColourValue(1, 0.3f, 0.3f));
        w.add(std::make_unique<Shape>(disc(30, 0), RenderOperation::OT_TRIANGLE_FAN), "near", Vector3(0, 0, 60));
        w.viewport->setBackgroundColour(ColourValue(0.3f, 0.1f, 0.1f));
        Camera* side = w.scene->createCamera("side");
        side->setNearClipDistance(1);
        side->setFarClipDistance(1000);
        side->setPosition(80, 20, 80);
        side->lookAt(Vector3::ZERO);
        Viewport* inset = w.target->addViewport(side, 1, 0.55f, 0.1f, 0.4f, 0.5f);
        inset->setBackgroundColour(ColourValue(0.1f, 0.3f, 0.1f));
        side->setAspectRatio(0.4f * GLScene::WIDTH / (0.5f * GLScene::HEIGHT));

        // An overlay disc in the camera's frame, behind the near disc yet drawn over it.
        SceneNode* node = w.scene->createSceneNode("overlayNode");
        w.add(std::make_unique<Shape>(disc(6, 0), RenderOperation::OT_TRIANGLE_FAN), "marker", Vector3(-10, -5, -90),
              node);
        Overlay* overlay = OverlayManager::getSingleton().create("marks");
        overlay->add3D(node);
        overlay->show();
    }));
}

// Culling by how a triangle turns on screen: a strip whose triangles turn one way and a fan turned the other,
// for each culling mode, and turned around so that the camera sees their backs.
TEST_F(GLParityTest, CullingByTheWayTrianglesTurnOnScreen)
{
    for (const CullingMode mode : {CULL_NONE, CULL_CLOCKWISE, CULL_ANTICLOCKWISE})
        for (const bool turned : {false, true}) {
            SCOPED_TRACE(testing::Message() << "culling " << mode << (turned ? ", seen from behind" : ""));
            EXPECT_TRUE(sameOnBoth([&](GLScene& w) {
                makePass("culled", ColourValue(0.9f, 0.5f, 0.2f)).setCullingMode(mode);
                std::vector<ShapeVertex> strip;
                strip.reserve(8);
                for (int i = 0; i < 8; ++i)
                    strip.push_back({-30 + 8.0f * i, i % 2 ? -20.0f : 0.0f, 0, 0, 0, 1, 0xFFFFFFFFu, 0, 0});
                w.add(std::make_unique<Shape>(strip, RenderOperation::OT_TRIANGLE_STRIP), "culled");
                std::vector<ShapeVertex> fan = disc(12, 0);
                std::reverse(fan.begin() + 1, fan.end());
                w.add(std::make_unique<Shape>(fan, RenderOperation::OT_TRIANGLE_FAN, Shape::BITS16,
                                              std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
                      "culled", Vector3(10, 15, 0));
                if (turned)
                    w.scene->getRootSceneNode()->setOrientation(Quaternion(Radian(3.0f), Vector3::UNIT_Y));
            }));
        }
}

// The same shaders serve OpenGL ES 3.0, as a web page's WebGL 2 has it: scenes of every kind of pass drawn
// in an ES context match the software ones too.
TEST_F(GLParityTest, OpenGLES3ContextDrawsTheSame)
{
    std::unique_ptr<HeadlessGLContext> es;
    try {
        es = std::make_unique<HeadlessGLContext>(HeadlessGLContext::Api::OPENGL_ES_3_0);
    } catch (const Exception& e) {
        if (const char* ci = std::getenv("CI"); ci && *ci)
            FAIL() << e.what();
        GTEST_SKIP() << e.what();
    }
    EXPECT_FALSE(epoxy_is_desktop_gl());
    EXPECT_TRUE(sameOnBoth([](GLScene& w) {
        Image checker(2, 2);
        for (unsigned int y = 0; y < 2; ++y)
            for (unsigned int x = 0; x < 2; ++x)
                std::memcpy(checker.pixel(x, y), (x + y) % 2 ? "\xFF\x40\x20\xC0" : "\x20\xFF\x40\x80", 4);
        w.textures().add("checker", checker);
        Pass& lit = makePass("lit", ColourValue(0.8f, 0.6f, 0.3f, 0.7f), true);
        lit.setSceneBlending(SBT_TRANSPARENT_ALPHA);
        TextureUnitState* unit = lit.createTextureUnitState("checker");
        unit->setAlphaOperation(LBX_BLEND_MANUAL, LBS_TEXTURE, LBS_MANUAL, 1, 0.4f, 0.5f);
        w.add(std::make_unique<Shape>(disc(30, 0, 0xFF80FFFFu), RenderOperation::OT_TRIANGLE_FAN), "lit");
        makePass("flat");
        w.add(std::make_unique<Shape>(grid(), RenderOperation::OT_POINT_LIST), "flat", Vector3(0, 0, 5));
        w.add(std::make_unique<Shape>(grid(), RenderOperation::OT_LINE_STRIP, Shape::BITS16,
                                      visit(RenderOperation::OT_LINE_STRIP)),
              "flat", Vector3(3, 2, 8));
    }));
    es.reset();
    // The program's own context is current again for the tests that follow.
    EXPECT_TRUE(glUnavailable().empty());
}

// Draws that take turns with passes of different state, vertex layouts and buffers, over frames in which
// colours, culling, depth, blending and the light change: each draw shows its own state, whatever the
// draw before it set, as in software.
TEST_F(GLParityTest, EachDrawShowsItsOwnStateWhateverTheDrawBefore)
{
    const auto build = [](GLScene& w) {
        w.scene->setAmbientLight(ColourValue(0.2f, 0.2f, 0.2f));
        w.scene->setDirectionalLight(Vector3(0.3f, -0.4f, -1), ColourValue(0.9f, 0.8f, 0.7f));
        makePass("lit", ColourValue(0.9f, 0.5f, 0.2f), true);
        Pass& glass = makePass("glass", ColourValue(0.2f, 0.6f, 0.9f, 0.5f));
        glass.setSceneBlending(SBT_TRANSPARENT_ALPHA);
        glass.setDepthWriteEnabled(false);
        glass.setCullingMode(CULL_NONE);
        makePass("plain", ColourValue(0.4f, 0.9f, 0.3f));
        // Clockwise on screen, so that culling shows.
        std::vector<ShapeVertex> back = disc(9, 0, 0xFF2040FFu);
        std::reverse(back.begin() + 1, back.end());
        const struct {
            std::vector<ShapeVertex> vertices;
            const char* material;
            Vector3 at;
            bool colours;
        } shapes[] = {
            {disc(14, 0, 0xFF80FFFFu), "lit", {-25, 10, 0}, true},
            {back, "glass", {-8, 10, 8}, false},
            {disc(12, 0), "plain", {10, 10, 0}, false},
            {back, "lit", {26, 10, 0}, true},
            {disc(16, 0, 0x80FFFFFFu), "glass", {-15, -12, 4}, true},
            {disc(10, 0, 0xFFFF8080u), "lit", {5, -12, 2}, false},
            {back, "plain", {24, -12, 0}, true},
        };
        for (const auto& s : shapes) {
            Shape* shape =
                w.add(std::make_unique<Shape>(s.vertices, RenderOperation::OT_TRIANGLE_FAN), s.material, s.at);
            if (!s.colours) {
                // Without a colour element the colour attribute is off and every vertex takes white.
                VertexDeclaration& d = *shape->vertexData->vertexDeclaration;
                const VertexDeclaration::VertexElementList kept = d.getElements();
                d.removeAllElements();
                for (const VertexElement& e : kept)
                    if (e.getSemantic() != VES_DIFFUSE)
                        d.addElement(e.getSource(), e.getOffset(), e.getType(), e.getSemantic(), e.getIndex());
            }
        }
    };
    const auto step = [](GLScene& w, int frame) {
        MaterialManager& materials = MaterialManager::getSingleton();
        Pass& lit = *materials.getByName("lit")->getTechnique(0)->getPass(0);
        Pass& glass = *materials.getByName("glass")->getTechnique(0)->getPass(0);
        Pass& plain = *materials.getByName("plain")->getTechnique(0)->getPass(0);
        switch (frame) {
        case 1:
            lit.setDiffuse(ColourValue(0.3f, 0.9f, 0.8f));
            plain.setDiffuse(ColourValue(0.9f, 0.2f, 0.7f));
            break;
        case 2:
            lit.setCullingMode(CULL_ANTICLOCKWISE);
            glass.setCullingMode(CULL_CLOCKWISE);
            plain.setDepthFunction(CMPF_GREATER);
            break;
        case 3:
            glass.setSceneBlending(SBT_ADD);
            glass.setDepthWriteEnabled(true);
            w.scene->setDirectionalLight(Vector3(-0.6f, 0.5f, -1), ColourValue(0.6f, 0.9f, 0.6f));
            break;
        default:
            break;
        }
    };
    EXPECT_TRUE(sameOnBoth(build, step, 5));
}

// Render systems keep what they derived from the vertex data of the draw before. A shape whose vertex data
// changes after a frame must be drawn in the next as a shape made that way is in its first frame, by
// either render system.
TEST_F(GLParityTest, VertexDataChangedAfterAFrameDrawsAsIfMadeThatWay)
{
    const auto removeColours = [](Shape& shape) {
        VertexDeclaration& d = *shape.vertexData->vertexDeclaration;
        const VertexDeclaration::VertexElementList kept = d.getElements();
        d.removeAllElements();
        for (const VertexElement& e : kept)
            if (e.getSemantic() != VES_DIFFUSE)
                d.addElement(e.getSource(), e.getOffset(), e.getType(), e.getSemantic(), e.getIndex());
    };
    struct Case {
        const char* name;
        std::function<void(Shape&)> make; // before the first frame, if any
        std::function<void(Shape&)> change;
    };
    const Case cases[] = {
        {"its colour element removed", {}, removeColours},
        // The elements before it are as they were: only their count tells.
        {"a colour element added last", removeColours,
         [](Shape& shape) { shape.vertexData->vertexDeclaration->addElement(0, 24, VET_COLOUR, VES_DIFFUSE); }},
        {"fewer vertices", {}, [](Shape& shape) { shape.vertexData->vertexCount = 9; }},
        {"a later first vertex", {}, [](Shape& shape) { shape.vertexData->vertexStart = 3; }},
        {"a smaller buffer bound",
         {},
         [](Shape& shape) {
             const HardwareVertexBufferSharedPtr& old = shape.vertexBuffer();
             HardwareVertexBufferSharedPtr smaller = HardwareBufferManager::getSingleton().createVertexBuffer(
                 old->getVertexSize(), 9, HardwareBuffer::HBU_STATIC_WRITE_ONLY);
             smaller->writeData(0, smaller->getSizeInBytes(), old->data());
             shape.vertexData->vertexBufferBinding->setBinding(0, smaller);
         }},
    };
    for (const Renderer renderer : {Renderer::SOFTWARE, Renderer::GL}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << ::testing::PrintToString(renderer) << ", " << c.name);
            std::vector<unsigned char> before, after, made;
            {
                GLScene w(renderer);
                makePass("plain");
                Shape* shape = w.add(std::make_unique<Shape>(disc(20, 0), RenderOperation::OT_TRIANGLE_FAN), "plain");
                if (c.make)
                    c.make(*shape);
                before = w.render();
                c.change(*shape);
                after = w.render();
            }
            {
                GLScene w(renderer);
                makePass("plain");
                Shape* shape = w.add(std::make_unique<Shape>(disc(20, 0), RenderOperation::OT_TRIANGLE_FAN), "plain");
                if (c.make)
                    c.make(*shape);
                c.change(*shape);
                made = w.render();
            }
            EXPECT_NE(made, before); // the change shows
            EXPECT_EQ(after, made);
        }
    }
}
