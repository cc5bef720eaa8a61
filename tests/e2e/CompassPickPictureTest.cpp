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

    // The axis whose colour the picture shows at the pixel: red X, green Y, blue Z; None for any other.
    CompassAxis drawnAt(int x, int y) const
    {
        const unsigned char* p = &target->getColourBuffer()[(static_cast<std::size_t>(y) * SWEEP_WIDTH + x) * 4];
        const CompassAxis axes[] = {CompassAxis::X, CompassAxis::Y, CompassAxis::Z};
        for (int c = 0; c < 3; ++c)
            if (isMostly(p, c))
                return axes[c];
        return CompassAxis::None;
    }

    Compass compass;
};

// Every pixel of each picture is swept. Where the picker and the picture disagree, the pixel must lie on a
// silhouette edge: one of its eight neighbours shows another axis, or none.
TEST_P(CompassPickPictureTest, PicksTheAxisDrawnAtEveryPixel)
{
    const Vector3 eyes[] = {{0, 0, 300},   {300, 100, 200}, {-200, 150, -100}, {100, -250, 150},
                            {0, 50, -300}, {300, 300, 300}, {-20, 300, 10},    {250, -40, -250}};
    const CompassPicker picker(compass);
    int swept = 0, onAxes[4] = {0, 0, 0, 0}, edgeMismatches = 0;
    for (const Vector3& eye : eyes) {
        SCOPED_TRACE(testing::Message() << "camera at " << eye.x << ", " << eye.y << ", " << eye.z);
        camera->setPosition(eye);
        camera->lookAt(Vector3::ZERO);
        renderFrame();
        std::vector<CompassAxis> drawn(SWEEP_WIDTH * SWEEP_HEIGHT);
        for (int y = 0; y < static_cast<int>(SWEEP_HEIGHT); ++y)
            for (int x = 0; x < static_cast<int>(SWEEP_WIDTH); ++x)
                drawn[y * SWEEP_WIDTH + x] = drawnAt(x, y);
        const auto onEdge = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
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
                } else if (onEdge(x, y)) {
                    ++edgeMismatches;
                } else if (++mismatches <= 5) {
                    ADD_FAILURE() << "at pixel " << x << ", " << y << " the picture shows axis "
                                  << static_cast<int>(shown) << ", the picker picks " << static_cast<int>(picked);
                }
            }
        EXPECT_EQ(mismatches, 0);
    }
    // Every axis was met, each over many pixels, and the edges account for few of them.
    for (int a = 1; a <= 3; ++a)
        EXPECT_GT(onAxes[a], 2000) << "axis " << a;
    EXPECT_LT(edgeMismatches, (onAxes[1] + onAxes[2] + onAxes[3]) / 50);
    std::printf("swept %d pixels: %d on X, %d on Y, %d on Z, %d on none; %d differ, all on silhouette edges\n", swept,
                onAxes[1], onAxes[2], onAxes[3], onAxes[0], edgeMismatches);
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
