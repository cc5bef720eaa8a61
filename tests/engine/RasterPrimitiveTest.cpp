// Every operation type, indexed and not, with 16- and 32-bit indexes, and draws whose counts reach past
// their buffers.
#include "RasterFixture.h"

#include "AllocationCounter.h"
#include "ExpectTarnException.h"

#include <set>
#include <utility>

using namespace Tarn;
using namespace TarnTest;

namespace {

// Draws small shapes whose covered pixels can be worked out by hand and compares them with what
// the target holds. Most tests call countCoverage to make the pass add a fixed amount of red per
// draw, then begin a frame, build geometry with makeGeometry, draw it, and read the result through
// drawnOnce. That catches missing pixels, stray ones and pixels drawn twice. Later tests damage
// the counts, starts or vertex declaration of a good geometry before drawing, and the last
// compares two whole frames.
class RasterPrimitiveTest : public RasterFixture {
protected:
    using Pixels = std::set<std::pair<int, int>>;

    // The pixels drawn, with how often (a pixel drawn twice reads 128).
    Pixels drawnOnce() const
    {
        Pixels out;
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                // One draw adds 64, so a pixel hit twice fails here and is also left out of the
                // returned set. EXPECT is needed because the fatal ASSERT macros cannot be used in
                // a function that returns a value.
                EXPECT_TRUE(red(x, y) == 0 || red(x, y) == 64) << "pixel " << x << "," << y << " reads " << red(x, y);
                if (red(x, y) == 64)
                    out.insert({x, y});
            }
        return out;
    }
};

} // namespace

TEST_F(RasterPrimitiveTest, LinesLightOnePixelPerStepFromTheirStartToTheirEnd)
{
    struct Case {
        const char* name;
        RasterVertex from, to;
        Pixels expected;
    };
    // A line lights a pixel for each pixel centre it passes along its longer axis. From x = 2 to 7
    // those are 2.5 to 6.5, five pixels in either direction; from 4.6 to 5.4 there is none. The
    // shallow line has y = 0.875 at x = 3.5 and 1.125 at x = 4.5, so it changes row between pixels
    // 3 and 4.
    const Case cases[] = {
        {"horizontal", {2, 5.5f, 0}, {7, 5.5f, 0}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        {"horizontal backwards", {7, 5.5f, 0}, {2, 5.5f, 0}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        {"vertical", {3.2f, 1, 0}, {3.2f, 4, 0}, {{3, 1}, {3, 2}, {3, 3}}},
        {"diagonal", {1, 1, 0}, {5, 5, 0}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"shallow", {0, 0, 0}, {8, 2, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {"shorter than a pixel between centres", {4.6f, 4, 0}, {5.4f, 4, 0}, {}},
        {"off the target", {-10, 20, 0}, {30, 20, 0}, {}},
        {"across the whole target",
         {-10, 8.5f, 0},
         {30, 8.5f, 0},
         {{0, 8},
          {1, 8},
          {2, 8},
          {3, 8},
          {4, 8},
          {5, 8},
          {6, 8},
          {7, 8},
          {8, 8},
          {9, 8},
          {10, 8},
          {11, 8},
          {12, 8},
          {13, 8},
          {14, 8},
          {15, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        countCoverage();
        begin();
        draw(makeGeometry(RenderOperation::OT_LINE_LIST, {c.from, c.to}));
        EXPECT_EQ(drawnOnce(), c.expected);
    }
}

// A strip draws every pixel between its points once: the joints are not drawn twice, the last point is
// left out like every segment's end.
TEST_F(RasterPrimitiveTest, LineStripJoinsItsSegmentsWithoutGapsOrOverlaps)
{
    countCoverage();
    begin();
    // The points lie on pixel centres, where a centre at a segment's start counts and one at its
    // end does not. The segments give 5, 4 and 4 pixels, 13 in all: (6, 1) comes from the second
    // segment only, and (2, 5) from none.
    draw(makeGeometry(RenderOperation::OT_LINE_STRIP,
                      {{1.5f, 1.5f, 0}, {6.5f, 1.5f, 0}, {6.5f, 5.5f, 0}, {2.5f, 5.5f, 0}}));
    const Pixels expected{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {6, 2},
                          {6, 3}, {6, 4}, {6, 5}, {5, 5}, {4, 5}, {3, 5}};
    EXPECT_EQ(drawnOnce(), expected);

    // Lines are depth tested and interpolate their colour along the way.
    pass->setSceneBlending(SBF_ONE, SBF_ZERO);
    // Replaces the counting set-up: with white diffuse and no blending, the target holds the
    // interpolated vertex colour itself.
    pass->setDiffuse(ColourValue::White);
    pass->setDepthCheckEnabled(true);
    begin();
    draw(makeRectangle(0, 0, 16, 8, -0.5f, ColourValue(0, 0, 1)));
    // The line covers rows 4 to 12 at depth 0. The rectangle, nearer at -0.5, hides it in rows 4
    // to 7, so its colours show from row 8 on.
    draw(makeGeometry(RenderOperation::OT_LINE_LIST,
                      {{0.5f, 4, 0, ColourValue(1, 0, 0)}, {0.5f, 13, 0, ColourValue(0, 1, 0)}}));
    EXPECT_EQ(pixel(0, 5), (std::array<int, 4>{0, 0, 255, 255}));   // behind the rectangle
    EXPECT_EQ(pixel(0, 8), (std::array<int, 4>{128, 128, 0, 255})); // half way from red to green
    EXPECT_EQ(pixel(0, 12), (std::array<int, 4>{14, 241, 0, 255})); // (12.5 - 4) / 9 of the way
}

TEST_F(RasterPrimitiveTest, PointsLightThePixelTheyFallIn)
{
    countCoverage();
    begin();
    // The last two points fall just outside: 16 is one past the last column, and -0.01 must round
    // down to column -1, where cutting off the fraction would light column 0.
    draw(makeGeometry(RenderOperation::OT_POINT_LIST,
                      {{3.2f, 7.9f, 0}, {0, 0, 0}, {15.99f, 15.99f, 0}, {16, 4, 0}, {-0.01f, 4, 0}}));
    EXPECT_EQ(drawnOnce(), (Pixels{{3, 7}, {0, 0}, {15, 15}}));
}

// Lists, strips and fans of the same square, indexed or not, with either index size, cover it alike.
TEST_F(RasterPrimitiveTest, EveryTriangleFormAndIndexSizeDrawsTheSameSquare)
{
    // The corners run clockwise from the top left. The square spans columns 3 to 10 and rows 3 to
    // 11, 72 pixels.
    const RasterVertex a{3, 3, 0}, b{11, 3, 0}, c{11, 12, 0}, d{3, 12, 0};
    struct Case {
        const char* name;
        RenderOperation::OperationType type;
        std::vector<RasterVertex> vertices;
        std::vector<std::uint32_t> indexes;
    };
    // Strips take the corners as a, b, d, c so that their two triangles, a b d and b d c, share an
    // edge; fans go round from a. The indexed forms store the vertices in another order, and their
    // indexes restore the one wanted.
    const Case cases[] = {
        {"list", RenderOperation::OT_TRIANGLE_LIST, {a, b, c, a, c, d}, {}},
        {"indexed list", RenderOperation::OT_TRIANGLE_LIST, {a, b, c, d}, {0, 1, 2, 0, 2, 3}},
        {"strip", RenderOperation::OT_TRIANGLE_STRIP, {a, b, d, c}, {}},
        {"indexed strip", RenderOperation::OT_TRIANGLE_STRIP, {c, d, a, b}, {2, 3, 1, 0}},
        {"fan", RenderOperation::OT_TRIANGLE_FAN, {a, b, c, d}, {}},
        {"indexed fan", RenderOperation::OT_TRIANGLE_FAN, {d, c, b, a}, {3, 2, 1, 0}},
    };
    Pixels square;
    for (int y = 3; y < 12; ++y)
        for (int x = 3; x < 11; ++x)
            square.insert({x, y});
    for (const Case& c : cases)
        for (bool wide : {false, true}) {
            // Index size means nothing without indexes, so the second pass would only repeat the
            // first.
            if (c.indexes.empty() && wide)
                continue;
            SCOPED_TRACE(testing::Message() << c.name << (wide ? ", 32-bit" : ", 16-bit"));
            countCoverage();
            begin();
            const RasterGeometry g = makeGeometry(c.type, c.vertices, c.indexes, wide);
            // Makes sure an indexed case really takes the indexed path, since both paths should
            // give the same picture.
            ASSERT_EQ(g.op.useIndexes, !c.indexes.empty());
            draw(g);
            // Also shows that pixels on the diagonal shared by the two triangles are drawn by just
            // one of them.
            EXPECT_EQ(drawnOnce(), square);
        }
}

// Draws honour their vertex and index starts, read 32-bit indexes above 65535 whole, and skip primitives
// whose indexes reach past the vertices.
TEST_F(RasterPrimitiveTest, IndexesCountFromTheVertexStartAndBadOnesAreSkipped)
{
    const RasterVertex far{100, 100, 0};
    const RasterVertex a{1, 1, 0}, b{5, 1, 0}, c{5, 5, 0}, d{1, 5, 0};
    // Vertex 0 is never meant to be drawn; the square is vertices 1 to 4.
    RasterGeometry g = makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {far, a, b, c, d},
                                    {9, 9, 9, 0, 1, 2, 0, 2, 3, 0, 2, 65536 + 3, 0, 7, 1}, true);
    // Index 0 now means vertex 1, which is a. Ignoring the start would pull in the far vertex and
    // spoil the square.
    g.vertexData->vertexStart = 1;
    g.vertexData->vertexCount = 4;
    // Steps over the three 9s, leaving four triangles. The first two make the square; the others
    // use 65539 and 7, beyond the four vertices. Cut to 16 bits, 65539 would become 3 and draw the
    // second triangle again, which drawnOnce would report as 128.
    g.indexData->indexStart = 3;
    g.indexData->indexCount = 12;
    countCoverage();
    begin();
    draw(g);
    Pixels square;
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            square.insert({x, y});
    EXPECT_EQ(drawnOnce(), square);
}

// A vertex count or an index count larger than the buffers hold draws what the buffers hold. Run under
// AddressSanitizer this also shows that nothing past the buffers is read.
TEST_F(RasterPrimitiveTest, CountsPastTheBuffersDrawWhatTheBuffersHold)
{
    const RasterVertex a{1, 1, 0}, b{5, 1, 0}, c{5, 5, 0}, d{1, 5, 0};
    // The centres of the diagonal pixels lie exactly on the edge from a to c. They belong to this
    // triangle, so it has 10 of the 16 pixels and its neighbour 6.
    Pixels firstTriangle;
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            if (x + 0.5f > y + 0.5f || x == y)
                firstTriangle.insert({x, y});

    RasterGeometry plain = makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {a, b, c});
    // The buffer holds three vertices, enough for one triangle.
    plain.vertexData->vertexCount = 1000;
    countCoverage();
    begin();
    draw(plain);
    EXPECT_EQ(drawnOnce(), firstTriangle);

    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit" : "16-bit");
        RasterGeometry indexed =
            makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {a, b, c, d}, {0, 1, 2, 0, 2, 3}, wide);
        // Only the indexes 0, 2, 3 remain after the start, so the count of 300 has to be cut to 3
        // and just the second triangle appears.
        indexed.indexData->indexStart = 3;
        indexed.indexData->indexCount = 300;
        indexed.vertexData->vertexCount = 70000;
        // The pass still has the blending countCoverage gave it above; only the frame is started
        // anew.
        begin();
        draw(indexed);
        Pixels second;
        for (int y = 1; y < 5; ++y)
            for (int x = 1; x < 5; ++x)
                if (!firstTriangle.count({x, y}))
                    second.insert({x, y});
        EXPECT_EQ(drawnOnce(), second);
    }

    // An index buffer wholly before its start, and vertices whose start is past the buffer, draw nothing.
    RasterGeometry none = makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {a, b, c}, {0, 1, 2});
    // The start is past the three indexes there are, so taking it from the buffer's size as
    // unsigned numbers would wrap to a huge count.
    none.indexData->indexStart = 5;
    begin();
    draw(none);
    // Puts the indexes right again, so that the vertex start alone is tested next. A start of 3 is
    // the first position past the three vertices.
    none.indexData->indexStart = 0;
    none.vertexData->vertexStart = 3;
    draw(none);
    EXPECT_TRUE(drawnOnce().empty());
}

TEST_F(RasterPrimitiveTest, DrawsWithoutVerticesOrPositionsDrawNothing)
{
    RasterGeometry empty = makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{1, 1, 0}, {9, 1, 0}, {9, 9, 0}});
    begin();
    RenderOperation noData;
    // Goes to the renderer directly, as this operation was given no geometry at all.
    renderer()._render(source, noData, *pass, Matrix4::IDENTITY);
    empty.vertexData->vertexCount = 0;
    draw(empty);
    RasterGeometry unplaced = makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{1, 1, 0}, {9, 1, 0}, {9, 9, 0}});
    // The buffer still holds positions, but the declaration now names only a normal, so nothing
    // says where the vertices are.
    unplaced.vertexData->vertexDeclaration->removeAllElements();
    unplaced.vertexData->vertexDeclaration->addElement(0, 12, VET_FLOAT3, VES_NORMAL);
    draw(unplaced);
    // ASSERT stops at the first lit pixel, so a failure is not repeated across the target.
    for (int v : reds())
        ASSERT_EQ(v, 0);
}

TEST_F(RasterPrimitiveTest, ElementsOfUnreadableTypesAreNamedErrors)
{
    struct Case {
        VertexElementSemantic semantic;
        VertexElementType type;
        const char* named;
    };
    const Case cases[] = {
        {VES_POSITION, VET_SHORT2, "position"},
        {VES_POSITION, VET_COLOUR, "position"},
        {VES_NORMAL, VET_UBYTE4, "normal"},
        {VES_DIFFUSE, VET_SHORT4, "diffuse colour"},
        {VES_TEXTURE_COORDINATES, VET_COLOUR, "texture coordinate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        RasterGeometry g = makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{1, 1, 0}, {9, 1, 0}, {9, 9, 0}}, {}, false,
                                        RASTER_POSITION);
        VertexDeclaration& decl = *g.vertexData->vertexDeclaration;
        decl.removeAllElements();
        // A readable position is declared for the other semantics. Without one the draw would
        // quietly do nothing, as the test above shows, and the bad type would go unreported.
        if (c.semantic != VES_POSITION)
            decl.addElement(0, 0, VET_FLOAT3, VES_POSITION);
        // Sharing offset 0 with the position does no harm, since the draw is refused for the
        // element's type.
        decl.addElement(0, 0, c.type, c.semantic);
        begin();
        // The message must name both the element and the number of its type.
        EXPECT_TRUE(
            throwsTarn([&] { draw(g); }, Exception::ERR_INVALIDPARAMS, {c.named, "type " + std::to_string(c.type)}));
    }
}

// The same draws give the same bytes, and once a draw has been made, making it again allocates nothing.
TEST_F(RasterPrimitiveTest, RepeatedDrawsAreIdenticalAndAllocateNothing)
{
    std::vector<RasterVertex> vertices;
    vertices.reserve(12);
    // A zigzag between y = 13.7 and 2.3 with changing depth, colour and texture coordinates: ten
    // strip triangles and eleven line segments off the pixel grid, where any unsteadiness in the
    // arithmetic would show.
    for (int i = 0; i < 12; ++i)
        vertices.push_back({1.0f + i * 1.1f, (i % 2) ? 2.3f : 13.7f, -0.5f + i * 0.05f,
                            ColourValue(i / 12.0f, 1 - i / 12.0f, 0.5f, 0.7f), Vector3::UNIT_Z, i * 0.1f, 0.5f});
    const RasterGeometry strip = makeGeometry(RenderOperation::OT_TRIANGLE_STRIP, vertices);
    const RasterGeometry lines = makeGeometry(RenderOperation::OT_LINE_STRIP, vertices);
    pass->setSceneBlending(SBT_TRANSPARENT_ALPHA);
    pass->createTextureUnitState(TextureRegistry::TEXT_FONT);
    // The geometry is built outside the frame, so its own allocations are not counted.
    const auto frame = [&] {
        begin();
        draw(strip);
        draw(lines);
        renderer()._endViewport(*rasterViewport);
    };
    // A first frame to warm up: whatever buffers drawing needs may be allocated here.
    frame();
    // This copy allocates, so it has to be made before the count is read.
    const std::vector<unsigned char> first = rasterTarget->getColourBuffer();
    const std::size_t before = allocationCount();
    frame();
    EXPECT_EQ(allocationCount(), before);
    EXPECT_EQ(rasterTarget->getColourBuffer(), first);
}
