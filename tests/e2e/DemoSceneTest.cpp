// The demo's orbit, frame by frame as tarn-demo draws it: a settled snap to each of the six axis views with
// moving frames between them, a ghosting of everything but the pillars and the compass whose restore leaves
// the material manager as it was, and the compass whole inside every frame and in its corner through the
// resizes; through OpenGL, the same frames as on the software renderer.
#include "DemoScene.h"
#include "PictureFixture.h"
#include "RecordingRenderSystem.h"
#ifdef TARN_E2E_GL
#include "GLContext.h"
#endif

#include <TarnExtension/CameraNavigator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Tarn;
using TarnTest::RecordingRenderSystem;

constexpr int FRAMES = Demo::DemoScene::orbitFrames;

float orbitTime(int frame)
{
    return static_cast<float>(frame) / FRAMES;
}

// The axis view the camera shows exactly, if any.
std::optional<ViewAxis> viewShown(const Camera& camera)
{
    for (ViewAxis view : {ViewAxis::PositiveX, ViewAxis::NegativeX, ViewAxis::PositiveY, ViewAxis::NegativeY,
                          ViewAxis::PositiveZ, ViewAxis::NegativeZ})
        if (camera.getOrientation().equals(CameraNavigator::canonicalOrientation(view), 1e-4f))
            return view;
    return std::nullopt;
}

TEST(DemoSceneTest, SnapsSettleOnEachOfTheSixViewsWithMovingFramesBetween)
{
    Root root;
    Demo::DemoScene demo(root, 640, 480);
    // The views shown, one entry per run of frames that show the same one (or none).
    std::vector<std::optional<ViewAxis>> runs;
    for (int frame = 0; frame < FRAMES; ++frame) {
        demo.update(orbitTime(frame));
        root.renderOneFrame();
        const std::optional<ViewAxis> view = viewShown(demo.getCamera());
        if (runs.empty() || runs.back() != view)
            runs.push_back(view);
    }
    std::vector<ViewAxis> settled;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i])
            continue;
        settled.push_back(*runs[i]);
        // A snap is seen on its way: the frames next to a settled view show no view.
        EXPECT_TRUE(i > 0 && !runs[i - 1]) << "a view came in without a moving frame before it";
    }
    std::sort(settled.begin(), settled.end());
    EXPECT_EQ((std::vector<ViewAxis>{ViewAxis::PositiveX, ViewAxis::NegativeX, ViewAxis::PositiveY, ViewAxis::NegativeY,
                                     ViewAxis::PositiveZ, ViewAxis::NegativeZ}),
              settled);
}

TEST(DemoSceneTest, GhostingSparesThePillarsAndTheCompassAndItsRestoreLeavesNoCopy)
{
    auto owned = std::make_unique<RecordingRenderSystem>();
    const RecordingRenderSystem& recorder = *owned;
    Root root(std::move(owned));
    Demo::DemoScene demo(root, 640, 480);
    const Entity* twin = root.getSceneManager("demo")->getEntity("twin");
    MaterialManager& materials = MaterialManager::getSingleton();

    std::vector<String> beforeGhosting;
    bool ghosted = false;
    bool restored = false;
    float lowestAlpha = 1;
    for (int frame = 0; frame < FRAMES; ++frame) {
        const std::vector<String> names = materials.getResourceNames();
        demo.update(orbitTime(frame));
        root.renderOneFrame();
        // The twin box fades only when it is ghosted.
        const auto& draws = recorder.getDraws();
        const bool twinGhosted = std::any_of(draws.begin(), draws.end(), [&](const RecordingRenderSystem::Draw& d) {
            const auto* sub = dynamic_cast<const SubEntity*>(d.renderable);
            return sub && sub->getParent() == twin && d.material->getName() != "Demo/Crate";
        });
        if (!twinGhosted) {
            restored = restored || ghosted;
            continue;
        }
        EXPECT_FALSE(restored) << "ghosted again in frame " << frame;
        if (!ghosted)
            beforeGhosting = names;
        ghosted = true;
        for (const RecordingRenderSystem::Draw& d : draws) {
            const auto* sub = dynamic_cast<const SubEntity*>(d.renderable);
            if (!sub)
                continue;
            const String& entity = sub->getParent()->getName();
            const float alpha = d.material->getTechnique(d.techniqueIndex)->getPass(d.passIndex)->getDiffuse().a;
            if (entity == "fader" || entity == "twin")
                lowestAlpha = std::min(lowestAlpha, alpha);
            else if (entity.rfind("pillar", 0) == 0)
                EXPECT_EQ("Demo/Glass", d.material->getName()) << entity << " in frame " << frame;
            else if (entity == "pinned") // placed on the screen, not one of the scene manager's entities
                EXPECT_EQ("Demo/Pin", d.material->getName()) << " in frame " << frame;
            else
                EXPECT_EQ("Examples/Compass", d.material->getName()) << entity << " in frame " << frame;
        }
    }
    EXPECT_TRUE(ghosted);
    EXPECT_TRUE(restored);
    EXPECT_NEAR(1 - 0.85f, lowestAlpha, 1e-5f);
    EXPECT_EQ(beforeGhosting, materials.getResourceNames());
}

// The bounds of the compass's pixels in the frame just drawn: those that change when it is hidden. Draws
// the frame again without it; right is below 0 when nothing changed.
struct Bounds {
    int left, top, right, bottom; // inclusive
};

Bounds compassBounds(Root& root, Demo::DemoScene& demo)
{
    RenderTarget& target = demo.getTarget();
    AnchoredCompass& compass = demo.getCompass();
    const std::vector<unsigned char> shown = target.getColourBuffer();
    compass.set2DMode(false);
    root.renderOneFrame();
    compass.set2DMode(true);
    const std::vector<unsigned char>& hidden = target.getColourBuffer();
    const int width = static_cast<int>(target.getWidth()), height = static_cast<int>(target.getHeight());
    Bounds bounds{width, height, -1, -1};
    if (shown.size() != hidden.size())
        return bounds;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
            if (std::equal(&shown[at], &shown[at] + 4, &hidden[at]))
                continue;
            bounds.left = std::min(bounds.left, x);
            bounds.right = std::max(bounds.right, x);
            bounds.top = std::min(bounds.top, y);
            bounds.bottom = std::max(bounds.bottom, y);
        }
    return bounds;
}

// tarn-demo's first frame at a small and a large size: the compass whole, within its circle in its corner.
TEST(DemoSceneTest, TheFirstFrameShowsTheCompassWholeInItsCircleFromSmallToLarge)
{
    const struct {
        unsigned int width, height;
    } sizes[] = {{320, 240}, {1920, 1080}};
    const int margin = Demo::DemoScene::compassMargin;
    const auto radius = static_cast<int>(Demo::DemoScene::compassPixelSize);
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << 'x' << size.height);
        Root root(TarnTest::makeRenderSystem(TarnTest::Renderer::SOFTWARE));
        Demo::DemoScene demo(root, size.width, size.height);
        demo.update(0);
        root.renderOneFrame();
        const Bounds b = compassBounds(root, demo);
        ASSERT_GE(b.right, 0) << "no compass drawn";
        const int width = static_cast<int>(size.width), height = static_cast<int>(size.height);
        // Within its radius of the centre the anchor gives, a pixel of rounding aside: whole in the frame.
        const int cx = width - margin, cy = height - margin;
        EXPECT_GE(b.left, cx - radius - 1);
        EXPECT_GE(b.top, cy - radius - 1);
        EXPECT_LE(b.right, cx + radius);
        EXPECT_LE(b.bottom, cy + radius);
        EXPECT_GE(b.left, 3);
        EXPECT_GE(b.top, 3);
        EXPECT_LT(b.right, width - 3);
        EXPECT_LT(b.bottom, height - 3);
        // Not a speck: it fills much of its circle across.
        EXPECT_GT(b.right - b.left, radius / 2);
        EXPECT_GT(b.bottom - b.top, radius / 2);
    }
}

// The demo's pictures on each render system.
class DemoScenePictureTest : public ::testing::TestWithParam<TarnTest::Renderer> {
protected:
    void SetUp() override { TarnTest::requireRenderer(GetParam()); }
};

// The compass's pixels are those that change when it is hidden.
TEST_P(DemoScenePictureTest, CompassStaysWholeInsideEveryFrameAndInItsCorner)
{
    Root root(TarnTest::makeRenderSystem(GetParam()));
    Demo::DemoScene demo(root, 640, 480);
    const RenderTarget& target = demo.getTarget();
    // Kept from the first frame to the last.
    const ScreenAnchor anchor = demo.getCompass().getAnchor();
    EXPECT_EQ(ScreenCorner::BottomRight, anchor.corner);
    bool resized = false;
    for (int frame = 0; frame < FRAMES; ++frame) {
        demo.update(orbitTime(frame));
        root.renderOneFrame();
        const auto [left, top, right, bottom] = compassBounds(root, demo);

        const int width = static_cast<int>(target.getWidth()), height = static_cast<int>(target.getHeight());
        resized = resized || width != 640;
        SCOPED_TRACE(::testing::Message() << "frame " << frame << ", " << width << 'x' << height);
        ASSERT_GE(right, 0) << "no compass drawn";
        // Clear of every edge by a few pixels: nothing of it is cut off.
        EXPECT_GE(left, 3);
        EXPECT_GE(top, 3);
        EXPECT_LT(right, width - 3);
        EXPECT_LT(bottom, height - 3);
        // The arrows start at the anchored pixel, wherever the corner has gone.
        EXPECT_LE(left, anchor.pixelX(width));
        EXPECT_GE(right, anchor.pixelX(width));
        EXPECT_LE(top, anchor.pixelY(height));
        EXPECT_GE(bottom, anchor.pixelY(height));
    }
    EXPECT_TRUE(resized);
}

TARN_PICTURE_TEST_SUITE(DemoScenePictureTest);

#ifdef TARN_E2E_GL
// Every frame of the orbit, as tarn-demo --renderer gl draws it, against the software renderer's.
TEST(DemoSceneTest, ThroughOpenGLEveryFrameShowsWhatTheSoftwareRendererShows)
{
    TARN_REQUIRE_GL();
    struct Frame {
        unsigned int width, height;
        std::vector<unsigned char> colours;
    };
    const auto orbit = [](std::unique_ptr<RenderSystem> system) {
        Math::SeedRandom(12345);
        Root root(std::move(system));
        Demo::DemoScene demo(root, 200, 150);
        std::vector<Frame> frames;
        for (int frame = 0; frame < FRAMES; ++frame) {
            demo.update(orbitTime(frame));
            root.renderOneFrame();
            const RenderTarget& target = demo.getTarget();
            frames.push_back({target.getWidth(), target.getHeight(), target.getColourBuffer()});
        }
        return frames;
    };
    const std::vector<Frame> software = orbit(TarnTest::makeRenderSystem(TarnTest::Renderer::SOFTWARE));
    const std::vector<Frame> gl = orbit(TarnTest::makeRenderSystem(TarnTest::Renderer::GL));
    ASSERT_EQ(software.size(), gl.size());
    // The yellow line crosses the grid, whose shading changes by more than the parity allows from one pixel
    // to the next: where the two place a pixel of the line apart, no neighbour excuses it. Measured: at most
    // one such pixel in a frame, at 200 x 150, 320 x 240 and 640 x 480.
    TarnTest::PictureTolerance tolerance = TarnTest::PARITY;
    tolerance.strayPixels = 4;
    for (std::size_t frame = 0; frame < software.size(); ++frame) {
        SCOPED_TRACE(::testing::Message() << "frame " << frame);
        const Frame& expected = software[frame];
        ASSERT_EQ(gl[frame].width, expected.width);
        ASSERT_EQ(gl[frame].height, expected.height);
        EXPECT_TRUE(TarnTest::glMatchesSoftware(gl[frame].colours.data(), expected.colours.data(),
                                                static_cast<int>(expected.width), static_cast<int>(expected.height),
                                                tolerance,
                                                String(TARN_E2E_OUTPUT_DIR) + "/demo-frame-" + std::to_string(frame)));
    }
}
#endif

} // namespace
