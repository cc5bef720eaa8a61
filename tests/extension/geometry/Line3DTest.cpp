// Line3D, read back the way a renderer sees it: its render operation, the bytes of its buffer, its box,
// the depth and radius the engine asks for, and the draws of a frame.
#include <TarnExtension/Line3D.h>

#include "AllocationCounter.h"
#include "EngineFaults.h"
#include "ExpectTarnException.h"
#include "SceneFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace Tarn;
using TarnTest::RecordingRenderSystem;
using Points = std::vector<Vector3>;

// Comparisons such as less-than, greater-than and equality are false when one side is NaN, even
// against itself. Tests therefore look for it with std::isnan, and it never takes the place of a
// running extreme that is replaced only on a true comparison.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Points spread over every octant, the same for every run.
Points scatter(std::size_t count, float salt)
{
    // The salt shifts t, so another salt gives other points, while the same count and salt give
    // equal points again. Tests rely on that when they call scatter a second time instead of
    // keeping the first result.
    Points points;
    for (std::size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) + salt;
        points.emplace_back(std::sin(t * 1.3f) * (1 + t), std::cos(t * 0.7f) * 50, std::sin(t * t * 0.01f) - 2);
    }
    return points;
}

// The box a plain walk over the points gives.
AxisAlignedBox boxAround(const Points& points, std::size_t count)
{
    // Starting from the first point avoids made-up starting extremes, but it means the list must
    // not be empty, and count must not exceed its size.
    Vector3 lo = points[0], hi = points[0];
    for (std::size_t i = 0; i < count; ++i) {
        lo.makeFloor(points[i]);
        hi.makeCeil(points[i]);
    }
    return AxisAlignedBox(lo, hi);
}

// Sets up a scene with the line's material and offers helpers that look at a line from outside.
// operationOf asks the line for its render operation; hasBuffer, bufferOf and verticesOf follow
// that operation's vertex data to the buffer bound at source 0.
class LineTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        // The base goes first, as there is no material manager before the engine is up. A line
        // that has points refuses to build while this material is missing, so the tests that build
        // one depend on it.
        SceneFixture::SetUp();
        makeMaterial("BaseWhiteNoLighting");
    }

    static HardwareBufferManager& buffers() { return HardwareBufferManager::getSingleton(); }

    // The returned operation is a copy, but its vertexData still points at the line's own data. It
    // must not be used once the line is destroyed, and several tests compare this pointer to tell
    // whether two lines share data.
    static RenderOperation operationOf(Line3D& line)
    {
        RenderOperation op;
        line.getRenderOperation(op);
        return op;
    }

    // Tests that expect no buffer ask this instead of calling bufferOf, which goes straight to the
    // binding and dereferences what it finds.
    static bool hasBuffer(Line3D& line) { return operationOf(line).vertexData->vertexBufferBinding->isBufferBound(0); }

    // The reference stays good after the temporary operation is gone because the line keeps the
    // buffer bound. Assigning to the line replaces the buffer, so take a new reference after that.
    static const HardwareVertexBuffer& bufferOf(Line3D& line)
    {
        return *operationOf(line).vertexData->vertexBufferBinding->getBuffer(0);
    }

    // The vertices in the line's buffer, as three floats each.
    static Points verticesOf(Line3D& line)
    {
        // The bytes are read straight into the vector, which works only while Vector3 is three
        // packed floats. Five vertices of 12 bytes are 60 bytes and fill exactly five elements.
        const HardwareVertexBuffer& buffer = bufferOf(line);
        Points vertices(buffer.getNumVertices());
        buffer.readData(0, buffer.getSizeInBytes(), vertices.data());
        return vertices;
    }

    // All points go in before drawLines, since points added later do not reach the buffer. An
    // empty list would leave the line built with nothing, and it could not be built again.
    static Line3D& build(Line3D& line, const Points& points)
    {
        for (const Vector3& p : points)
            line.addPoint(p);
        line.drawLines();
        return line;
    }
};

TEST_F(LineTest, ANewLineHoldsNothingAndShowsItsMaterial)
{
    // Read before the line is constructed, so a buffer made by the constructor would show in the
    // comparison at the end.
    const std::size_t created = buffers().getBuffersCreated();
    Line3D line;
    EXPECT_EQ(line.getNumPoints(), 0u);
    EXPECT_EQ(line.getMaterialName(), "BaseWhiteNoLighting");
    EXPECT_EQ(line.getMaterial(), MaterialManager::getSingleton().getByName("BaseWhiteNoLighting"));
    const RenderOperation op = operationOf(line);
    ASSERT_NE(op.vertexData, nullptr);
    EXPECT_EQ(op.vertexData->vertexDeclaration->getElementCount(), 0u);
    EXPECT_FALSE(hasBuffer(line));
    EXPECT_EQ(buffers().getBuffersCreated(), created);
}

TEST_F(LineTest, DrawLinesBuildsALineStripOfThePointsWithTheirBox)
{
    // Counts around the four-point blocks of the copy, and a long run.
    for (std::size_t count : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 13u, 1001u}) {
        SCOPED_TRACE(std::to_string(count) + " points");
        const Points points = scatter(count, 0.25f);
        // The manager's count runs on through the rounds, so each round takes its own starting
        // value and checks the difference.
        const std::size_t created = buffers().getBuffersCreated();
        Line3D line;
        build(line, points);

        const RenderOperation op = operationOf(line);
        EXPECT_EQ(op.operationType, RenderOperation::OT_LINE_STRIP);
        EXPECT_FALSE(op.useIndexes);
        EXPECT_EQ(op.indexData, nullptr);
        EXPECT_EQ(op.vertexData->vertexStart, 0u);
        EXPECT_EQ(op.vertexData->vertexCount, count);
        const VertexDeclaration& declaration = *op.vertexData->vertexDeclaration;
        // This and the buffer check below are assertions because the lines after them read element
        // 0 and the buffer, which must exist.
        ASSERT_EQ(declaration.getElementCount(), 1u);
        EXPECT_EQ(declaration.getElement(0), VertexElement(0, 0, VET_FLOAT3, VES_POSITION, 0));

        ASSERT_TRUE(hasBuffer(line));
        const HardwareVertexBuffer& buffer = bufferOf(line);
        EXPECT_EQ(buffers().getBuffersCreated() - created, 1u);
        EXPECT_EQ(buffer.getVertexSize(), 12u);
        EXPECT_EQ(buffer.getNumVertices(), count);
        EXPECT_EQ(buffer.getUsage(), HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        EXPECT_FALSE(buffer.hasShadowBuffer());
        EXPECT_FALSE(buffer.isLocked());
        EXPECT_EQ(verticesOf(line), points);

        const AxisAlignedBox expected = boxAround(points, count);
        EXPECT_TRUE(line.getBoundingBox().isFinite());
        EXPECT_EQ(line.getBoundingBox().getMinimum(), expected.getMinimum());
        EXPECT_EQ(line.getBoundingBox().getMaximum(), expected.getMaximum());
        EXPECT_EQ(line.getBoundingBox().getAllCorners(), expected.getAllCorners());
    }
}

TEST_F(LineTest, UpdateLineRewritesTheSameBufferAndRecomputesTheBox)
{
    for (std::size_t count : {1u, 4u, 6u, 11u, 1000u}) {
        SCOPED_TRACE(std::to_string(count) + " points");
        Line3D line;
        build(line, scatter(count, 0));
        // Pointer, name and storage address are noted before the update, so that a replaced buffer
        // or moved storage can be told from a rewritten one.
        const HardwareVertexBuffer* buffer = &bufferOf(line);
        const String name = buffer->getName();
        const unsigned char* storage = buffer->data();
        const std::size_t created = buffers().getBuffersCreated();

        // Smaller points than before: the box must shrink, not merely grow.
        Points moved = scatter(count, 3.5f);
        // The first built point is (0, 50, -2), while every scaled y lies within 0.5 of zero. A
        // box that merged the new points into the old one would keep 50 as its highest y and fail.
        for (Vector3& p : moved)
            p = p * 0.01f;
        line.updateLine(moved.data());

        // This has to stop the test on failure: if the line had bound another buffer, the old
        // pointer used below might no longer be valid.
        ASSERT_EQ(bufferOf(line).getName(), name);
        EXPECT_EQ(buffer->data(), storage) << "the discarding lock reuses the storage";
        EXPECT_FALSE(buffer->isLocked());
        EXPECT_EQ(buffers().getBuffersCreated(), created);
        EXPECT_EQ(operationOf(line).vertexData->vertexCount, count);
        EXPECT_EQ(verticesOf(line), moved);
        const AxisAlignedBox expected = boxAround(moved, count);
        EXPECT_EQ(line.getBoundingBox().getMinimum(), expected.getMinimum());
        EXPECT_EQ(line.getBoundingBox().getMaximum(), expected.getMaximum());
        // The corners are compared besides the two extremes, so corners left over from the box
        // before the update would be noticed.
        EXPECT_EQ(line.getBoundingBox().getAllCorners(), expected.getAllCorners());
        // The stored points are the line's own business.
        EXPECT_EQ(line.getPoint(0), scatter(count, 0)[0]);
    }
}

TEST_F(LineTest, BoxKeepsOldValuesOnTiesAndNaNsDeterministically)
{
    // The copy works in blocks of four points, and the rows put extremes at different places in
    // them. Six points make one block and two left over, with (-5, 6, -7) among the latter. In the
    // NaN row the x values are 1, NaN, -1, 2 and 0, so x runs from -1 to 2.
    const struct {
        const char* what;
        Points points;
        Vector3 minimum;
        Vector3 maximum;
    } cases[] = {
        {"all equal", Points(9, Vector3(2, -3, 4)), Vector3(2, -3, 4), Vector3(2, -3, 4)},
        {"extremes in the last, partial block",
         {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {-5, 6, -7}},
         Vector3(-5, 0, -7),
         Vector3(1, 6, 1)},
        {"extremes in every lane",
         {{0, 0, 0}, {-1, 2, 0}, {0, -3, 4}, {5, 0, -6}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {9, 9, 9}},
         Vector3(-1, -3, -6),
         Vector3(9, 9, 9)},
        {"NaN after the first point is skipped",
         {{1, 2, 3}, {NaN, 0, 4}, {-1, NaN, 5}, {2, 2, NaN}, {0, 9, 0}},
         Vector3(-1, 0, 0),
         Vector3(2, 9, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Line3D line;
        build(line, c.points);
        EXPECT_EQ(line.getBoundingBox().getMinimum(), c.minimum);
        EXPECT_EQ(line.getBoundingBox().getMaximum(), c.maximum);
        // The same points are sent again through updateLine, because the build and the update must
        // arrive at the same box.
        line.updateLine(c.points.data());
        EXPECT_EQ(line.getBoundingBox().getMinimum(), c.minimum);
        EXPECT_EQ(line.getBoundingBox().getMaximum(), c.maximum);
    }

    // Float k of a block of four points holds the extremes, then a whole block of NaNs passes over it.
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE("extremes at float " + std::to_string(k) + " of a block");
        // Thirteen points make three whole blocks and one point left over. The lowest value goes
        // into the first block, the highest into the second, the NaNs fill the third, and the last
        // point stays zero.
        Points points(13, Vector3::ZERO);
        // k / 3 picks the point and k % 3 the component. For k = 7 that is y of point 2 here and y
        // of point 6 in the next block, so over the twelve rounds each float of a block holds an
        // extreme once.
        points[k / 3][k % 3] = -9;
        points[4 + k / 3][k % 3] = 9;
        for (std::size_t i = 8; i < 12; ++i)
            points[i] = Vector3(NaN, NaN, NaN);
        Vector3 minimum = Vector3::ZERO, maximum = Vector3::ZERO;
        minimum[k % 3] = -9;
        maximum[k % 3] = 9;
        Line3D line;
        build(line, points);
        EXPECT_EQ(line.getBoundingBox().getMinimum(), minimum);
        EXPECT_EQ(line.getBoundingBox().getMaximum(), maximum);
    }

    // A NaN in the first point stays in that component; the others are found as usual.
    for (std::size_t count : {1u, 3u, 4u, 9u}) {
        SCOPED_TRACE(std::to_string(count) + " points, NaN first");
        Points points = scatter(count, 1);
        // The box starts from the first point, and no later comparison with a NaN is true, so
        // nothing can replace it in y.
        points[0].y = NaN;
        Line3D line;
        build(line, points);
        const AxisAlignedBox& box = line.getBoundingBox();
        EXPECT_TRUE(std::isnan(box.getMinimum().y));
        EXPECT_TRUE(std::isnan(box.getMaximum().y));
        // Only x and z are compared with the plain walk, since a NaN in y would not equal
        // anything.
        const AxisAlignedBox expected = boxAround(points, count);
        EXPECT_EQ(box.getMinimum().x, expected.getMinimum().x);
        EXPECT_EQ(box.getMaximum().z, expected.getMaximum().z);
    }
}

TEST_F(LineTest, TheBufferIsBuiltOnceOnly)
{
    const std::size_t created = buffers().getBuffersCreated();

    // Built empty: nothing ever after.
    Line3D empty;
    // Building with no points counts as the one build a line gets, so the drawLines and drawLine
    // calls below store points but make no buffer.
    empty.drawLines();
    empty.addPoint(Vector3(1, 2, 3));
    empty.addPoint(Vector3(4, 5, 6));
    empty.drawLines();
    Vector3 a(0, 0, 0), b(1, 0, 0);
    empty.drawLine(a, b);
    // updateLine takes a bare pointer and goes by the vertex count of the build, not by the length
    // of this array. That count is 0 here, so nothing is read from it although two points are
    // stored.
    const Vector3 moved[] = {{7, 7, 7}, {8, 8, 8}};
    empty.updateLine(moved);
    EXPECT_FALSE(hasBuffer(empty));
    EXPECT_EQ(operationOf(empty).vertexData->vertexCount, 0u);
    EXPECT_EQ(empty.getNumPoints(), 2u);
    EXPECT_EQ(buffers().getBuffersCreated(), created);

    // Never built: updateLine has no buffer to write.
    Line3D unbuilt;
    unbuilt.addPoint(Vector3(1, 1, 1));
    unbuilt.updateLine(moved);
    EXPECT_FALSE(hasBuffer(unbuilt));
    EXPECT_EQ(buffers().getBuffersCreated(), created);

    // Points added after the build are stored but not drawn; updateLine writes the first N only.
    Line3D line;
    const Points three = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    build(line, three);
    line.addPoint(Vector3(100, 100, 100));
    line.drawLines();
    EXPECT_EQ(line.getNumPoints(), 4u);
    EXPECT_EQ(line.getPoint(3), Vector3(100, 100, 100));
    EXPECT_EQ(verticesOf(line), three);
    // The address of the first stored point stands for the whole stored list. The build had three
    // vertices, so the fourth point, (100, 100, 100), is not copied and the box maximum stays at
    // (1, 1, 0).
    line.updateLine(&line.getPoint(0));
    EXPECT_EQ(verticesOf(line), three);
    EXPECT_EQ(line.getBoundingBox().getMaximum(), Vector3(1, 1, 0));
    // Of the three lines in this test only the last made a buffer, and it made one in spite of two
    // drawLines calls.
    EXPECT_EQ(buffers().getBuffersCreated(), created + 1);
}

TEST_F(LineTest, StoredPointsReachTheBufferOnlyThroughUpdateLine)
{
    Line3D line;
    Vector3 start(0, 0, 0), end(2, 0, 0);
    // On a line not built yet, drawLine stores both ends and builds at once, with no drawLines
    // call needed. The two arguments are compared afterwards to show that they are left alone.
    line.drawLine(start, end);
    EXPECT_EQ(verticesOf(line), (Points{start, end}));
    EXPECT_EQ(start, Vector3(0, 0, 0));
    EXPECT_EQ(end, Vector3(2, 0, 0));

    // drawLine on a built line replaces the stored points only.
    Vector3 otherStart(-1, -1, -1), otherEnd(3, 4, 5);
    line.drawLine(otherStart, otherEnd);
    EXPECT_EQ(line.getNumPoints(), 2u);
    EXPECT_EQ(line.getPoint(0), otherStart);
    EXPECT_EQ(line.getPoint(1), otherEnd);
    EXPECT_EQ(verticesOf(line), (Points{start, end}));

    line.updatePoint(1, Vector3(6, 6, 6));
    EXPECT_EQ(line.getPoint(1), Vector3(6, 6, 6));
    EXPECT_EQ(verticesOf(line), (Points{start, end}));
    // The box belongs to the buffer and not to the stored points: its maximum is still (2, 0, 0)
    // although point 1 is now (6, 6, 6).
    EXPECT_EQ(line.getBoundingBox().getMaximum(), end);

    // Handing the line its own stored points is how edits made with drawLine or updatePoint become
    // visible; buffer and box then change together.
    line.updateLine(&line.getPoint(0));
    EXPECT_EQ(verticesOf(line), (Points{otherStart, Vector3(6, 6, 6)}));
    EXPECT_EQ(line.getBoundingBox().getMinimum(), otherStart);
    EXPECT_EQ(line.getBoundingBox().getMaximum(), Vector3(6, 6, 6));
}

// An index past the last stored point is refused with an engine exception naming the index and the
// count, and nothing changes: neither the stored points nor the built buffer.
TEST_F(LineTest, PointIndexesPastTheLastStoredPointAreRefused)
{
    // 65535 is the largest index an unsigned short can carry. The last row has a finished build
    // but no points, so the refusal must depend on the stored points and not on whether the line
    // was built.
    const struct {
        const char* what;
        std::size_t stored;
        bool built;
        unsigned short index;
    } cases[] = {
        {"no points", 0, false, 0},
        {"one past the last", 3, false, 3},
        {"far past the last", 3, false, 65535},
        {"one past the last, built", 5, true, 5},
        {"past the points of a line built empty", 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Points points = scatter(c.stored, 7);
        Line3D line;
        for (const Vector3& p : points)
            line.addPoint(p);
        if (c.built)
            line.drawLines();
        const std::string index = "point " + std::to_string(c.index);
        const std::string count = std::to_string(c.stored) + " points";

        EXPECT_TRUE(TarnTest::throwsTarn([&] { line.getPoint(c.index); }, Exception::ERR_INVALIDPARAMS,
                                         {"Line3D", index, count}));
        EXPECT_TRUE(TarnTest::throwsTarn([&] { line.updatePoint(c.index, Vector3(9, 9, 9)); },
                                         Exception::ERR_INVALIDPARAMS, {"Line3D", index, count}));
        // Checked after both refused calls, so a point changed or added by either the read or the
        // write would show.
        EXPECT_EQ(line.getNumPoints(), c.stored);
        for (std::size_t i = 0; i < c.stored; ++i)
            EXPECT_EQ(line.getPoint(static_cast<unsigned short>(i)), points[i]);
        // The line built empty has no buffer to read, so the buffer is compared only for the row
        // that has points and a build.
        if (c.built && c.stored > 0) {
            EXPECT_EQ(verticesOf(line), points);
        }
    }

    // Past the 16-bit count the stored count decides: every 16-bit index names a stored point.
    Line3D line;
    // 65537 is one more than 65536, so the 16-bit count wraps to 1. A range check made against
    // getNumPoints would refuse index 1 and everything above it, though all these points are
    // stored.
    const Points points = scatter(65537, 0);
    for (const Vector3& p : points)
        line.addPoint(p);
    EXPECT_EQ(line.getNumPoints(), 1u);
    for (unsigned short index : {1, 40000, 65535}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(line.getPoint(index), points[index]);
        line.updatePoint(index, Vector3(1, 2, 3));
        EXPECT_EQ(line.getPoint(index), Vector3(1, 2, 3));
    }
}

TEST_F(LineTest, UpdateLineWithoutPointsChangesNothing)
{
    const Points points = scatter(6, 3);
    Line3D line;
    build(line, points);
    // This is a copy and not a reference, so the comparison after the update is with the earlier
    // box and not with itself.
    const AxisAlignedBox box = line.getBoundingBox();
    line.updateLine(nullptr);
    EXPECT_EQ(verticesOf(line), points);
    EXPECT_EQ(line.getBoundingBox(), box);
    // The null pointer must not leave the buffer locked, as it would if the call gave up between
    // lock and unlock.
    EXPECT_FALSE(bufferOf(line).isLocked());

    Line3D unbuilt;
    unbuilt.addPoint(Vector3(1, 1, 1));
    unbuilt.updateLine(nullptr);
    EXPECT_FALSE(hasBuffer(unbuilt));
    EXPECT_EQ(unbuilt.getPoint(0), Vector3(1, 1, 1));
}

TEST_F(LineTest, PointCountIsSixteenBitsButTheBuildUsesThemAll)
{
    Line3D line;
    const Points points = scatter(65537, 0);
    build(line, points);
    EXPECT_EQ(line.getNumPoints(), 1u);
    EXPECT_EQ(operationOf(line).vertexData->vertexCount, 65537u);
    EXPECT_EQ(bufferOf(line).getNumVertices(), 65537u);
    // The last vertex shows that the copy ran to the end; a length cut to 16 bits would have
    // stopped after one point.
    EXPECT_EQ(verticesOf(line).back(), points.back());
}

TEST_F(LineTest, BoundingRadiusIsTheFartherOfTheTwoExtremeCorners)
{
    // The radius is the distance from the local origin to the box minimum or maximum, whichever is
    // larger. In the first row (-1, -2, -2) is 3 away and (1, 1, 1) about 1.73. In the last row
    // both are 2 away, while the corner (-2, 2, 0) would give about 2.83.
    const struct {
        Points points;
        Real radius;
    } cases[] = {
        {{{-1, -2, -2}, {1, 1, 1}}, 3},          // the minimum is farther
        {{{0, 0, 0}, {2, 0, 0}}, 2},             // the maximum is farther
        {{{3, 4, 0}}, 5},                        // one point: both corners are that point
        {{{-3, 0, 0}, {0, 0, 0}, {3, 0, 0}}, 3}, // equally far
        {{{-2, 0, 0}, {0, 2, 0}}, 2},            // the corner (-2, 2, 0) is farther but not considered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.radius));
        Line3D line;
        build(line, c.points);
        EXPECT_FLOAT_EQ(line.getBoundingRadius(), c.radius);
    }
}

TEST_F(LineTest, SquaredViewDepthIsMeasuredFromTheReferencePointOfTheLocalBox)
{
    // The reference point is the box minimum less half the box size. From (-2, 0, 0) to (2, 4, 2)
    // half the size is (2, 2, 1), which gives (-4, -2, -1), and its squared distance from the
    // origin is 16 + 4 + 1 = 21.
    const struct {
        Points points;
        Vector3 camera;
        Real depth;
    } cases[] = {
        {{{0, 0, 0}, {2, 0, 0}}, {4, 0, 0}, 25}, // reference (-1, 0, 0), not the centre
        {{{0, 0, 0}, {2, 0, 0}}, {-1, 0, 0}, 0},
        {{{1, 1, 1}}, {1, 1, 4}, 9},              // one point: the reference is the point
        {{{-2, 0, 0}, {2, 4, 2}}, {0, 0, 0}, 21}, // reference (-4, -2, -1)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.depth));
        Line3D line;
        build(line, c.points);
        camera->setPosition(c.camera);
        EXPECT_FLOAT_EQ(line.getSquaredViewDepth(camera), c.depth);
    }

    // Through the camera's derived position, and without the line's node.
    Line3D line;
    build(line, {{0, 0, 0}, {2, 0, 0}});
    SceneNode* cameraNode = scene->getRootSceneNode()->createChildSceneNode("cameraNode", Vector3(3, 0, 0));
    // The node at x = 3 and the camera's own x = 1 add up to 4, the camera place of the first row,
    // so the depth is 25 again. If the line's node at x = 100 counted, the reference would be at
    // 99 and the depth 9025.
    cameraNode->attachObject(camera);
    camera->setPosition(1, 0, 0);
    scene->getRootSceneNode()->createChildSceneNode("lineNode", Vector3(100, 0, 0))->attachObject(&line);
    EXPECT_FLOAT_EQ(line.getSquaredViewDepth(camera), 25);
}

TEST_F(LineTest, WorldPositionAndOrientationIgnoreTheNode)
{
    Line3D line;
    build(line, {{0, 0, 0}, {1, 0, 0}});
    // The node is both moved and turned, so neither a zero position nor an identity orientation
    // could have come from it.
    SceneNode* node = scene->getRootSceneNode()->createChildSceneNode("lineNode", Vector3(5, 6, 7),
                                                                      Quaternion(Radian(1), Vector3::UNIT_Y));
    node->attachObject(&line);
    const Renderable& renderable = line;
    EXPECT_EQ(renderable.getWorldPosition(), Vector3::ZERO);
    EXPECT_EQ(renderable.getWorldOrientation(), Quaternion::IDENTITY);
}

TEST_F(LineTest, AFrameDrawsTheAttachedLineAsALineStripWithItsMaterial)
{
    Line3D line;
    const Points points = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}};
    build(line, points);
    SceneNode* node = scene->getRootSceneNode()->createChildSceneNode("lineNode", Vector3(0, 0, -20));
    node->attachObject(&line);

    const Renderable* const self = &line;
    // Picks out the draws of this line by its Renderable address and returns copies, which stay
    // usable when the next frame is recorded. One draw is expected after each of the two frames,
    // so the record must hold the latest frame only.
    auto drawsOfLine = [&] {
        std::vector<RecordingRenderSystem::Draw> found;
        for (const RecordingRenderSystem::Draw& draw : recorder().getDraws())
            if (draw.renderable == self)
                found.push_back(draw);
        return found;
    };

    ASSERT_TRUE(root->renderOneFrame());
    auto draws = drawsOfLine();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].operation.operationType, RenderOperation::OT_LINE_STRIP);
    EXPECT_FALSE(draws[0].operation.useIndexes);
    EXPECT_EQ(draws[0].vertexCount, points.size());
    ASSERT_NE(draws[0].material, nullptr);
    EXPECT_EQ(draws[0].material->getName(), "BaseWhiteNoLighting");
    // The node does reach the draw through the world transform, even though the line reports a
    // zero world position and an identity orientation.
    EXPECT_EQ(draws[0].world, node->_getFullTransform());
    EXPECT_EQ(draws[0].operation.vertexData, operationOf(line).vertexData);

    // The next frame draws the rewritten vertices.
    Points moved = points;
    for (Vector3& p : moved)
        p.y += 10;
    line.updateLine(moved.data());
    ASSERT_TRUE(root->renderOneFrame());
    draws = drawsOfLine();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertexCount, points.size());
    // The moved positions are looked up in the buffer, as the draw is checked only for its vertex
    // count.
    EXPECT_EQ(verticesOf(line), moved);
}

// Without its material a line would never be drawn: the build names the material and makes nothing, and
// builds once the material is there. A line with no points needs none, as it never draws.
TEST_F(LineTest, TheBuildNamesAMissingMaterialAndMakesNothing)
{
    // The fixture has already made the material, so it is taken away before either line is
    // constructed.
    MaterialManager::getSingleton().remove("BaseWhiteNoLighting");
    Line3D empty;
    EXPECT_NO_THROW(empty.drawLines());

    Line3D line;
    const Points points = scatter(4, 3);
    for (const Vector3& p : points)
        line.addPoint(p);
    // The line is attached before its build fails, so the frame at the end draws this same line
    // with no further setup.
    SceneNode* node = scene->getRootSceneNode()->createChildSceneNode("lineNode", Vector3(0, 0, -20));
    node->attachObject(&line);
    const std::size_t created = buffers().getBuffersCreated();
    EXPECT_TRUE(TarnTest::throwsTarn([&] { line.drawLines(); }, Exception::ERR_ITEM_NOT_FOUND,
                                     {"'BaseWhiteNoLighting'", "'" + line.getName() + "'"}));
    // A failed build may leave nothing half made. A position element left in the declaration, for
    // example, could be joined by a second one when the build is tried again.
    EXPECT_EQ(buffers().getBuffersCreated(), created);
    EXPECT_FALSE(hasBuffer(line));
    EXPECT_EQ(operationOf(line).vertexData->vertexCount, 0u);
    EXPECT_EQ(operationOf(line).vertexData->vertexDeclaration->getElementCount(), 0u);
    EXPECT_EQ(line.getMaterial(), nullptr);

    // Made after the line, the material is taken by the next build.
    const MaterialPtr material = makeMaterial("BaseWhiteNoLighting");
    // This works only if the failed call did not mark the line as built; otherwise drawLines would
    // do nothing from then on.
    line.drawLines();
    EXPECT_EQ(line.getMaterial(), material);
    EXPECT_EQ(verticesOf(line), points);
    ASSERT_TRUE(root->renderOneFrame());
    ASSERT_EQ(recorder().getDraws().size(), 1u);
    EXPECT_EQ(recorder().getDraws()[0].renderable, static_cast<const Renderable*>(&line));
    EXPECT_EQ(recorder().getDraws()[0].material, material);
}

TEST_F(LineTest, ACopyHasVertexDataAndABufferOfItsOwn)
{
    const Points points = scatter(6, 2);
    // The source lives on the heap so that it can be destroyed before its copy further down.
    auto source = std::make_unique<Line3D>();
    build(*source, points);
    // Living buffers are counted here, not created ones, because this number also falls when a
    // line goes and so shows who owns what.
    const std::size_t alive = buffers().getBuffersAlive();

    Line3D copy(*source);
    EXPECT_EQ(buffers().getBuffersAlive(), alive + 1);
    EXPECT_NE(operationOf(copy).vertexData, operationOf(*source).vertexData);
    EXPECT_NE(&bufferOf(copy), &bufferOf(*source));
    EXPECT_EQ(verticesOf(copy), points);
    EXPECT_EQ(operationOf(copy).vertexData->vertexCount, 6u);
    EXPECT_EQ(operationOf(copy).operationType, RenderOperation::OT_LINE_STRIP);
    EXPECT_EQ(operationOf(copy).vertexData->vertexDeclaration->getElements(),
              operationOf(*source).vertexData->vertexDeclaration->getElements());
    EXPECT_EQ(copy.getBoundingBox(), source->getBoundingBox());
    EXPECT_EQ(copy.getMaterialName(), "BaseWhiteNoLighting");
    EXPECT_EQ(copy.getNumPoints(), 6u);
    EXPECT_EQ(copy.getPoint(5), points[5]);

    // Each update reaches its own buffer only.
    const Points moved = scatter(6, 9);
    copy.updateLine(moved.data());
    EXPECT_EQ(verticesOf(copy), moved);
    EXPECT_EQ(verticesOf(*source), points);
    // The box must be separate as well: updating the copy recomputes the copy's box and leaves the
    // source's as built.
    EXPECT_EQ(source->getBoundingBox(), boxAround(points, 6));

    // The copy is also drawn already: drawLines does not rebuild it.
    copy.drawLines();
    EXPECT_EQ(buffers().getBuffersAlive(), alive + 1);

    // Outliving its source.
    source.reset();
    // The copy had added one buffer and the source took its own away, which brings the count back
    // to where it began. The copy's vertices are read after that, which would fail if the storage
    // were shared.
    EXPECT_EQ(buffers().getBuffersAlive(), alive);
    EXPECT_EQ(verticesOf(copy), moved);
}

TEST_F(LineTest, ACopyOfAnUnbuiltLineBuildsOnItsOwn)
{
    Line3D source;
    source.addPoint(Vector3(1, 2, 3));
    // The copy takes over the stored point and the unbuilt state. From here the lists are
    // separate: the copy builds with two points, and the source later builds with its one.
    Line3D copy(source);
    copy.addPoint(Vector3(4, 5, 6));
    copy.drawLines();
    EXPECT_EQ(verticesOf(copy), (Points{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_FALSE(hasBuffer(source));
    EXPECT_EQ(source.getNumPoints(), 1u);
    source.drawLines();
    EXPECT_EQ(verticesOf(source), (Points{{1, 2, 3}}));
}

TEST_F(LineTest, AssignmentFreesTheTargetsOwnAndDuplicatesTheSource)
{
    Line3D source;
    const Points points = scatter(5, 4);
    build(source, points);
    // The target starts with nine points against the source's five, so anything left of its old
    // contents would show in the counts.
    Line3D target;
    build(target, scatter(9, 8));
    const std::size_t alive = buffers().getBuffersAlive();

    target = source;
    EXPECT_EQ(buffers().getBuffersAlive(), alive) << "the target's old buffer went, a duplicate came";
    EXPECT_NE(operationOf(target).vertexData, operationOf(source).vertexData);
    EXPECT_EQ(verticesOf(target), points);
    EXPECT_EQ(operationOf(target).vertexData->vertexCount, 5u);
    EXPECT_EQ(target.getBoundingBox(), source.getBoundingBox());
    EXPECT_EQ(target.getNumPoints(), 5u);

    const Points moved = scatter(5, 12);
    target.updateLine(moved.data());
    EXPECT_EQ(verticesOf(source), points);

    // Assigning an unbuilt line: no buffer stays behind, and the target can build again.
    Line3D fresh;
    // An unbuilt source brings no buffer, so the count drops by the one the target gave up. The
    // five stored points go too, which is why the next build holds (1, 1, 1) alone.
    target = fresh;
    EXPECT_FALSE(hasBuffer(target));
    EXPECT_EQ(buffers().getBuffersAlive(), alive - 1);
    target.addPoint(Vector3(1, 1, 1));
    target.drawLines();
    EXPECT_EQ(verticesOf(target), (Points{{1, 1, 1}}));
}

TEST_F(LineTest, SelfAssignmentKeepsTheLine)
{
    Line3D line;
    const Points points = scatter(7, 5);
    build(line, points);
    const VertexData* vertexData = operationOf(line).vertexData;
    const std::size_t alive = buffers().getBuffersAlive();

    // Through the alias both sides are the same object without the statement naming one variable
    // twice, which some compilers warn about. An assignment that freed the target's buffer first
    // would have nothing left to duplicate.
    Line3D& alias = line;
    line = alias;
    EXPECT_EQ(operationOf(line).vertexData, vertexData);
    EXPECT_EQ(buffers().getBuffersAlive(), alive);
    EXPECT_EQ(verticesOf(line), points);
    EXPECT_EQ(line.getNumPoints(), 7u);
}

TEST_F(LineTest, EngineFailuresLeaveLinesAsTheyWere)
{
    HardwareBufferManager& manager = buffers();
    const Points points = scatter(5, 6);

    // A build that fails can be tried again.
    Line3D line;
    for (const Vector3& p : points)
        line.addPoint(p);
    // The argument picks which coming create call fails: 1 is the next one, and 0 turns the
    // failure off. The failure strikes once, so calls after it go through again.
    failCreateCall(manager, 1);
    EXPECT_THROW(line.drawLines(), Exception);
    failCreateCall(manager, 0);
    EXPECT_FALSE(hasBuffer(line));
    EXPECT_EQ(operationOf(line).vertexData->vertexCount, 0u);
    EXPECT_EQ(operationOf(line).vertexData->vertexDeclaration->getElementCount(), 0u);
    line.drawLines();
    EXPECT_EQ(verticesOf(line), points);

    // A copy or an assignment whose duplicate buffer fails changes neither line.
    const std::size_t alive = manager.getBuffersAlive();
    failCreateCall(manager, 1);
    EXPECT_THROW(Line3D copy(line), Exception); // NOLINT(performance-unnecessary-copy-initialization)
    Line3D target;
    // The failed copy has used up the failure, so the target can build normally here, and it must
    // be armed again for the assignment.
    build(target, scatter(3, 7));
    failCreateCall(manager, 1);
    // The duplicate has to exist before the target lets go of its own buffer; in the other order
    // the target's three vertices would be lost when the creation fails.
    EXPECT_THROW(target = line, Exception);
    failCreateCall(manager, 0);
    // The count was taken with only the first line built, so the one extra buffer is the target's,
    // and neither failed duplicate left one behind.
    EXPECT_EQ(manager.getBuffersAlive(), alive + 1);
    EXPECT_EQ(verticesOf(target), scatter(3, 7));
    EXPECT_EQ(target.getNumPoints(), 3u);
    EXPECT_EQ(verticesOf(line), points);
}

// Without a Root there is no material manager to find the line's material in; the engine says so, and
// the vertex data made before that goes with the failed construction (LeakSanitizer watches this).
TEST(LineWithoutEngineTest, ConstructionFailsCleanly)
{
    // This test uses no fixture, so no engine should exist. It stops here if one is still around,
    // since the construction would then have a manager to use.
    ASSERT_EQ(MaterialManager::getSingletonPtr(), nullptr);
    try {
        Line3D line;
        FAIL() << "a line was made without a material manager";
    } catch (const Exception& e) {
        EXPECT_EQ(Exception::ERR_INVALID_STATE, e.getNumber());
        EXPECT_NE(String::npos, e.getDescription().find("MaterialManager"));
    }
}

TEST_F(LineTest, UpdateLineAllocatesNothing)
{
    Line3D line;
    const Points points = scatter(10000, 0);
    build(line, points);
    const Points moved = scatter(10000, 1);

    // The count is read right around the two updates. The point lists are made before it and the
    // vertices read back after it, because those vectors allocate memory themselves.
    const std::size_t before = TarnTest::allocationCount();
    line.updateLine(moved.data());
    // The second update puts the first points back, so the final comparison shows that the last
    // call took effect.
    line.updateLine(points.data());
    const std::size_t allocations = TarnTest::allocationCount() - before;

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(verticesOf(line), points);
}

} // namespace
