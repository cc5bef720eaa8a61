// The compass picker against the pictures of each render system: at every pixel the axis it picks is the one
// whose colour the picture shows there.
#include "PictureFixture.h"

#include <TarnExtension/CompassPicker.h>

#include <cstdio>
#include <vector>

using namespace Tarn;
using namespace TarnTest;

namespace {

constexpr unsigned int SWEEP_WIDTH = 320;
constexpr unsigned int SWEEP_HEIGHT = 240;

class CompassPickPictureTest : public PictureFixture {
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        target->resize(SWEEP_WIDTH, SWEEP_HEIGHT);
        camera->setAspectRatio(static_cast<Real>(SWEEP_WIDTH) / SWEEP_HEIGHT);
        // Something of the scene behind the compass, in none of the axes' colours.
        makeBoxMesh("crate", Vector3(40, 40, 40), "BaseWhite");
        addEntity("crate", "crate", Vector3::ZERO);
        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.create("compass");
        compass.setScreenPosition(150, 130);
        compass.setScreenDepth(500);
    }

    void TearDown() override
    {
        // Nothing was built where SetUp stopped short of a Root.
        if (root)
            compass.destory();
        PictureFixture::TearDown();
    }

    // The axis whose colour prevails at the pixel, as a person sees it: mostly red X, green Y or blue Z, and
    // nearer that colour than the background's, which is where a letter's colour is at least half the
    // blend, as the picker counts its strokes; None for any other.
    CompassAxis drawnAt(int x, int y) const
    {
        const unsigned char* p = &target->getColourBuffer()[(static_cast<std::size_t>(y) * SWEEP_WIDTH + x) * 4];
        const Real background[3] = {BACKGROUND.r, BACKGROUND.g, BACKGROUND.b};
        const CompassAxis axes[] = {CompassAxis::X, CompassAxis::Y, CompassAxis::Z};
        for (int c = 0; c < 3; ++c) {
            Real toAxis = 0, toBackground = 0;
            for (int i = 0; i < 3; ++i) {
                const Real value = static_cast<Real>(p[i]) / 255, axis = i == c ? 1 : 0;
                toAxis += (value - axis) * (value - axis);
                toBackground += (value - background[i]) * (value - background[i]);
            }
            if (isMostly(p, c) && toAxis < toBackground)
                return axes[c];
        }
        return CompassAxis::None;
    }

    Compass compass;
};

// Every pixel of each picture is swept. Where the picker and the picture disagree, the pixel must lie in the
// blended fringe of an edge: within FRINGE pixels of one that shows another axis, or none. A letter's edges,
// bilinear between antialiased texels, blend over more than one pixel where the letter is magnified, and
// where a letter's edge crosses another axis's colour the blend is of neither.
TEST_P(CompassPickPictureTest, PicksTheAxisDrawnAtEveryPixel)
{
    const Vector3 eyes[] = {{0, 0, 300},   {300, 100, 200}, {-200, 150, -100}, {100, -250, 150},
                            {0, 50, -300}, {300, 300, 300}, {-20, 300, 10},    {250, -40, -250}};
    const CompassPicker picker(compass);
    int swept = 0, onAxes[4] = {0, 0, 0, 0}, fringeMismatches = 0;
    for (const Vector3& eye : eyes) {
        SCOPED_TRACE(testing::Message() << "camera at " << eye.x << ", " << eye.y << ", " << eye.z);
        camera->setPosition(eye);
        camera->lookAt(Vector3::ZERO);
        renderFrame();
        std::vector<CompassAxis> drawn(SWEEP_WIDTH * SWEEP_HEIGHT);
        for (int y = 0; y < static_cast<int>(SWEEP_HEIGHT); ++y)
            for (int x = 0; x < static_cast<int>(SWEEP_WIDTH); ++x)
                drawn[y * SWEEP_WIDTH + x] = drawnAt(x, y);
        constexpr int FRINGE = 2;
        const auto inFringe = [&](int x, int y) {
            for (int dy = -FRINGE; dy <= FRINGE; ++dy)
                for (int dx = -FRINGE; dx <= FRINGE; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < static_cast<int>(SWEEP_WIDTH) &&
                        ny < static_cast<int>(SWEEP_HEIGHT) &&
                        drawn[ny * SWEEP_WIDTH + nx] != drawn[y * SWEEP_WIDTH + x])
                        return true;
                }
            return false;
        };
        int mismatches = 0;
        for (int y = 0; y < static_cast<int>(SWEEP_HEIGHT); ++y)
            for (int x = 0; x < static_cast<int>(SWEEP_WIDTH); ++x) {
                const CompassAxis picked = picker.pick(x, y);
                const CompassAxis shown = drawn[y * SWEEP_WIDTH + x];
                ++swept;
                if (picked == shown) {
                    ++onAxes[static_cast<int>(shown)];
                } else if (inFringe(x, y)) {
                    ++fringeMismatches;
                } else if (++mismatches <= 5) {
                    ADD_FAILURE() << "at pixel " << x << ", " << y << " the picture shows axis "
                                  << static_cast<int>(shown) << ", the picker picks " << static_cast<int>(picked);
                }
            }
        EXPECT_EQ(mismatches, 0);
    }
    // Every axis was met, each over many pixels, and the fringes account for few of them.
    for (int a = 1; a <= 3; ++a)
        EXPECT_GT(onAxes[a], 2000) << "axis " << a;
    EXPECT_LT(fringeMismatches, (onAxes[1] + onAxes[2] + onAxes[3]) / 50);
    std::printf("swept %d pixels: %d on X, %d on Y, %d on Z, %d on none; %d differ, all in the fringes of edges\n",
                swept, onAxes[1], onAxes[2], onAxes[3], onAxes[0], fringeMismatches);
}

TEST_P(CompassPickPictureTest, PicksNothingOutsideTheViewportOrWithoutABuiltCompass)
{
    renderFrame();
    const CompassPicker picker(compass);
    EXPECT_EQ(picker.pick(150, 130), drawnAt(150, 130));
    for (const auto& [x, y] :
         {std::pair{-1, 130}, {150, -1}, {static_cast<int>(SWEEP_WIDTH), 130}, {150, static_cast<int>(SWEEP_HEIGHT)}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_EQ(picker.pick(x, y), CompassAxis::None);
    }

    Compass unbuilt;
    unbuilt.setCamera(camera);
    EXPECT_EQ(CompassPicker(unbuilt).pick(150, 130), CompassAxis::None);
}

TARN_PICTURE_TEST_SUITE(CompassPickPictureTest);

} // namespace
