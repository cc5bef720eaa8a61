#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/CompassPicker.h>

#include <AllocationCounter.h>
#include <ExpectTarnException.h>
#include <SceneFixture.h>

#include <Tarn/Billboard.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

using namespace Tarn;

namespace {

const Real quarter = Math::PI / 2;

// The camera's turn for each view, as the navigator would set it: from +X looks along -X, and so on.
const struct View {
    const char* name;
    Quaternion orientation;
    // The axis seen end on, pointing at the eye (+) or away (-); none for the oblique view.
    std::optional<ViewAxis> facing;
} views[] = {
    {"from +z", Quaternion::IDENTITY, ViewAxis::PositiveZ},
    {"from -z", Quaternion(Radian(2 * quarter), Vector3::UNIT_Y), ViewAxis::NegativeZ},
    {"from +x", Quaternion(Radian(quarter), Vector3::UNIT_Y), ViewAxis::PositiveX},
    {"from -x", Quaternion(Radian(-quarter), Vector3::UNIT_Y), ViewAxis::NegativeX},
    {"from +y", Quaternion(Radian(-quarter), Vector3::UNIT_X), ViewAxis::PositiveY},
    {"from -y", Quaternion(Radian(quarter), Vector3::UNIT_X), ViewAxis::NegativeY},
    {"oblique", Quaternion(Radian(0.7f), Vector3(1, 2, 0.5f).normalisedCopy()), std::nullopt},
};

const struct Part {
    const char* name;
    ViewAxis view;
    // A point of it, in the compass's own space: halfway up a shaft, halfway along a handle, a letter's centre.
    Vector3 point;
} parts[] = {
    {"X arrow", ViewAxis::PositiveX, Vector3(250, 0, 0)},    {"Y arrow", ViewAxis::PositiveY, Vector3(0, 250, 0)},
    {"Z arrow", ViewAxis::PositiveZ, Vector3(0, 0, 250)},    {"-X handle", ViewAxis::NegativeX, Vector3(-400, 0, 0)},
    {"-Y handle", ViewAxis::NegativeY, Vector3(0, -400, 0)}, {"-Z handle", ViewAxis::NegativeZ, Vector3(0, 0, -400)},
    {"X letter", ViewAxis::PositiveX, Vector3(800, 0, 0)},   {"Y letter", ViewAxis::PositiveY, Vector3(0, 800, 0)},
    {"Z letter", ViewAxis::PositiveZ, Vector3(0, 0, 850)},
};

// The axis a view is along, as a vector of the compass's own space.
Vector3 axisOf(ViewAxis view)
{
    const Vector3 axes[] = {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z};
    return axes[static_cast<int>(view) / 2];
}

// An anchored compass in the middle of the 800 x 600 viewport, unsized: an arrow is 125 long at a depth
// of 1500, 60 pixels; its handles hang from 36 to 60 pixels out on the other side.
class CompassViewPickTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        makeMaterial("Examples/Compass");
        camera->setPosition(0, 0, 0);
        camera->setFarClipDistance(5000);
        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.setScreenDepth(1500);
        compass.create("north");
    }

    void look(const Quaternion& orientation)
    {
        camera->setOrientation(orientation);
        root->renderOneFrame();
    }

    // The pixel that shows the point of the compass's own space.
    std::pair<int, int> pixelOf(const Vector3& local) const
    {
        const SceneNode& node = *compass.getSceneNode();
        const Vector3 v = node.getPosition() + node.getOrientation() * (local * node.getScale());
        const Real t = std::tan(camera->getFOVy().valueRadians() / 2);
        const Real sx = v.x / -v.z / (t * camera->getAspectRatio()), sy = v.y / -v.z / t;
        return {static_cast<int>(std::floor((sx + 1) * 400)), static_cast<int>(std::floor((1 - sy) * 300))};
    }

    AnchoredCompass compass{ScreenAnchor{ScreenCorner::TopLeft, 400, 300}};
};

// In each view every arrow, handle and letter standing across the line of sight is picked as its own view,
// and the one seen end on is picked beside the centre: the arrow's head from its side, the handle from the
// other, over the arrow behind it. The sign-less pick tells the same axis.
TEST_F(CompassViewPickTest, PicksEachArrowLetterAndHandleAsItsView)
{
    const CompassPicker picker(compass);
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        look(view.orientation);
        for (const Part& part : parts) {
            if (view.facing && axisOf(*view.facing) == axisOf(part.view))
                continue;
            SCOPED_TRACE(part.name);
            const auto [x, y] = pixelOf(part.point);
            EXPECT_EQ(picker.pickView(x, y), part.view) << x << ", " << y;
            EXPECT_EQ(picker.pickView(x, y, 6), part.view) << x << ", " << y;
            EXPECT_EQ(static_cast<int>(picker.pick(x, y)), static_cast<int>(part.view) / 2 + 1);
        }
        if (view.facing) {
            // Beside the centre, on the disc of whichever of arrow and handle is nearer the eye, under the
            // letter there, which is hidden for it.
            const char* letters[] = {"XCompassSignnorth", "YCompassSignnorth", "ZCompassSignnorth"};
            BillboardSet& letter = *scene->getBillboardSet(letters[static_cast<int>(*view.facing) / 2]);
            letter.setVisible(false);
            EXPECT_EQ(picker.pickView(404, 296), view.facing);
            EXPECT_EQ(picker.pickView(404, 296, 6), view.facing);
            letter.setVisible(true);
        }
    }
}

// Five pixels beside an arrow or a handle, seen from +z: picked within a tolerance of 6, not within 4 (the
// edge is between 4 and 5 pixels away) nor without one.
TEST_F(CompassViewPickTest, ATolerancePicksWhatIsDrawnNearby)
{
    look(Quaternion::IDENTITY);
    const CompassPicker picker(compass);
    const struct {
        const char* name;
        Vector3 point;
        int dx, dy;
        ViewAxis view;
    } cases[] = {
        {"above the X shaft", Vector3(250, 0, 0), 0, -1, ViewAxis::PositiveX},
        {"right of the Y shaft", Vector3(0, 250, 0), 1, 0, ViewAxis::PositiveY},
        {"left of the Y shaft", Vector3(0, 250, 0), -1, 0, ViewAxis::PositiveY},
        {"below the -X handle", Vector3(-400, 0, 0), 0, 1, ViewAxis::NegativeX},
        {"right of the -Y handle", Vector3(0, -400, 0), 1, 0, ViewAxis::NegativeY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [x, y] = pixelOf(c.point);
        ASSERT_EQ(picker.pickView(x, y), c.view);
        // The last pixel drawn on the way out, then five more.
        while (picker.pickView(x + c.dx, y + c.dy) == c.view) {
            x += c.dx;
            y += c.dy;
        }
        x += 5 * c.dx;
        y += 5 * c.dy;
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_EQ(picker.pickView(x, y), std::nullopt);
        EXPECT_EQ(picker.pickView(x, y, 4), std::nullopt);
        EXPECT_EQ(picker.pickView(x, y, 6), c.view);
        EXPECT_EQ(picker.pick(x, y), CompassAxis::None);
    }
}

// Within the tolerance of several parts, the nearest wins, whichever hangs first on the node. Seen from +z,
// the Z letter's quad reaches 20 pixels round the centre.
TEST_F(CompassViewPickTest, TheNearestWithinTheToleranceWins)
{
    look(Quaternion::IDENTITY);
    const CompassPicker picker(compass);
    const auto [cx, cy] = pixelOf(Vector3::ZERO);
    const struct {
        int dx, dy;
        ViewAxis view;
    } cases[] = {
        // 7 pixels right of the Y shaft, 15 from the Z letter's quad.
        {10, -35, ViewAxis::PositiveY},
        // 7 pixels above the X shaft, 15 from the Z letter's quad.
        {35, -10, ViewAxis::PositiveX},
        // 7 pixels from the Z letter's quad, 19 from the X and Y shafts.
        {25, -25, ViewAxis::PositiveZ},
        // 5 pixels above the -X handle, 16 from the Z letter's quad, 33 from the Y shaft.
        {-36, -12, ViewAxis::NegativeX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picker.pickView(cx + c.dx, cy + c.dy, 20), c.view) << c.dx << ", " << c.dy;
}

// Seen from +X the -X handle stands right behind the X arrow's head and is smaller on the screen: wherever
// the head is drawn, and all round it within the tolerance, the arrow wins.
TEST_F(CompassViewPickTest, AHandleBehindAnArrowDoesNotWinWhereTheArrowIsDrawn)
{
    look(views[2].orientation);
    const CompassPicker picker(compass);
    scene->getBillboardSet("XCompassSignnorth")->setVisible(false);
    int onHead = 0;
    for (int y = 280; y < 320; ++y)
        for (int x = 380; x < 420; ++x) {
            compass.getSceneNode()->getAttachedObject(0)->setVisible(false);
            const bool behind = picker.pickView(x, y) == ViewAxis::NegativeX;
            compass.getSceneNode()->getAttachedObject(0)->setVisible(true);
            if (!behind)
                continue;
            ++onHead;
            EXPECT_EQ(picker.pickView(x, y), ViewAxis::PositiveX) << x << ", " << y;
            EXPECT_EQ(picker.pickView(x, y, 6), ViewAxis::PositiveX) << x << ", " << y;
        }
    EXPECT_GT(onHead, 50);
    // Just outside the head, nearer the head than the handle within it.
    int outside = 0;
    for (int x = 400; picker.pickView(x, 300 - (x - 400)) == ViewAxis::PositiveX; ++x)
        outside = x + 2;
    EXPECT_EQ(picker.pickView(outside, 300 - (outside - 400)), std::nullopt);
    EXPECT_EQ(picker.pickView(outside, 300 - (outside - 400), 6), ViewAxis::PositiveX);
}

TEST_F(CompassViewPickTest, ANegativeToleranceIsRefused)
{
    look(Quaternion::IDENTITY);
    const CompassPicker picker(compass);
    for (const Real tolerance : {-1.0f, std::numeric_limits<Real>::quiet_NaN()})
        EXPECT_TRUE(TarnTest::throwsTarn([&] { (void)picker.pickView(430, 300, tolerance); },
                                         Exception::ERR_INVALIDPARAMS, {"'north'"}));
    EXPECT_EQ(picker.pickView(0, 0, std::numeric_limits<Real>::infinity()).has_value(), true);
    EXPECT_EQ(picker.pickView(-1, 0, std::numeric_limits<Real>::infinity()), std::nullopt);
}

TEST_F(CompassViewPickTest, PickingAllocatesNothing)
{
    look(views[6].orientation);
    const CompassPicker picker(compass);
    int picked = 0;
    const std::size_t before = TarnTest::allocationCount();
    for (int y = 200; y < 400; y += 7)
        for (int x = 300; x < 500; x += 7)
            picked += picker.pickView(x, y, 6).has_value();
    EXPECT_EQ(TarnTest::allocationCount() - before, 0u);
    EXPECT_GT(picked, 50);
}

} // namespace
