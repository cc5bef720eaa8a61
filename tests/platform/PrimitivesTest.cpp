/*
 * Checks the arrows that createAxisEntity builds from a shaft and a head, and their removal by
 * destroyCompassAxes. The geometry tests read vertices and indexes back from the mesh and measure
 * them against the arrow's own axis, so they do not depend on vertex order. The others check that
 * a refused call leaves neither entity nor mesh behind. That takes two lookups, because the mesh
 * is registered separately under the entity's name with "Mesh" added.
 */
#include <primitives/Primitives.h>

#include "MeshReading.h"

#include <SceneFixture.h>

#include <algorithm>
#include <cmath>

using namespace Tarn;

namespace {

class PrimitivesTest : public TarnTest::SceneFixture {
protected:
    Entity* makeAxis(const String& name, Vector3 start = Vector3::ZERO, Vector3 direction = Vector3::UNIT_X,
                     float length = 500)
    {
        // These are named variables because createAxisEntity takes the measures by reference and
        // can write a corrected head length back.
        float shaft = 25, head = 75, headLength = 200;
        return createAxisEntity(name, scene, start, length, direction, ColourValue::Red, ColourValue::Blue, shaft, head,
                                headLength, 1);
    }
};

// Where a vertex lies in the arrow's own terms.
struct AlongAndAcross {
    float along, across;
};

// The axis must have unit length, or both results are wrong. With start (10, -20, 30) and axis +y,
// the point (35, 80, 30) gives d = (25, 100, 0), so along is 100 and across is 25.
AlongAndAcross place(const Vector3& p, const Vector3& start, const Vector3& axis)
{
    const Vector3 d = p - start;
    const float along = d.dotProduct(axis);
    return {along, (d - axis * along).length()};
}

TEST_F(PrimitivesTest, BuildsAnArrowAlongTheDirection)
{
    // The third direction has length 3, which must not stretch the arrow. The fourth case has no
    // head length and equal radii, runs diagonally and starts off the origin.
    const struct {
        Vector3 start, direction;
        float length, shaft, head, headLength;
        int detail;
    } cases[] = {
        {Vector3::ZERO, Vector3::UNIT_X, 500, 25, 75, 200, 1},
        {Vector3(10, -20, 30), Vector3::UNIT_Y, 500, 25, 75, 200, 1},
        {Vector3::ZERO, Vector3(0, 0, -3), 100, 5, 10, 30, 2},
        {Vector3(1, 1, 1), Vector3(1, 1, 0), 50, 2, 2, 0, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Arrows from earlier rounds stay in the scene, so each needs a name of its own.
        const String name = "arrow" + std::to_string(n++);
        SCOPED_TRACE(name);
        float shaft = c.shaft, head = c.head, headLength = c.headLength;
        Entity* arrow = createAxisEntity(name, scene, c.start, c.length, c.direction, ColourValue::Red,
                                         ColourValue::Green, shaft, head, headLength, c.detail);
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(scene->getEntity(name), arrow);
        EXPECT_EQ(arrow->getParentSceneNode(), nullptr);
        EXPECT_EQ(MeshManager::getSingleton().getByName(name + "Mesh"), arrow->getMesh());
        // A head that fits is not altered; only one longer than the arrow is cut.
        EXPECT_EQ(headLength, c.headLength);
        ASSERT_EQ(arrow->getMesh()->getNumSubMeshes(), 1);
        const SubMesh& sub = *arrow->getMesh()->getSubMesh(0);
        EXPECT_EQ(sub.operationType, RenderOperation::OT_TRIANGLE_LIST);
        EXPECT_TRUE(sub.getMaterialName().empty());

        const Vector3 axis = c.direction.normalisedCopy();
        const VertexData& data = *sub.vertexData;
        ASSERT_GT(data.vertexCount, 0u);
        // The maxima start at 0 and the minimum at a value far beyond these arrows, so the first
        // vertex replaces it.
        float farthest = 0, widest = 0, longest = 0, shortest = 1e9f;
        bool tip = false;
        AxisAlignedBox box;
        for (std::size_t i = 0; i < data.vertexCount; ++i) {
            const Vector3 p = TarnTest::readVector(data, VES_POSITION, i);
            const AlongAndAcross at = place(p, c.start, axis);
            const ColourValue colour = TarnTest::readColour(data, i);
            // The shaft in the shaft's colour up to where the head begins, the head in its own.
            const bool inHead = colour == ColourValue::Green;
            EXPECT_TRUE(inHead || colour == ColourValue::Red) << i;
            // The colour decides which radius applies. The small allowance here and below absorbs
            // float rounding.
            EXPECT_LE(at.across, (inHead ? c.head : c.shaft) + 1e-3f) << i;
            if (!inHead) {
                // In the first case the shaft must end by 500 - 200 = 300.
                EXPECT_LE(at.along, c.length - c.headLength + 1e-3f) << i;
            }
            EXPECT_NEAR(TarnTest::readVector(data, VES_NORMAL, i).length(), 1, 1e-5f) << i;
            // One vertex has to lie on the axis at full length; without this a blunt end would
            // pass the other checks.
            tip = tip || (std::fabs(at.along - c.length) < 1e-3f && at.across < 1e-3f);
            widest = std::max(widest, at.across);
            longest = std::max(longest, at.along);
            shortest = std::min(shortest, at.along);
            // Measured from the mesh's origin, not from the arrow's start, because the bounding
            // sphere is centred there. The two differ when start is not zero.
            farthest = std::max(farthest, p.length());
            box.merge(p);
        }
        EXPECT_TRUE(tip);
        EXPECT_NEAR(widest, std::max(c.shaft, c.head), 1e-3f);
        EXPECT_NEAR(longest, c.length, 1e-3f);
        EXPECT_NEAR(shortest, 0, 1e-3f);
        // An exact comparison works because the box is merged from the very positions stored in
        // the mesh.
        EXPECT_EQ(arrow->getMesh()->getBounds(), box);
        EXPECT_FLOAT_EQ(arrow->getMesh()->getBoundingSphereRadius(), farthest);
    }
}

TEST_F(PrimitivesTest, TrianglesFaceTheWayOfTheirNormals)
{
    Entity* arrow = makeAxis("arrow", Vector3(5, 5, 5), Vector3(0, 1, 1));
    const SubMesh& sub = *arrow->getMesh()->getSubMesh(0);
    const std::vector<std::uint32_t> indexes = TarnTest::readIndexes(*sub.indexData);
    ASSERT_FALSE(indexes.empty());
    ASSERT_EQ(indexes.size() % 3, 0u);
    std::size_t faces = 0;
    for (std::size_t t = 0; t < indexes.size(); t += 3) {
        Vector3 p[3], normals;
        for (int k = 0; k < 3; ++k) {
            // Checked first, since the index is used to read the vertex buffer on the next lines.
            ASSERT_LT(indexes[t + k], sub.vertexData->vertexCount);
            p[k] = TarnTest::readVector(*sub.vertexData, VES_POSITION, indexes[t + k]);
            normals += TarnTest::readVector(*sub.vertexData, VES_NORMAL, indexes[t + k]);
        }
        // For corners in counter-clockwise order this points at the viewer: (0,0,0), (1,0,0),
        // (0,1,0) give (0,0,1). A triangle wound the other way points against its vertex normals
        // and makes the product below negative.
        const Vector3 face = (p[1] - p[0]).crossProduct(p[2] - p[0]);
        // A triangle without area has no direction to compare; its cross product is close to zero.
        if (face.length() < 1e-3f)
            continue; // the cone's point
        ++faces;
        EXPECT_GT(face.dotProduct(normals), 0) << "triangle " << t / 3;
    }
    // Keeps the test from passing because nearly every triangle was skipped: at least 40 must have
    // been compared.
    EXPECT_GE(faces, 8u * 5);
}

TEST_F(PrimitivesTest, DetailMultipliesTheSides)
{
    float shaft = 1, head = 2, headLength = 3;
    const std::size_t coarse = createAxisEntity("coarse", scene, Vector3::ZERO, 10, Vector3::UNIT_Z, ColourValue::Red,
                                                ColourValue::Red, shaft, head, headLength, 1)
                                   ->getMesh()
                                   ->getSubMesh(0)
                                   ->indexData->indexCount;
    const std::size_t fine = createAxisEntity("fine", scene, Vector3::ZERO, 10, Vector3::UNIT_Z, ColourValue::Red,
                                              ColourValue::Red, shaft, head, headLength, 3)
                                 ->getMesh()
                                 ->getSubMesh(0)
                                 ->indexData->indexCount;
    // Exact equality means the whole arrow scales with detail. A part with a fixed number of
    // triangles would make the finer count less than three times the coarse one.
    EXPECT_EQ(fine, 3 * coarse);
}

TEST_F(PrimitivesTest, CutsAHeadLongerThanTheArrow)
{
    float shaft = 1, head = 2, headLength = 30;
    Entity* arrow = createAxisEntity("stub", scene, Vector3::ZERO, 10, Vector3::UNIT_X, ColourValue::Red,
                                     ColourValue::Green, shaft, head, headLength, 1);
    // The head length is cut from 30 to the arrow's 10 and handed back through the reference,
    // while both radii stay as given.
    EXPECT_EQ(headLength, 10.0f);
    EXPECT_EQ(shaft, 1.0f);
    EXPECT_EQ(head, 2.0f);
    EXPECT_NEAR(arrow->getMesh()->getBounds().getMaximum().x, 10, 1e-4f);
    // The cut head must not reach back behind the start.
    EXPECT_NEAR(arrow->getMesh()->getBounds().getMinimum().x, 0, 1e-4f);
}

TEST_F(PrimitivesTest, RefusesBadArgumentsAndLeavesNothingBehind)
{
    // Each row spoils one argument of an otherwise valid call, so an exception can be put down to
    // that argument.
    const struct {
        const char* what;
        bool sceneManager;
        Vector3 direction;
        float length, shaft, head, headLength;
        int detail;
    } cases[] = {
        {"no scene manager", false, Vector3::UNIT_X, 500, 25, 75, 200, 1},
        {"zero direction", true, Vector3::ZERO, 500, 25, 75, 200, 1},
        {"zero length", true, Vector3::UNIT_X, 0, 25, 75, 200, 1},
        {"negative length", true, Vector3::UNIT_X, -5, 25, 75, 200, 1},
        {"NaN length", true, Vector3::UNIT_X, std::nanf(""), 25, 75, 200, 1},
        {"negative shaft", true, Vector3::UNIT_X, 500, -1, 75, 200, 1},
        {"negative head", true, Vector3::UNIT_X, 500, 25, -1, 200, 1},
        {"negative head length", true, Vector3::UNIT_X, 500, 25, 75, -1, 1},
        {"NaN shaft", true, Vector3::UNIT_X, 500, std::nanf(""), 75, 200, 1},
        {"no detail", true, Vector3::UNIT_X, 500, 25, 75, 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float shaft = c.shaft, head = c.head, headLength = c.headLength;
        try {
            createAxisEntity("bad", c.sceneManager ? scene : nullptr, Vector3::ZERO, c.length, c.direction,
                             ColourValue::Red, ColourValue::Red, shaft, head, headLength, c.detail);
            // Reached when nothing was thrown. It records a failure without leaving the test, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.getNumber(), Exception::ERR_INVALIDPARAMS);
            // The message has to name the entity, in quotes, so that a caller can tell which arrow
            // was refused.
            EXPECT_NE(e.getDescription().find("'bad'"), String::npos) << e.getDescription();
        }
        // The same name serves each case, so something left by one would also disturb the next.
        EXPECT_FALSE(scene->hasEntity("bad"));
        EXPECT_FALSE(MeshManager::getSingleton().resourceExists("badMesh"));
    }
}

TEST_F(PrimitivesTest, ATakenNameLeavesNothingBehind)
{
    makeAxis("first");
    EXPECT_THROW(makeAxis("first"), Exception); // the mesh name is taken
    // The failed second call neither added a mesh nor removed the first one's.
    EXPECT_EQ(MeshManager::getSingleton().getResourceCount(), 1u);

    makeMesh("plainMesh", 1);
    // This entity uses another mesh, so "takenMesh" is free and the entity's name is the sole
    // clash. A mesh made before the clash is found has to be removed again.
    scene->createEntity("taken", "plainMesh");
    EXPECT_THROW(makeAxis("taken"), Exception); // the entity name is taken
    EXPECT_FALSE(MeshManager::getSingleton().resourceExists("takenMesh"));
    // The entity that held the name first keeps its own mesh.
    EXPECT_EQ(scene->getEntity("taken")->getMesh()->getName(), "plainMesh");
}

TEST_F(PrimitivesTest, CleanUpRemovesOnlyThatCompasssAxes)
{
    const char* suffixes[] = {"xcompassNameAxis", "ycompassNameAxis", "zcompassNameAxis"};
    for (const char* compass : {"north", "south"})
        for (const char* suffix : suffixes)
            makeAxis(String(compass) + suffix);
    // Starts with "north" but has none of the three suffixes, so removal by prefix alone would
    // wrongly take it.
    makeAxis("northOther");
    SceneNode* holder = scene->getRootSceneNode()->createChildSceneNode("holder");
    // One axis hangs on a node when it is destroyed; it must be detached, or the node would keep a
    // pointer to a dead entity.
    holder->attachObject(scene->getEntity("northxcompassNameAxis"));

    destroyCompassAxes(scene, "north");
    for (const char* suffix : suffixes) {
        SCOPED_TRACE(suffix);
        EXPECT_FALSE(scene->hasEntity(String("north") + suffix));
        EXPECT_FALSE(MeshManager::getSingleton().resourceExists(String("north") + suffix + "Mesh"));
        EXPECT_TRUE(scene->hasEntity(String("south") + suffix));
        EXPECT_TRUE(MeshManager::getSingleton().resourceExists(String("south") + suffix + "Mesh"));
    }
    EXPECT_TRUE(scene->hasEntity("northOther"));
    EXPECT_EQ(holder->numAttachedObjects(), 0);

    // Axes that do not exist are passed over without an exception, so clean-up can be repeated.
    destroyCompassAxes(scene, "north"); // nothing left to remove
    destroyCompassAxes(scene, "never built");
    EXPECT_THROW(destroyCompassAxes(nullptr, "south"), Exception);
    // The refused call with no scene has removed nothing.
    EXPECT_TRUE(scene->hasEntity("southxcompassNameAxis"));
}

} // namespace
