// Cameras: own and derived placement, the view volume's corners, view and projection, culling, the viewport.
#include "ExpectNear.h"
#include "ExpectTarnException.h"
#include "SceneFixture.h"

#include <cmath>

namespace {

using namespace Tarn;
using TarnTest::expectNear;
using TarnTest::throwsTarn;

// A quarter turn about Y written out by hand, so that the expected corners do not depend on the
// quaternion code under test. It takes the viewing direction (0, 0, -1) to (-1, 0, 0).
Vector3 quarterTurnY(const Vector3& v)
{
    return {v.z, v.y, -v.x};
}

// A point through a 4 x 4 matrix with the perspective division.
Vector3 project(const Matrix4& m, const Vector3& p)
{
    const Real in[4] = {p.x, p.y, p.z, 1};
    Real out[4];
    m.transform4(in, out);
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// The scene, the viewport and a camera named "eye" come from the base fixture; tests that destroy
// the camera or look for it in a message use that name.
class CameraTest : public TarnTest::SceneFixture {};

TEST_F(CameraTest, CornersOfAKnownVolume)
{
    const Real fovDegrees = 60, aspect = 1.5f, nearDist = 2, farDist = 50;
    camera->setFOVy(Radian(fovDegrees * Math::PI / 180));
    camera->setAspectRatio(aspect);
    camera->setNearClipDistance(nearDist);
    camera->setFarClipDistance(farDist);

    struct Case {
        const char* name;
        bool turned;
        Vector3 position;
    };
    const Case cases[] = {{"at the origin", false, Vector3::ZERO}, {"moved and turned", true, Vector3(1, 2, 3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera->setPosition(c.position);
        camera->setOrientation(c.turned ? Quaternion(Radian(Math::HALF_PI), Vector3::UNIT_Y) : Quaternion::IDENTITY);
        // Near corners are 0 to 3 and far corners 4 to 7, each set running from top right over top
        // left and bottom left to bottom right.
        const Vector3* corners = camera->getWorldSpaceCorners();
        const Real distances[2] = {nearDist, farDist};
        for (int plane = 0; plane < 2; ++plane) {
            const Real d = distances[plane];
            // The field of view is the full vertical angle, so half of it gives the half height: 2
            // * tan 30° = 1.155 at the near plane, and 1.5 times that, 1.732, is the half width.
            const Real h = d * std::tan(fovDegrees / 2 * 3.14159265358979 / 180);
            const Real w = h * aspect;
            const Vector3 local[4] = {{w, h, -d}, {-w, h, -d}, {-w, -h, -d}, {w, -h, -d}};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(plane * 4 + i);
                const Vector3 world = (c.turned ? quarterTurnY(local[i]) : local[i]) + c.position;
                expectNear(corners[plane * 4 + i], world, 1e-3f);
            }
        }
    }
}

TEST_F(CameraTest, CornersAreKeptInTheCameraAndRewrittenOnEachCall)
{
    const Vector3* first = camera->getWorldSpaceCorners();
    // Copied by value, because the next call overwrites the array that the pointer leads to.
    const Vector3 before = first[0];
    camera->setPosition(0, 10, 0);
    const Vector3* second = camera->getWorldSpaceCorners();
    EXPECT_EQ(first, second);
    expectNear(second[0], before + Vector3(0, 10, 0), 1e-3f);
}

TEST_F(CameraTest, OwnPlacementIsRelativeToTheNodeAndDerivedPlacementIsInTheWorld)
{
    const Quaternion quarterY(Radian(Math::HALF_PI), Vector3::UNIT_Y);
    SceneNode* rig = scene->getRootSceneNode()->createChildSceneNode("rig", Vector3(10, 0, 0), quarterY);
    camera->setPosition(0, 0, 5);
    rig->attachObject(camera);

    expectNear(camera->getPosition(), Vector3(0, 0, 5), 1e-3f);
    // The node's quarter turn takes (0, 0, 5) to (5, 0, 0), and its position adds 10.
    expectNear(camera->getDerivedPosition(), Vector3(15, 0, 0), 1e-3f);
    expectNear(camera->getDirection(), Vector3(0, 0, -1), 1e-3f);
    expectNear(camera->getDerivedDirection(), Vector3(-1, 0, 0), 1e-3f);
    // The camera has no turn of its own here, so its orientation in the world is simply the
    // node's.
    EXPECT_TRUE(camera->getDerivedOrientation().equals(rig->_getDerivedOrientation(), 1e-6f));

    rig->translate(Vector3(0, 4, 0));
    expectNear(camera->getDerivedPosition(), Vector3(15, 4, 0), 1e-3f);
    expectNear(camera->getPosition(), Vector3(0, 0, 5), 1e-3f);
    // The corners follow the derived placement: the near plane's centre lies one near distance ahead.
    const Vector3* c = camera->getWorldSpaceCorners();
    // Corners 0 and 2 are diagonal, so their midpoint is the centre of the near plane. The camera
    // looks along -X, hence the subtraction from 15.
    expectNear((c[0] + c[2]) * 0.5f, Vector3(15 - camera->getNearClipDistance(), 4, 0), 1e-3f);

    rig->detachObject(camera);
    // Without a node the camera's own placement is its place in the world.
    expectNear(camera->getDerivedPosition(), Vector3(0, 0, 5), 1e-3f);
}

TEST_F(CameraTest, ViewAndProjectionMapTheVolumeOntoTheUnitCube)
{
    camera->setFOVy(Radian(Math::PI / 3));
    camera->setNearClipDistance(2);
    camera->setFarClipDistance(40);
    SceneNode* rig = scene->getRootSceneNode()->createChildSceneNode("rig", Vector3(3, -1, 7));
    rig->attachObject(camera);
    camera->setOrientation(Quaternion(Radian(0.7f), Vector3(1, 2, 0.5f).normalisedCopy()));

    const Matrix4 view = camera->getViewMatrix();
    expectNear(view.transformAffine(camera->getDerivedPosition()), Vector3::ZERO, 1e-3f);
    const Vector3 ahead = camera->getDerivedPosition() + camera->getDerivedDirection() * 5;
    // In view space the camera sits at the origin and looks down -Z, so a point 5 ahead has z =
    // -5.
    expectNear(view.transformAffine(ahead), Vector3(0, 0, -5), 1e-3f);

    // The view has to apply first, so it stands on the right of the product.
    const Matrix4 clip = camera->getProjectionMatrix() * view;
    const Vector3* corners = camera->getWorldSpaceCorners();
    const Vector3 unit[4] = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // The near corners land at depth -1 and the far ones at +1, with x and y at the edges of
        // the square in the same corner order.
        expectNear(project(clip, corners[i]), unit[i % 4] + Vector3(0, 0, i < 4 ? -1.0f : 1.0f), 1e-3f);
    }
}

TEST_F(CameraTest, IsVisibleTestsSpheresAgainstAllSixPlanes)
{
    // A quarter turn of view each way and a square aspect: the side planes run at 45 degrees.
    camera->setFOVy(Radian(Math::HALF_PI));
    camera->setAspectRatio(1);
    camera->setNearClipDistance(1);
    camera->setFarClipDistance(100);
    const Real s = std::sqrt(2.0f);
    struct Case {
        const char* name;
        Vector3 centre;
        Real radius;
        bool visible;
    };
    // At depth 10 a side plane passes through 10, so a centre at 12 is 2 beyond it along the axis,
    // but only 2 / √2 = 1.414 at a right angle. Radii of 1.404 and 1.424 fall on either side of
    // that. Along the view axis the gaps are plain differences: from z = 0.5 to the near plane at
    // -1 is 1.5, within a radius of 2.
    const Case cases[] = {
        {"straight ahead", {0, 0, -10}, 1, true},
        {"behind", {0, 0, 10}, 1, false},
        {"behind but reaching the near plane", {0, 0, 0.5f}, 2, true},
        {"before the near plane", {0, 0, -0.5f}, 0.25f, false},
        {"beyond the far plane", {0, 0, -102}, 1, false},
        {"reaching back over the far plane", {0, 0, -102}, 3, true},
        {"left, outside", {-12, 0, -10}, 2 / s - 0.01f, false},
        {"left, touching", {-12, 0, -10}, 2 / s + 0.01f, true},
        {"right, outside", {12, 0, -10}, 2 / s - 0.01f, false},
        {"right, touching", {12, 0, -10}, 2 / s + 0.01f, true},
        {"above, outside", {0, 12, -10}, 2 / s - 0.01f, false},
        {"above, touching", {0, 12, -10}, 2 / s + 0.01f, true},
        {"below, outside", {0, -12, -10}, 2 / s - 0.01f, false},
        {"below, touching", {0, -12, -10}, 2 / s + 0.01f, true},
        {"around the camera", {0, 0, 0}, 5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera->isVisible(c.centre, c.radius), c.visible) << c.name;

    // Turned round and moved, the camera sees what lies behind its old place.
    camera->setPosition(0, 0, 20);
    camera->setOrientation(Quaternion(Radian(Math::PI), Vector3::UNIT_Y));
    // From z = 20 and looking along +Z, the point at 30 is 10 ahead and the one at 10 is 10
    // behind.
    EXPECT_TRUE(camera->isVisible(Vector3(0, 0, 30), 1));
    EXPECT_FALSE(camera->isVisible(Vector3(0, 0, 10), 1));
}

TEST_F(CameraTest, LookAtPointsTheCameraAndKeepsWorldYUp)
{
    struct Case {
        const char* name;
        Vector3 target;
        bool underTurnedNode;
    };
    // The last target lies exactly below the camera at (1, 1, 1), so the direction is parallel to
    // world Y and gives no sideways axis by itself; the camera must still end up with a valid one.
    const Case cases[] = {
        {"ahead and up", {10, 5, -10}, false},
        {"behind", {-3, 0, 8}, false},
        {"from a turned node", {10, 5, -10}, true},
        {"straight down", {1, -20, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A scene of its own for each case, so that names can be reused and no turn is left over
        // from the case before.
        SceneManager local("local");
        Camera* cam = local.createCamera("cam");
        cam->setPosition(1, 1, 1);
        if (c.underTurnedNode) {
            SceneNode* node = local.createSceneNode("node");
            node->setOrientation(Quaternion(Radian(1.1f), Vector3(0.3f, 1, 0.2f).normalisedCopy()));
            node->setPosition(2, 0, 0);
            node->attachObject(cam);
        }
        cam->lookAt(c.target);
        // The target is in world space, so the direction is taken from the derived position, which
        // differs from (1, 1, 1) under the turned node.
        const Vector3 expected = (c.target - cam->getDerivedPosition()).normalisedCopy();
        expectNear(cam->getDerivedDirection(), expected, 1e-3f);
        const Quaternion q = cam->getDerivedOrientation();
        EXPECT_NEAR((q * Vector3::UNIT_X).y, 0, 1e-4f) << "the right axis stays level";
        // Looking straight down, the up axis is level and its y is 0, so rounding may take it just
        // below zero.
        EXPECT_GE((q * Vector3::UNIT_Y).y, -1e-4f) << "up stays up";
        EXPECT_NEAR((q * Vector3::UNIT_X).length(), 1, 1e-4f);
    }
}

TEST_F(CameraTest, LookingAtItsOwnPlaceNamesTheCamera)
{
    camera->setPosition(4, 5, 6);
    const Quaternion before = camera->getOrientation();
    // The target equals the position, which leaves a zero vector without a direction. Both calls
    // refuse it and, as the last check shows, keep the old orientation.
    EXPECT_TRUE(throwsTarn([&] { camera->lookAt(Vector3(4, 5, 6)); }, Exception::ERR_INVALIDPARAMS, {"eye"}));
    EXPECT_TRUE(throwsTarn([&] { camera->setDirection(Vector3::ZERO); }, Exception::ERR_INVALIDPARAMS, {"eye"}));
    EXPECT_EQ(camera->getOrientation(), before);
}

TEST_F(CameraTest, CameraAndViewportKnowEachOther)
{
    EXPECT_EQ(camera->getViewport(), viewport);
    EXPECT_EQ(viewport->getCamera(), camera);
    EXPECT_EQ(viewport->getActualWidth(), 800);
    EXPECT_EQ(viewport->getActualHeight(), 600);

    // The camera pointer dangles from here on. The viewport must have dropped its own, as a frame
    // is rendered right after.
    scene->destroyCamera("eye");
    EXPECT_EQ(viewport->getCamera(), nullptr);
    EXPECT_NO_THROW(root->renderOneFrame());
}

TEST_F(CameraTest, DyingCameraLeavesAViewportThatShowsAnotherCamera)
{
    {
        // A copy remembers the viewport, but the viewport goes on showing the original.
        const Camera copy(*camera);
        EXPECT_EQ(copy.getViewport(), viewport);
    }
    EXPECT_EQ(viewport->getCamera(), camera);

    Camera* other = scene->createCamera("other");
    viewport->setCamera(other);
    EXPECT_EQ(other->getViewport(), viewport);
    // The viewport has moved on to the other camera, so destroying the first must not empty it.
    scene->destroyCamera("eye");
    EXPECT_EQ(viewport->getCamera(), other);
}

TEST_F(CameraTest, TypeAndBounds)
{
    EXPECT_EQ(camera->getMovableType(), "Camera");
    // A camera has no extent of its own: a null box and a radius of 0.
    EXPECT_TRUE(camera->getBoundingBox().isNull());
    EXPECT_EQ(camera->getBoundingRadius(), 0);
    EXPECT_FALSE(camera->isVisible()); // a camera hung nowhere
}

} // namespace
