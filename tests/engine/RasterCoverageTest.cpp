// Which pixels a triangle covers: pixel centres, the top-left rule on shared edges, winding, viewports.
#include "RasterFixture.h"

#include "ExpectTarnException.h"

#include <cmath>
#include <random>

using namespace Tarn;
using namespace TarnTest;

namespace {

class RasterCoverageTest : public RasterFixture {};

struct RectangleCase {
    float x0, y0, x1, y1;
    int columnFirst, columnLast, rowFirst, rowLast; // inclusive; last < first covers nothing
};

} // namespace

// A rectangle covers exactly the pixels whose centres lie inside it or on its top or left edge, and its two
// triangles never both cover one pixel.
TEST_F(RasterCoverageTest, RectangleCoversThePixelsWhoseCentresItHolds)
{
    const RectangleCase cases[] = {
        {2, 3, 6, 9, 2, 5, 3, 8},             // on pixel edges
        {2.5f, 3.5f, 6.5f, 9.5f, 2, 5, 3, 8}, // centres on the left and top edges belong, right and bottom not
        {2.4f, 3.6f, 6.6f, 9.4f, 2, 6, 4, 8},
        {0, 0, 16, 16, 0, 15, 0, 15},         // the whole target
        {-40, -3, 70, 5, 0, 15, 0, 4},        // reaching far past the target
        {4.6f, 4.6f, 5.4f, 5.4f, 5, 4, 5, 4}, // holds no centre
        {4.4f, 4.4f, 5.4f, 5.4f, 4, 4, 4, 4}, // holds one
    };
    for (const RectangleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "rectangle " << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1);
        countCoverage();
        begin();
        draw(makeRectangle(c.x0, c.y0, c.x1, c.y1));
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                const bool inside = x >= c.columnFirst && x <= c.columnLast && y >= c.rowFirst && y <= c.rowLast;
                ASSERT_EQ(red(x, y), inside ? 64 : 0) << "pixel " << x << "," << y;
            }
    }
}

// A square cut into a grid of triangles with jittered inner corners: every pixel of the square is drawn
// once, none twice, none outside. This is what lets meshes blend without seams.
TEST_F(RasterCoverageTest, SharedEdgesCoverEachPixelOnce)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-0.45f, 0.45f);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        constexpr int N = 4;
        constexpr float cell = 3;
        float gx[N + 1][N + 1], gy[N + 1][N + 1];
        for (int i = 0; i <= N; ++i)
            for (int j = 0; j <= N; ++j) {
                const bool border = i == 0 || j == 0 || i == N || j == N;
                // Inner corners move by sub-pixel amounts, some of them onto exact pixel centres.
                const float dx = border ? 0 : (round % 3 == 0 ? std::round(jitter(random) * 2) / 4 : jitter(random));
                const float dy = border ? 0 : (round % 3 == 0 ? std::round(jitter(random) * 2) / 4 : jitter(random));
                gx[i][j] = 2 + i * cell + dx * cell;
                gy[i][j] = 2 + j * cell + dy * cell;
            }
        std::vector<RasterVertex> vertices;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j) {
                const RasterVertex a{gx[i][j], gy[i][j], 0}, b{gx[i + 1][j], gy[i + 1][j], 0},
                    c{gx[i + 1][j + 1], gy[i + 1][j + 1], 0}, d{gx[i][j + 1], gy[i][j + 1], 0};
                // Alternate the diagonal and the winding.
                if ((i + j) % 2 == 0)
                    vertices.insert(vertices.end(), {a, b, c, a, c, d});
                else
                    vertices.insert(vertices.end(), {b, a, d, b, d, c});
            }
        countCoverage();
        begin();
        draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, vertices));
        const int lo = 2, hi = 2 + N * static_cast<int>(cell);
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                const bool inside = x >= lo && x < hi && y >= lo && y < hi;
                ASSERT_EQ(red(x, y), inside ? 64 : 0) << "pixel " << x << "," << y;
            }
    }
}

// Without culling the winding does not matter; a culling mode leaves out the triangles that turn its way
// on screen and draws the others as they are.
TEST_F(RasterCoverageTest, CullingModeLeavesOutTheTrianglesThatTurnItsWay)
{
    // Pixel rows run downwards: a, b, c turn clockwise on screen.
    const RasterVertex a{1.3f, 2.2f, 0}, b{14.1f, 5.7f, 0}, c{6.2f, 13.9f, 0};
    begin();
    draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {a, b, c}));
    const std::vector<int> whole = reds();
    ASSERT_GT(std::count(whole.begin(), whole.end(), 255), 40);
    const std::vector<int> nothing(whole.size(), 0);

    const struct {
        CullingMode mode;
        bool clockwiseDraws, anticlockwiseDraws;
    } cases[] = {
        {CULL_NONE, true, true},
        {CULL_CLOCKWISE, false, true},
        {CULL_ANTICLOCKWISE, true, false},
    };
    for (const auto& c0 : cases) {
        SCOPED_TRACE(testing::Message() << "culling mode " << c0.mode);
        pass->setCullingMode(c0.mode);
        begin();
        draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {a, b, c}));
        EXPECT_EQ(reds(), c0.clockwiseDraws ? whole : nothing);
        begin();
        draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {a, c, b}));
        EXPECT_EQ(reds(), c0.anticlockwiseDraws ? whole : nothing);
    }
}

TEST_F(RasterCoverageTest, DegenerateTrianglesDrawNothing)
{
    begin();
    draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST,
                      {{1, 1, 0}, {8, 8, 0}, {15, 15, 0}, {3, 3, 0}, {3, 3, 0}, {3, 3, 0}}));
    for (int v : reds())
        ASSERT_EQ(v, 0);
}

// A viewport in part of a target maps device coordinates to its own rectangle, clears only that and draws
// only there.
TEST_F(RasterCoverageTest, ViewportMapsAndClipsToItsRectangle)
{
    rasterTarget->removeAllViewports();
    Viewport* left = rasterTarget->addViewport(camera, 0, 0, 0, 0.5f, 1);
    Viewport* right = rasterTarget->addViewport(camera, 1, 0.5f, 0.25f, 0.5f, 0.5f);
    left->setBackgroundColour(ColourValue(0, 0, 1));
    right->setBackgroundColour(ColourValue(0, 1, 0));
    // Device coordinates: identity view and projection.
    const RasterGeometry everywhere = makeGeometry(
        RenderOperation::OT_TRIANGLE_LIST, {{-3, -3, 0}, {3, -3, 0}, {3, 3, 0}, {-3, -3, 0}, {3, 3, 0}, {-3, 3, 0}});
    const RasterGeometry rightHalf = makeGeometry(
        RenderOperation::OT_TRIANGLE_LIST, {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, -1, 0}, {1, 1, 0}, {0, 1, 0}});

    renderer()._beginViewport(*left, Matrix4::IDENTITY, Matrix4::IDENTITY, SceneLighting());
    renderer()._endViewport(*left);
    renderer()._beginViewport(*right, Matrix4::IDENTITY, Matrix4::IDENTITY, SceneLighting());
    renderer()._render(source, rightHalf.op, *pass, Matrix4::IDENTITY);
    renderer()._endViewport(*right);

    for (int y = 0; y < SIZE; ++y)
        for (int x = 0; x < SIZE; ++x) {
            std::array<int, 4> expected{0, 0, 0, 0}; // never cleared: the buffer starts transparent black
            if (x < 8)
                expected = {0, 0, 255, 255};
            else if (y >= 4 && y < 12)
                expected = x >= 12 ? std::array<int, 4>{255, 255, 255, 255} : std::array<int, 4>{0, 255, 0, 255};
            ASSERT_EQ(pixel(x, y), expected) << "pixel " << x << "," << y;
        }

    // A triangle far larger than the view fills the viewport and nothing beyond it.
    renderer()._beginViewport(*right, Matrix4::IDENTITY, Matrix4::IDENTITY, SceneLighting());
    renderer()._render(source, everywhere.op, *pass, Matrix4::IDENTITY);
    renderer()._endViewport(*right);
    EXPECT_EQ(pixel(8, 4), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(15, 11), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixel(8, 3), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(8, 12), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(7, 4), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST_F(RasterCoverageTest, DrawingOutsideAViewportIsAnError)
{
    const RasterGeometry g = makeRectangle(0, 0, 4, 4);
    EXPECT_TRUE(throwsTarn([&] { draw(g); }, Exception::ERR_INVALID_STATE, {"_beginViewport"}));
    begin();
    renderer()._endViewport(*rasterViewport);
    EXPECT_TRUE(throwsTarn([&] { draw(g); }, Exception::ERR_INVALID_STATE, {"_beginViewport"}));
}
