#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/AnchoredScreenCoordObject.h>

#include <ExpectNear.h>
#include <SceneFixture.h>

#include <cmath>
#include <memory>

using namespace Tarn;
using TarnTest::expectNear;
using TarnTest::RecordingRenderSystem;

namespace {

struct Size {
    unsigned int width, height;
};

// Built at 800 x 600, then resized twice, much larger and much smaller, each with another shape.
const Size sizes[] = {{800, 600}, {1920, 1080}, {320, 240}};

const struct Corner {
    ScreenCorner corner;
    const char* name;
    bool right, bottom;
} corners[] = {{ScreenCorner::TopLeft, "top left", false, false},
               {ScreenCorner::TopRight, "top right", true, false},
               {ScreenCorner::BottomLeft, "bottom left", false, true},
               {ScreenCorner::BottomRight, "bottom right", true, true}};

// The pixel at that offset from the corner of a viewport of that size, counted the way users count it.
std::pair<int, int> pixelFrom(const Corner& c, int dx, int dy, const Size& size)
{
    return {c.right ? static_cast<int>(size.width) - dx : dx, c.bottom ? static_cast<int>(size.height) - dy : dy};
}

class AnchorTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        makeMaterial("Examples/Compass");
        makeMaterial("Marker");
        camera->setPosition(40, 30, 200);
        camera->lookAt(Vector3(0, 10, 0));
    }

    // What a host does when its window changes size: the target and the camera's shape follow.
    void resize(const Size& size)
    {
        target->resize(size.width, size.height);
        camera->setAspectRatio(static_cast<Real>(size.width) / static_cast<Real>(size.height));
    }

    // The world point on the ray through the pixel's corner (x, y), that many near-plane distances
    // beyond the near plane: worked out from the field of view.
    Vector3 worldUnder(int x, int y, Real beyond) const
    {
        const Viewport& vp = *viewport;
        const double t = std::tan(camera->getFOVy().valueRadians() / 2) * camera->getNearClipDistance();
        const double sx = (2.0 * x / vp.getActualWidth() - 1) * t * camera->getAspectRatio();
        const double sy = (1 - 2.0 * y / vp.getActualHeight()) * t;
        const Vector3 inCamera(static_cast<Real>(sx), static_cast<Real>(sy), -camera->getNearClipDistance());
        return camera->getPosition() + camera->getOrientation() * inCamera * (1 + beyond);
    }

    // Where the renderable was drawn in the last frame, or nowhere.
    const RecordingRenderSystem::Draw* drawOf(const Renderable* renderable) const
    {
        for (const RecordingRenderSystem::Draw& draw : recorder().getDraws())
            if (draw.renderable == renderable)
                return &draw;
        return nullptr;
    }
};

TEST_F(AnchorTest, AnAnchorCountsItsOffsetInwardFromItsCorner)
{
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.name);
        const ScreenAnchor anchor{c.corner, 25, 40};
        for (const Size& size : sizes) {
            const auto [x, y] = pixelFrom(c, 25, 40, size);
            EXPECT_EQ(anchor.pixelX(static_cast<int>(size.width)), x);
            EXPECT_EQ(anchor.pixelY(static_cast<int>(size.height)), y);
        }
    }
}

// From the first frame after building, and in the first frame after each resize, the compass is drawn at
// its offset from its corner: the frame's draws carry the place, not only the node after the frame.
TEST_F(AnchorTest, AnchoredCompassKeepsToItsCornerFromTheFirstFrameOfEachSize)
{
    const Real depth = 600;
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.name);
        resize(sizes[0]);
        AnchoredCompass compass(ScreenAnchor{c.corner, 90, 70});
        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.setScreenDepth(depth);
        compass.create(String("compass ") + c.name);
        const Renderable* arrow = scene->getEntity(compass.getName() + "xcompassNameAxis")->getSubEntity(0);
        for (const Size& size : sizes) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
            resize(size);
            root->renderOneFrame();
            const auto [x, y] = pixelFrom(c, 90, 70, size);
            // At that depth in front of the camera, under the pixel.
            const Vector3 expected = worldUnder(x, y, depth / camera->getNearClipDistance() - 1);
            const RecordingRenderSystem::Draw* draw = drawOf(arrow);
            ASSERT_NE(draw, nullptr);
            expectNear(draw->world.getTrans(), expected, 1e-2f);
        }
    }
}

TEST_F(AnchorTest, ANewAnchorTakesEffectAtTheNextFrame)
{
    AnchoredCompass compass;
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setScreenDepth(500);
    compass.create("compass");
    root->renderOneFrame();
    const SceneNode& node = *compass.getSceneNode();
    // The default anchor is the top-left corner itself.
    const Vector3 topLeft = node.getPosition();
    const Real t = std::tan(camera->getFOVy().valueRadians() / 2);
    expectNear(topLeft, Vector3(-camera->getAspectRatio() * t * 500, t * 500, -500), 1e-3f);

    compass.setAnchor(ScreenAnchor{ScreenCorner::BottomRight, 0, 0});
    EXPECT_EQ(compass.getAnchor().corner, ScreenCorner::BottomRight);
    EXPECT_EQ(node.getPosition(), topLeft);
    root->renderOneFrame();
    expectNear(node.getPosition(), Vector3(-topLeft.x, -topLeft.y, -500), 1e-3f);

    // A pixel of its own lasts only until the anchor is read again.
    compass.setScreenPosition(400, 300);
    root->renderOneFrame();
    expectNear(node.getPosition(), Vector3(-topLeft.x, -topLeft.y, -500), 1e-3f);
}

TEST_F(AnchorTest, AnchoredScreenObjectKeepsToItsCornerInTheFrameOfEachSize)
{
    makeMesh("marker", 1, {"Marker"});
    MeshPtr mesh = MeshManager::getSingleton().getByName("marker");
    const Real beyond = 20;
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.name);
        resize(sizes[0]);
        SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
        auto marker = std::make_unique<AnchoredScreenCoordObject>(String("marker ") + c.name, mesh, scene,
                                                                  ScreenAnchor{c.corner, 30, 50});
        node->attachObject(marker.get());
        marker->setScreenDepth(beyond);
        EXPECT_EQ(marker->getAnchor().offsetY, 50);
        for (const Size& size : sizes) {
            SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
            resize(size);
            root->renderOneFrame();
            const auto [x, y] = pixelFrom(c, 30, 50, size);
            const RecordingRenderSystem::Draw* draw = drawOf(marker->getSubEntity(0));
            ASSERT_NE(draw, nullptr);
            expectNear(draw->world.getTrans(), worldUnder(x, y, beyond), 1e-2f);
        }
    }
}

// The camera destroyed after a frame: the frames after it leave the compass where it was and the screen
// object where it was, and another camera with a viewport of its own takes over both.
TEST_F(AnchorTest, AnchoredObjectsOutliveTheirCamera)
{
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomRight, 90, 70});
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setScreenDepth(600);
    compass.create("compass");
    makeMesh("marker", 1, {"Marker"});
    MeshPtr mesh = MeshManager::getSingleton().getByName("marker");
    AnchoredScreenCoordObject marker("marker", mesh, scene, ScreenAnchor{ScreenCorner::TopRight, 30, 50});
    SceneNode* markerNode = scene->getRootSceneNode()->createChildSceneNode();
    markerNode->attachObject(&marker);
    root->renderOneFrame();
    const Vector3 compassPlace = compass.getSceneNode()->getPosition();
    const Vector3 markerPlace = markerNode->getPosition();

    scene->destroyCamera("eye");
    target->resize(sizes[1].width, sizes[1].height);
    root->renderOneFrame();
    EXPECT_EQ(compass.getCamera(), nullptr);
    EXPECT_TRUE(compass.frameStarted(FrameEvent()));
    EXPECT_EQ(compass.getSceneNode()->getPosition(), compassPlace);
    EXPECT_EQ(markerNode->getPosition(), markerPlace);

    camera = scene->createCamera("other");
    camera->setPosition(40, 30, 200);
    camera->lookAt(Vector3(0, 10, 0));
    viewport->setCamera(camera);
    compass.setCamera(camera);
    resize(sizes[2]);
    root->renderOneFrame();
    const auto [cx, cy] = pixelFrom(corners[3], 90, 70, sizes[2]);
    const Vector3 inFront = worldUnder(cx, cy, 600 / camera->getNearClipDistance() - 1) - camera->getPosition();
    expectNear(compass.getSceneNode()->getPosition(), camera->getOrientation().Inverse() * inFront, 1e-2f);
    const auto [mx, my] = pixelFrom(corners[1], 30, 50, sizes[2]);
    expectNear(markerNode->getPosition(), worldUnder(mx, my, 100), 1e-2f);
}

} // namespace
