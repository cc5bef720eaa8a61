// Primitives that reach out of the view volume: behind the camera, through the near plane, far off screen,
// or with coordinates that are no numbers at all.
#include "RasterFixture.h"

#include <algorithm>
#include <limits>

using namespace Tarn;
using namespace TarnTest;

namespace {

// A camera at the origin looking down -z, 90 degrees both ways, near 1, far 100: a point (x, y, -d) shows
// at pixel (8 + 8 x / d, 8 - 8 y / d).
class RasterClipTest : public RasterFixture {
protected:
    void beginPerspective()
    {
        camera->setFOVy(Radian(Math::HALF_PI));
        camera->setAspectRatio(1);
        camera->setNearClipDistance(1);
        camera->setFarClipDistance(100);
        begin(Matrix4::IDENTITY, camera->getProjectionMatrix());
    }

    // Pixels drawn (red channel set).
    std::vector<bool> drawn() const
    {
        std::vector<bool> out;
        for (int v : reds())
            out.push_back(v != 0);
        return out;
    }
};

} // namespace

// A floor under the camera that runs from far ahead to far behind it. Without clipping the corners
// behind the camera would project to the top of the picture; clipped, the floor fills the lower half
// exactly up to the horizon and never above it.
TEST_F(RasterClipTest, FloorThroughTheNearPlaneStaysBelowTheHorizon)
{
    beginPerspective();
    const float y = -1;
    draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST,
                      {{-50, y, -90}, {50, y, -90}, {50, y, 40}, {-50, y, -90}, {50, y, 40}, {-50, y, 40}}));
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < SIZE; ++x)
            ASSERT_EQ(red(x, row), 0) << "pixel " << x << "," << row << " is above the horizon";
    for (int row = 9; row < SIZE; ++row)
        for (int x = 0; x < SIZE; ++x)
            ASSERT_EQ(red(x, row), 255) << "pixel " << x << "," << row << " is floor";
    // The clipped part in front of the near plane has depths between the near and far planes only.
    for (int row = 9; row < SIZE; ++row)
        ASSERT_TRUE(depth(8, row) >= 0 && depth(8, row) < 1) << depth(8, row);
}

// Every piece of a triangle cut by the near plane turns on screen as the whole does, so culling keeps or
// leaves out the whole floor: seen from above, its face, whose normal points down, turns clockwise.
TEST_F(RasterClipTest, CulledOrNotAClippedTriangleStaysWhole)
{
    const float y = -1;
    const RasterGeometry floor =
        makeGeometry(RenderOperation::OT_TRIANGLE_LIST,
                     {{-50, y, -90}, {50, y, -90}, {50, y, 40}, {-50, y, -90}, {50, y, 40}, {-50, y, 40}});
    beginPerspective();
    draw(floor);
    const std::vector<bool> whole = drawn();
    ASSERT_NE(std::count(whole.begin(), whole.end(), true), 0);

    pass->setCullingMode(CULL_ANTICLOCKWISE);
    beginPerspective();
    draw(floor);
    EXPECT_EQ(drawn(), whole);

    pass->setCullingMode(CULL_CLOCKWISE);
    beginPerspective();
    draw(floor);
    for (bool d : drawn())
        ASSERT_FALSE(d);
}

TEST_F(RasterClipTest, PrimitivesBehindTheCameraOrBeyondFarDrawNothing)
{
    beginPerspective();
    const std::vector<RasterVertex> behind{{-5, -5, 5}, {5, -5, 5}, {0, 5, 5}};
    const std::vector<RasterVertex> pastFar{{-500, -500, -200}, {500, -500, -200}, {0, 500, -200}};
    const std::vector<RasterVertex> betweenEyeAndNear{{-0.1f, -0.1f, -0.5f}, {0.1f, -0.1f, -0.5f}, {0, 0.1f, -0.5f}};
    for (const auto* vertices : {&behind, &pastFar, &betweenEyeAndNear}) {
        draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, *vertices));
        draw(makeGeometry(RenderOperation::OT_LINE_LIST, {(*vertices)[0], (*vertices)[1]}));
        draw(makeGeometry(RenderOperation::OT_POINT_LIST, {(*vertices)[2]}));
    }
    for (bool d : drawn())
        ASSERT_FALSE(d);
}

// A line from behind the camera to in front of it draws only its visible part, where it belongs.
TEST_F(RasterClipTest, LineThroughTheNearPlaneIsCut)
{
    beginPerspective();
    // Along x = 0 at height -2: from 50 in front of the camera to 50 behind it. In front, its pixels run
    // from the centre column's row 8 + 16 / 50 (far end) down to the bottom edge.
    draw(makeGeometry(RenderOperation::OT_LINE_LIST, {{0.1f, -2, -50}, {0.1f, -2, 50}}));
    for (int row = 0; row < SIZE; ++row)
        for (int x = 0; x < SIZE; ++x)
            ASSERT_EQ(red(x, row) != 0, x == 8 && row >= 8) << "pixel " << x << "," << row;
}

TEST_F(RasterClipTest, CoordinatesThatAreNoNumbersDrawNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    begin();
    for (float bad : {nan, inf, -inf}) {
        draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{1, 1, 0}, {15, 1, 0}, {bad, 15, 0}}));
        draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {{1, 1, 0}, {15, 1, 0}, {8, 15, bad}}));
        draw(makeGeometry(RenderOperation::OT_LINE_LIST, {{1, 1, 0}, {bad, 15, 0}}));
        draw(makeGeometry(RenderOperation::OT_POINT_LIST, {{bad, 3, 0}}));
    }
    for (bool d : drawn())
        ASSERT_FALSE(d);
    // The same with a projection that is no number at all.
    Matrix4 broken = pixelsToDevice();
    broken[3][3] = nan;
    begin(Matrix4::IDENTITY, broken);
    draw(makeRectangle(0, 0, 16, 16));
    for (bool d : drawn())
        ASSERT_FALSE(d);
}

// Shared edges stay seamless where the near plane cuts them.
TEST_F(RasterClipTest, ClippedNeighboursShareTheirCutEdge)
{
    beginPerspective();
    countCoverage();
    // A wall at x = 0.5 .. -0.5 slanting through the near plane, split into two triangles along a diagonal
    // that the near plane cuts.
    const RasterVertex a{-2, -2, -20}, b{2, -2, 0.5f}, c{2, 2, 0.5f}, d{-2, 2, -20};
    draw(makeGeometry(RenderOperation::OT_TRIANGLE_LIST, {a, b, c, a, c, d}));
    int covered = 0;
    for (int v : reds()) {
        ASSERT_TRUE(v == 0 || v == 64) << v;
        covered += v == 64;
    }
    EXPECT_GT(covered, 20);
}
