// What a viewer does with the compass, in pictures: a click on an axis of the compass turns the view to look
// along it, a second click on it to look from the other side; the compass stays in its corner.
#include "PictureFixture.h"

#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/CameraNavigator.h>
#include <TarnExtension/CompassPicker.h>

#include <optional>

using namespace Tarn;
using namespace TarnTest;

namespace {

constexpr int SIZE_X = 320;
constexpr int SIZE_Y = 240;
// The compass's centre: 60 pixels in from the bottom-left corner.
constexpr int CENTRE_X = 60;
constexpr int CENTRE_Y = SIZE_Y - 60;

class NavigationPictureTest : public PictureFixture {
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        target->resize(SIZE_X, SIZE_Y);
        camera->setAspectRatio(static_cast<Real>(SIZE_X) / SIZE_Y);
        camera->setPosition(120, 90, 250);
        camera->lookAt(Vector3::ZERO);
        makeBoxMesh("crate", Vector3(40, 40, 40), "BaseWhite");
        addEntity("crate", "crate", Vector3::ZERO);
        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.setObjectScale(0.15f);
        compass.setScreenDepth(600);
        compass.create("corner");
    }

    void TearDown() override
    {
        // Nothing was built where SetUp stopped short of a Root.
        if (root)
            compass.destory();
        PictureFixture::TearDown();
    }

    bool isMostly(int x, int y, int channel) const
    {
        return TarnTest::isMostly(&target->getColourBuffer()[(static_cast<std::size_t>(y) * SIZE_X + x) * 4], channel);
    }

    // A pixel within 40 of the compass's centre, nearest to it, where the picker finds the axis and the
    // picture shows its colour: where a user clicks.
    std::optional<std::pair<int, int>> clickOn(CompassAxis axis, int channel) const
    {
        const CompassPicker picker(compass);
        std::optional<std::pair<int, int>> best;
        int bestDistance = 0;
        for (int y = CENTRE_Y - 40; y <= CENTRE_Y + 40; ++y)
            for (int x = CENTRE_X - 40; x <= CENTRE_X + 40; ++x) {
                const int distance = (x - CENTRE_X) * (x - CENTRE_X) + (y - CENTRE_Y) * (y - CENTRE_Y);
                if (picker.pick(x, y) == axis && isMostly(x, y, channel) && (!best || distance < bestDistance)) {
                    best = {x, y};
                    bestDistance = distance;
                }
            }
        return best;
    }

    // Sixty frames a second until the snap is over; how many frames that took.
    int runSnap(CameraNavigator& navigator)
    {
        int frames = 0;
        while (navigator.isSnapping() && frames < 100) {
            navigator.update(1.0f / 60);
            renderFrame();
            ++frames;
        }
        return frames;
    }

    // The mean offset from the compass's centre of the pixels of one colour near it.
    Vector3 meanOffset(int channel) const
    {
        Vector3 sum;
        int n = 0;
        for (int y = CENTRE_Y - 45; y <= CENTRE_Y + 45; ++y)
            for (int x = CENTRE_X - 45; x <= CENTRE_X + 45; ++x)
                if (isMostly(x, y, channel)) {
                    sum += Vector3(static_cast<Real>(x - CENTRE_X), static_cast<Real>(y - CENTRE_Y), 0);
                    ++n;
                }
        return n ? sum / static_cast<Real>(n) : Vector3::ZERO;
    }

    AnchoredCompass compass{ScreenAnchor{ScreenCorner::BottomLeft, 60, 60}};
};

TEST_P(NavigationPictureTest, ClickingAnAxisTurnsTheViewToLookAlongItThenFromTheOtherSide)
{
    CameraNavigator navigator(camera, Vector3::ZERO);
    const Real distance = navigator.getDistance();
    renderFrame();

    // The first click on the X arrow: a quarter second later the camera looks from +X.
    const auto first = clickOn(CompassAxis::X, 0);
    ASSERT_TRUE(first);
    navigator.snapTo(ViewAxis::PositiveX);
    EXPECT_EQ(runSnap(navigator), 15);
    EXPECT_EQ(camera->getOrientation(), CameraNavigator::canonicalOrientation(ViewAxis::PositiveX));
    EXPECT_FLOAT_EQ(camera->getPosition().x, distance);
    // The compass shows it: X points at the eye, Y up and Z to the left (right is -Z from +X).
    const Vector3 green = meanOffset(1), blue = meanOffset(2);
    EXPECT_LT(green.y, -10);
    EXPECT_NEAR(green.x, 0, 2);
    EXPECT_LT(blue.x, -10);
    EXPECT_NEAR(blue.y, 0, 2);

    // The second click on the X arrow, now seen end on: the view from -X, where Z points to the right.
    const auto second = clickOn(CompassAxis::X, 0);
    ASSERT_TRUE(second);
    navigator.snapTo(ViewAxis::PositiveX);
    EXPECT_EQ(navigator.getView(), ViewAxis::NegativeX);
    EXPECT_EQ(runSnap(navigator), 15);
    EXPECT_EQ(camera->getOrientation(), CameraNavigator::canonicalOrientation(ViewAxis::NegativeX));
    EXPECT_FLOAT_EQ(camera->getPosition().x, -distance);
    EXPECT_GT(meanOffset(2).x, 10);
    EXPECT_LT(meanOffset(1).y, -10);
}

TARN_PICTURE_TEST_SUITE(NavigationPictureTest);

} // namespace
