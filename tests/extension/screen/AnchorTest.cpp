#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/AnchoredScreenCoordObject.h>

#include "AllocationCounter.h"

#include <ExpectNear.h>
#include <ExpectTarnException.h>
#include <SceneFixture.h>

#include <Tarn/Billboard.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Tarn;
using TarnTest::expectNear;
using TarnTest::RecordingRenderSystem;
using TarnTest::throwsTarn;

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

    // Where a point of the compass node's own space is drawn, in pixels of the viewport (x right, y down):
    // the node hangs in the camera's frame.
    std::pair<double, double> pixelOf(const SceneNode& node, const Vector3& local) const
    {
        return pixelOfView(node.getPosition() + node.getOrientation() * (local * node.getScale()));
    }

    std::pair<double, double> pixelOfView(const Vector3& v) const
    {
        const double t = std::tan(camera->getFOVy().valueRadians() / 2);
        const double sx = v.x / -v.z / (t * camera->getAspectRatio());
        const double sy = v.y / -v.z / t;
        return {(sx + 1) * viewport->getActualWidth() / 2, (1 - sy) * viewport->getActualHeight() / 2};
    }

    // The compass's letter sets, in the order built.
    static std::vector<BillboardSet*> lettersOf(const SceneNode& node)
    {
        std::vector<BillboardSet*> sets;
        for (std::size_t i = 0; i < node.numAttachedObjects(); ++i)
            if (auto* set = dynamic_cast<BillboardSet*>(node.getAttachedObject(i)))
                sets.push_back(set);
        return sets;
    }

    // How far the compass reaches at node scale 1, read before its first frame: its arrows' bounding
    // spheres and its letters' quads at their built size over the built scale.
    static Real builtReach(const SceneNode& node)
    {
        Real reach = 0;
        for (std::size_t i = 0; i < node.numAttachedObjects(); ++i) {
            const MovableObject* object = node.getAttachedObject(i);
            if (const auto* set = dynamic_cast<const BillboardSet*>(object)) {
                const Real half = std::hypot(set->getDefaultWidth(), set->getDefaultHeight()) / 2 / node.getScale().x;
                for (const Billboard& b : set->getBillboards())
                    reach = std::max(reach, b.position.length() + half);
            } else {
                reach = std::max(reach, object->getBoundingRadius());
            }
        }
        return reach;
    }

    // The farthest, in pixels, that a sphere about the node's origin reaches from the origin's pixel,
    // over a dense even spread of points on it.
    double sphereReach(const SceneNode& node, Real radius) const
    {
        const auto [cx, cy] = pixelOf(node, Vector3::ZERO);
        const int n = 6000;
        double farthest = 0;
        for (int i = 0; i < n; ++i) {
            const double z = 1 - (2.0 * i + 1) / n;
            const double r = std::sqrt(1 - z * z);
            const double a = i * 2.399963229728653;
            const Vector3 onSphere(static_cast<Real>(r * std::cos(a)), static_cast<Real>(r * std::sin(a)),
                                   static_cast<Real>(z));
            const auto [x, y] = pixelOfView(node.getPosition() + onSphere * (radius * node.getScale().x));
            farthest = std::max(farthest, std::hypot(x - cx, y - cy));
        }
        return farthest;
    }

    // The farthest, in pixels, that an arrow's tip or a corner of a letter's quad lies from the centre pixel.
    double drawnReach(const SceneNode& node) const
    {
        const auto [cx, cy] = pixelOf(node, Vector3::ZERO);
        double farthest = 0;
        for (const Vector3& tip : {Vector3(500, 0, 0), Vector3(0, 500, 0), Vector3(0, 0, 500)}) {
            const auto [x, y] = pixelOf(node, tip);
            farthest = std::max(farthest, std::hypot(x - cx, y - cy));
        }
        for (const BillboardSet* set : lettersOf(node))
            for (const Billboard& b : set->getBillboards()) {
                const Vector3 centre = node.getPosition() + node.getOrientation() * (b.position * node.getScale());
                for (const Real dx : {-0.5f, 0.5f})
                    for (const Real dy : {-0.5f, 0.5f}) {
                        const auto [x, y] =
                            pixelOfView(centre + Vector3(dx * set->getDefaultWidth(), dy * set->getDefaultHeight(), 0));
                        farthest = std::max(farthest, std::hypot(x - cx, y - cy));
                    }
            }
        return farthest;
    }

    void build(Compass& compass, const String& name)
    {
        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.setScreenDepth(600);
        compass.create(name);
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

TEST_F(AnchorTest, APixelSizeOrRatioOutOfRangeIsRefusedAndTheOldOneKept)
{
    AnchoredCompass compass;
    compass.setPixelSize(40);
    compass.setDevicePixelRatio(2);
    const Real inf = std::numeric_limits<Real>::infinity();
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    for (const Real bad : {-1.0f, -inf, inf, nan}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(throwsTarn([&] { compass.setPixelSize(bad); }, Exception::ERR_INVALIDPARAMS, {"pixel size"}));
        EXPECT_EQ(compass.getPixelSize(), 40);
    }
    for (const Real bad : {0.0f, -1.0f, inf, nan}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(throwsTarn([&] { compass.setDevicePixelRatio(bad); }, Exception::ERR_INVALIDPARAMS,
                               {"device pixel ratio"}));
        EXPECT_EQ(compass.getDevicePixelRatio(), 2);
    }
    compass.setPixelSize(0);
    EXPECT_EQ(compass.getPixelSize(), 0);
}

// The offsets count in logical pixels, sized or not: the compass's centre is drawn that many times the
// ratio from its corner.
TEST_F(AnchorTest, TheDevicePixelRatioMultipliesTheOffsets)
{
    const struct {
        Real ratio, pixelSize;
    } cases[] = {{1, 0}, {2, 0}, {1.5f, 0}, {1, 40}, {2, 40}, {1.5f, 30}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << ", pixel size " << c.pixelSize);
        AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomRight, 100, 80});
        compass.setDevicePixelRatio(c.ratio);
        compass.setPixelSize(c.pixelSize);
        build(compass, "ratio " + std::to_string(n++));
        const SceneNode& node = *compass.getSceneNode();
        const Vector3 builtScale = node.getScale();
        root->renderOneFrame();
        const auto [x, y] = pixelOf(node, Vector3::ZERO);
        EXPECT_NEAR(x, 800 - 100 * c.ratio, 1e-2);
        EXPECT_NEAR(y, 600 - 80 * c.ratio, 1e-2);
        // Unsized, the ratio moves the compass only.
        if (c.pixelSize == 0) {
            EXPECT_EQ(node.getScale(), builtScale);
        }
    }
}

// Whatever the viewport and the field of view, a sized compass reaches exactly its radius from its centre
// pixel (the sphere holding all it draws touches it), shrunk to fit a viewport too small and moved inward
// to stay whole; in every orientation its arrows' tips and its letters stay within that radius.
TEST_F(AnchorTest, ASizedCompassKeepsItsRadiusInsideTheViewport)
{
    const struct {
        unsigned int width, height;
        Real fovDegrees;
        ScreenCorner corner;
        int offsetX, offsetY;
        Real ratio;
        double rho, centreX, centreY;
    } cases[] = {
        {800, 600, 45, ScreenCorner::BottomRight, 100, 80, 1, 40, 700, 520},
        {1920, 1080, 60, ScreenCorner::TopLeft, 100, 100, 1.5f, 60, 150, 150},
        {320, 240, 90, ScreenCorner::TopRight, 60, 50, 1, 40, 260, 50},
        {1920, 1080, 30, ScreenCorner::TopLeft, 960, 540, 1, 40, 960, 540},
        // Too near the corner: moved inward.
        {800, 600, 30, ScreenCorner::BottomLeft, 20, 20, 1, 40, 40, 560},
        // Too small for it: shrunk and moved inward.
        {90, 60, 45, ScreenCorner::BottomRight, 10, 10, 1, 30, 60, 30},
        {400, 100, 45, ScreenCorner::TopLeft, 10, 10, 1, 40, 40, 40},
        {400, 100, 60, ScreenCorner::BottomRight, 30, 20, 2, 50, 340, 50},
    };
    const Quaternion turns[] = {Quaternion::IDENTITY, Quaternion(Radian(2.1f), Vector3(1, 2, 3).normalisedCopy()),
                                Quaternion(Radian(-0.7f), Vector3(-3, 1, 1).normalisedCopy())};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", field of view " << c.fovDegrees
                                        << ", offsets " << c.offsetX << ", " << c.offsetY);
        resize(Size{c.width, c.height});
        camera->setFOVy(Radian(c.fovDegrees * Math::PI / 180));
        AnchoredCompass compass(ScreenAnchor{c.corner, c.offsetX, c.offsetY});
        compass.setDevicePixelRatio(c.ratio);
        compass.setPixelSize(40);
        build(compass, "sized " + std::to_string(n++));
        const SceneNode& node = *compass.getSceneNode();
        const Real reach = builtReach(node);
        for (const Quaternion& turn : turns) {
            camera->setOrientation(turn);
            root->renderOneFrame();
            const auto [x, y] = pixelOf(node, Vector3::ZERO);
            EXPECT_NEAR(x, c.centreX, 1e-2);
            EXPECT_NEAR(y, c.centreY, 1e-2);
            EXPECT_NEAR(-node.getPosition().z, 600, 1e-3);
            const double sphere = sphereReach(node, reach);
            EXPECT_LE(sphere, c.rho + 1e-2);
            EXPECT_GE(sphere, c.rho - 0.1);
            EXPECT_LE(drawnReach(node), c.rho + 1e-2);
        }
    }
}

// In each of the six views along an axis, the arrow along the line of sight is seen end on: its tip is
// drawn on the compass's centre pixel, in a corner as in the middle.
TEST_F(AnchorTest, ASizedCompassIsSeenHeadOn)
{
    const Real quarter = Math::PI / 2;
    const struct {
        const char* name;
        Quaternion orientation;
        Vector3 tip;
    } views[] = {
        {"from +z", Quaternion::IDENTITY, Vector3(0, 0, 500)},
        {"from -z", Quaternion(Radian(2 * quarter), Vector3::UNIT_Y), Vector3(0, 0, 500)},
        {"from +x", Quaternion(Radian(quarter), Vector3::UNIT_Y), Vector3(500, 0, 0)},
        {"from -x", Quaternion(Radian(-quarter), Vector3::UNIT_Y), Vector3(500, 0, 0)},
        {"from +y", Quaternion(Radian(-quarter), Vector3::UNIT_X), Vector3(0, 500, 0)},
        {"from -y", Quaternion(Radian(quarter), Vector3::UNIT_X), Vector3(0, 500, 0)},
    };
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::TopRight, 60, 60});
    compass.setPixelSize(50);
    build(compass, "head-on");
    const SceneNode& node = *compass.getSceneNode();
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        camera->setOrientation(view.orientation);
        root->renderOneFrame();
        const auto [cx, cy] = pixelOf(node, Vector3::ZERO);
        const auto [x, y] = pixelOf(node, view.tip);
        EXPECT_NEAR(x, cx, 1e-2);
        EXPECT_NEAR(y, cy, 1e-2);
        EXPECT_NEAR(cx, 740, 1e-2);
        EXPECT_NEAR(cy, 60, 1e-2);
    }
}

// Unsized, an anchored compass is a Compass at the anchored pixel: placed, turned, scaled and lettered
// alike, also after a pixel size has been given and taken back.
TEST_F(AnchorTest, WithoutAPixelSizeNothingChanges)
{
    AnchoredCompass anchored(ScreenAnchor{ScreenCorner::BottomRight, 90, 70});
    build(anchored, "anchored");
    Compass plain;
    build(plain, "plain");
    const SceneNode& a = *anchored.getSceneNode();
    const SceneNode& b = *plain.getSceneNode();
    const auto same = [&] {
        EXPECT_EQ(a.getPosition(), b.getPosition());
        EXPECT_EQ(a.getOrientation(), b.getOrientation());
        EXPECT_EQ(a.getScale(), b.getScale());
        const std::vector<BillboardSet*> la = lettersOf(a), lb = lettersOf(b);
        ASSERT_EQ(la.size(), 3u);
        ASSERT_EQ(lb.size(), 3u);
        for (std::size_t i = 0; i < la.size(); ++i) {
            EXPECT_EQ(la[i]->getDefaultWidth(), lb[i]->getDefaultWidth());
            EXPECT_EQ(la[i]->getDefaultHeight(), lb[i]->getDefaultHeight());
        }
    };
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        resize(size);
        camera->lookAt(Vector3(static_cast<Real>(size.width) / 10, 0, 0));
        plain.setScreenPosition(static_cast<int>(size.width) - 90, static_cast<int>(size.height) - 70);
        root->renderOneFrame();
        same();
    }
    anchored.setPixelSize(30);
    root->renderOneFrame();
    EXPECT_NE(a.getScale(), b.getScale());
    anchored.setPixelSize(0);
    root->renderOneFrame();
    same();
}

// The letters follow the scale from their built size each frame: back at a size, after many frames at
// others, the compass is the same as in its first frame at that size.
TEST_F(AnchorTest, ASizedCompassKeepsItsLettersInProportionWithoutDrift)
{
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomLeft, 70, 50});
    compass.setPixelSize(40);
    build(compass, "steady");
    const SceneNode& node = *compass.getSceneNode();
    const BillboardSet& letter = *lettersOf(node).front();
    const Real builtProportion = letter.getDefaultWidth() / node.getScale().x;
    resize(sizes[0]);
    root->renderOneFrame();
    const Real scale = node.getScale().x;
    const Real width = letter.getDefaultWidth();
    EXPECT_NEAR(width / scale, builtProportion, builtProportion * 1e-6f);
    for (int i = 0; i < 300; ++i)
        for (const Size& size : sizes) {
            resize(size);
            camera->setFOVy(Radian(0.5f + 0.002f * static_cast<Real>(i)));
            root->renderOneFrame();
        }
    camera->setFOVy(Radian(Math::PI / 4));
    resize(sizes[0]);
    root->renderOneFrame();
    EXPECT_EQ(node.getScale().x, scale);
    EXPECT_EQ(letter.getDefaultWidth(), width);
}

TEST_F(AnchorTest, ASizedCompassOutlivesALetterDestroyedUnderIt)
{
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomRight, 80, 80});
    compass.setPixelSize(40);
    build(compass, "lettered");
    root->renderOneFrame();
    // The sizes the next frames give the letter left standing show that they still size it; touching the
    // destroyed one shows under AddressSanitizer.
    const BillboardSet& kept = *lettersOf(*compass.getSceneNode()).back();
    scene->destroyBillboardSet("XCompassSignlettered");
    const Real before = kept.getDefaultWidth();
    camera->setFOVy(Radian(0.6f));
    root->renderOneFrame();
    EXPECT_NE(kept.getDefaultWidth(), before);
    compass.setPixelSize(0);
    EXPECT_FALSE(scene->hasBillboardSet("XCompassSignlettered"));
}

TEST_F(AnchorTest, ASizedCompassAllocatesNothingAfterItsFirstFrame)
{
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomRight, 80, 80});
    compass.setPixelSize(40);
    build(compass, "sized");
    const FrameEvent event;
    compass.frameStarted(event);
    const Real firstScale = compass.getSceneNode()->getScale().x;
    const std::size_t before = TarnTest::allocationCount();
    for (int i = 0; i < 100; ++i) {
        camera->setFOVy(Radian(0.5f + 0.01f * static_cast<Real>(i)));
        compass.frameStarted(event);
    }
    EXPECT_EQ(TarnTest::allocationCount() - before, 0u);
    // The frames did their work.
    EXPECT_NE(compass.getSceneNode()->getScale().x, firstScale);
}

} // namespace
