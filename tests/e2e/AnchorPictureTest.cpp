// A compass pinned to a corner, found in the pictures of a window that changes size.
#include "PictureFixture.h"

#include <TarnExtension/AnchoredCompass.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace Tarn;
using namespace TarnTest;

namespace {

class AnchorPictureTest : public PictureFixture {
protected:
    void resize(unsigned int width, unsigned int height)
    {
        target->resize(width, height);
        camera->setAspectRatio(static_cast<Real>(width) / static_cast<Real>(height));
    }

    bool isMostly(int x, int y, int channel) const
    {
        return TarnTest::isMostly(
            &target->getColourBuffer()[(static_cast<std::size_t>(y) * target->getWidth() + x) * 4], channel);
    }

    // The mean of one coordinate of the pixel centres of one colour inside a rectangle, and how many.
    std::pair<double, int> meanOf(int channel, bool alongX, int left, int top, int right, int bottom) const
    {
        double sum = 0;
        int count = 0;
        for (int y = std::max(top, 0); y < std::min<int>(bottom, static_cast<int>(target->getHeight())); ++y)
            for (int x = std::max(left, 0); x < std::min<int>(right, static_cast<int>(target->getWidth())); ++x)
                if (isMostly(x, y, channel)) {
                    sum += (alongX ? x : y) + 0.5;
                    ++count;
                }
        return {count ? sum / count : -1, count};
    }
};

// The camera faces straight down its axis, so the X arrow lies along a row of the picture and the Y arrow
// along a column, at one depth: the middle line of each shaft runs through the compass's centre. Each size
// is measured in the first frame drawn after the resize, the first in the first frame after building.
TEST_P(AnchorPictureTest, CompassCentreKeepsItsOffsetFromTheCornerThroughResizes)
{
    camera->setPosition(0, 0, 300);
    camera->setOrientation(Quaternion::IDENTITY);
    const int offsetX = 100, offsetY = 100;
    const Real depth = 800, arrowLength = 500 * 0.25f;
    resize(800, 600);
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomLeft, offsetX, offsetY});
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setScreenDepth(depth);
    compass.create("corner");

    const struct {
        unsigned int width, height;
    } sizes[] = {{800, 600}, {1920, 1080}, {320, 240}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        resize(size.width, size.height);
        renderFrame();
        const int cornerX = 0, cornerY = static_cast<int>(size.height);
        // Where the centre belongs, and how long an arrow looks at this height.
        const double wantX = cornerX + offsetX, wantY = cornerY - offsetY;
        const double length = arrowLength / (2 * depth * std::tan(camera->getFOVy().valueRadians() / 2)) * size.height;
        // The outer half of each shaft, short of its head (which starts at 0.6 of the length).
        const int near = static_cast<int>(0.25 * length), far = static_cast<int>(0.5 * length);
        const auto [centreY, reds] = meanOf(0, false, static_cast<int>(wantX) + near, static_cast<int>(wantY) - 40,
                                            static_cast<int>(wantX) + far, static_cast<int>(wantY) + 40);
        const auto [centreX, greens] = meanOf(1, true, static_cast<int>(wantX) - 40, static_cast<int>(wantY) - far,
                                              static_cast<int>(wantX) + 40, static_cast<int>(wantY) - near);
        ASSERT_GT(reds, 10);
        ASSERT_GT(greens, 10);
        EXPECT_NEAR(centreX - cornerX, offsetX, 1.0);
        EXPECT_NEAR(cornerY - centreY, offsetY, 1.0);
        std::printf("%u x %u: centre %.2f, %.2f pixels from the bottom-left corner\n", size.width, size.height,
                    centreX - cornerX, cornerY - centreY);

        // Nothing is left to settle: the next frame is the same picture.
        const std::vector<unsigned char> first = target->getColourBuffer();
        renderFrame();
        EXPECT_EQ(target->getColourBuffer(), first);
    }
}

TARN_PICTURE_TEST_SUITE(AnchorPictureTest);

} // namespace
