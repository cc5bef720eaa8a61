// The picker's views within a tolerance against the software renderer's pictures of an anchored compass,
// handles and all: a click near what is drawn picks it, or something drawn nearer, and one far from
// everything picks nothing.
#include "PictureFixture.h"

#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/CompassPicker.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Tarn;
using namespace TarnTest;

namespace {

constexpr int SWEEP_WIDTH = 320;
constexpr int SWEEP_HEIGHT = 240;
constexpr Real TOLERANCE = 6;
// How far beyond the nearest drawn pixel the picked part's own nearest drawn pixel may lie: the picker
// measures to the parts' whole shapes, whose thinnest slivers (the tips of the cones) and a letter's
// strokes under a later letter are not drawn, and a drawn pixel's centre lies up to a pixel inside them.
constexpr double SLACK = 2.5;
// Far enough to find every part within the tolerance and the slack.
constexpr int REACH = 9;

// The colours the parts of each view are drawn in, unlit: the arrows and letters in the axis's colour,
// the handles halfway to white. In the order of ViewAxis.
const ColourValue viewColours[] = {{1, 0, 0}, {1, 0.5f, 0.5f}, {0, 1, 0}, {0.5f, 1, 0.5f}, {0, 0, 1}, {0.5f, 0.5f, 1}};
constexpr int VIEWS = 6;

class CompassViewPickPictureTest : public PictureFixture {
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        target->resize(SWEEP_WIDTH, SWEEP_HEIGHT);
        camera->setAspectRatio(static_cast<Real>(SWEEP_WIDTH) / SWEEP_HEIGHT);
        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.setScreenDepth(900);
        compass.create("compass");
    }

    void TearDown() override
    {
        // Nothing was built where SetUp stopped short of a Root.
        if (root)
            compass.destory();
        PictureFixture::TearDown();
    }

    // The view whose part prevails at the pixel, as a person sees it: the colour nearest to the pixel's of
    // the parts' and the background's, which is where a letter's colour is at least half the blend, as the
    // picker counts its strokes; -1 for the background.
    int drawnAt(int x, int y) const
    {
        const unsigned char* p = &target->getColourBuffer()[(static_cast<std::size_t>(y) * SWEEP_WIDTH + x) * 4];
        const auto away = [p](const ColourValue& c) {
            const Real want[3] = {c.r, c.g, c.b};
            Real sum = 0;
            for (int i = 0; i < 3; ++i)
                sum += (static_cast<Real>(p[i]) / 255 - want[i]) * (static_cast<Real>(p[i]) / 255 - want[i]);
            return sum;
        };
        int drawn = -1;
        Real nearest = away(BACKGROUND);
        for (int v = 0; v < VIEWS; ++v)
            if (away(viewColours[v]) < nearest) {
                nearest = away(viewColours[v]);
                drawn = v;
            }
        return drawn;
    }

    AnchoredCompass compass{ScreenAnchor{ScreenCorner::TopLeft, 150, 125}};
};

// From the six views along the axes and two oblique ones, every pixel near the compass is swept, and a
// sample of those far from it. Where the picture and the
// exact pick agree that a part is drawn, the part is drawn; where they differ, in the soft edges of the
// letters (which the untolerant sweep allows for), it may be drawn or not. Where some part is drawn within
// the tolerance, the picked part is drawn, or may be, about as near (the slack); where none may be drawn
// within the tolerance and the slack, nothing is picked.
TEST_F(CompassViewPickPictureTest, ATolerantPickFindsWhatIsDrawnNearest)
{
    const Vector3 eyes[] = {{300, 0, 0}, {-300, 0, 0}, {0, 300, 1},     {0, -300, 1},
                            {0, 0, 300}, {0, 0, -300}, {200, 150, 180}, {-150, -200, -200}};
    const CompassPicker picker(compass);
    double offsetLength[2 * REACH + 1][2 * REACH + 1];
    for (int dy = -REACH; dy <= REACH; ++dy)
        for (int dx = -REACH; dx <= REACH; ++dx)
            offsetLength[dy + REACH][dx + REACH] = std::hypot(dx, dy);
    int drawnPixels[VIEWS] = {}, nearPixels = 0, disputed = 0;
    for (const Vector3& eye : eyes) {
        SCOPED_TRACE(testing::Message() << "camera at " << eye.x << ", " << eye.y << ", " << eye.z);
        camera->setPosition(eye);
        camera->lookAt(Vector3::ZERO);
        renderFrame();
        // What the picture shows at each pixel, and the rectangle beyond which nothing is within reach.
        std::vector<int> shown(SWEEP_WIDTH * SWEEP_HEIGHT), found(SWEEP_WIDTH * SWEEP_HEIGHT, -1);
        int left = SWEEP_WIDTH, right = -1, top = SWEEP_HEIGHT, bottom = -1;
        for (int y = 0; y < SWEEP_HEIGHT; ++y)
            for (int x = 0; x < SWEEP_WIDTH; ++x)
                if ((shown[static_cast<std::size_t>(y) * SWEEP_WIDTH + x] = drawnAt(x, y)) >= 0) {
                    left = std::min(left, x - REACH - 2);
                    right = std::max(right, x + REACH + 2);
                    top = std::min(top, y - REACH - 2);
                    bottom = std::max(bottom, y + REACH + 2);
                }
        const auto inside = [&](int x, int y) { return x >= left && x <= right && y >= top && y <= bottom; };
        // What the exact pick finds in there.
        for (int y = 0; y < SWEEP_HEIGHT; ++y)
            for (int x = 0; x < SWEEP_WIDTH; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * SWEEP_WIDTH + x;
                if (inside(x, y)) {
                    const std::optional<ViewAxis> exact = picker.pickView(x, y);
                    found[i] = exact ? static_cast<int>(*exact) : -1;
                }
                if (shown[i] >= 0 && shown[i] == found[i])
                    ++drawnPixels[shown[i]];
                disputed += shown[i] != found[i];
            }
        // How far each view's parts are drawn from each pixel, or may be, up to REACH: spread out from the
        // pixels where they are.
        const std::size_t pixels = static_cast<std::size_t>(SWEEP_WIDTH) * SWEEP_HEIGHT;
        std::vector<double> drawnAway(VIEWS * pixels, 1e9), mayBeAway(VIEWS * pixels, 1e9);
        for (int y = 0; y < SWEEP_HEIGHT; ++y)
            for (int x = 0; x < SWEEP_WIDTH; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * SWEEP_WIDTH + x;
                if (shown[i] < 0 && found[i] < 0)
                    continue;
                for (int dy = -REACH; dy <= REACH; ++dy)
                    for (int dx = -REACH; dx <= REACH; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= SWEEP_WIDTH || ny >= SWEEP_HEIGHT)
                            continue;
                        const std::size_t n = static_cast<std::size_t>(ny) * SWEEP_WIDTH + nx;
                        const double d = offsetLength[dy + REACH][dx + REACH];
                        if (shown[i] >= 0 && shown[i] == found[i])
                            drawnAway[shown[i] * pixels + n] = std::min(drawnAway[shown[i] * pixels + n], d);
                        for (const int v : {shown[i], found[i]})
                            if (v >= 0)
                                mayBeAway[v * pixels + n] = std::min(mayBeAway[v * pixels + n], d);
                    }
            }
        int failures = 0;
        for (int y = 0; y < SWEEP_HEIGHT; ++y)
            for (int x = 0; x < SWEEP_WIDTH; ++x) {
                // Far from everything, a sample is enough.
                if (!inside(x, y) && (x % 4 != 0 || y % 4 != 0))
                    continue;
                const std::size_t i = static_cast<std::size_t>(y) * SWEEP_WIDTH + x;
                double drawn[VIEWS], mayBe[VIEWS];
                for (int v = 0; v < VIEWS; ++v) {
                    drawn[v] = drawnAway[v * pixels + i];
                    mayBe[v] = mayBeAway[v * pixels + i];
                }
                const double nearest = *std::min_element(std::begin(drawn), std::end(drawn));
                const double nearestMaybe = *std::min_element(std::begin(mayBe), std::end(mayBe));
                const std::optional<ViewAxis> picked = picker.pickView(x, y, TOLERANCE);
                bool fine = true;
                if (nearest <= TOLERANCE) {
                    ++nearPixels;
                    fine = picked && mayBe[static_cast<int>(*picked)] <= nearest + SLACK;
                } else if (nearestMaybe > TOLERANCE + SLACK) {
                    fine = !picked;
                }
                if (!fine && ++failures <= 5)
                    ADD_FAILURE() << "at pixel " << x << ", " << y << " the nearest part is drawn " << nearest
                                  << " away, the picker picks " << (picked ? static_cast<int>(*picked) : -1)
                                  << ", which may be drawn " << (picked ? mayBe[static_cast<int>(*picked)] : 0.0)
                                  << " away";
            }
        EXPECT_EQ(failures, 0);
    }
    // Every part was seen, over many pixels, and the soft edges are few of them.
    int drawnInAll = 0;
    for (int v = 0; v < VIEWS; ++v) {
        EXPECT_GT(drawnPixels[v], 300) << "view " << v;
        drawnInAll += drawnPixels[v];
    }
    EXPECT_LT(disputed, drawnInAll / 20);
    std::printf("%d pixels near a part; drawn: %d +X, %d -X, %d +Y, %d -Y, %d +Z, %d -Z; %d disputed\n", nearPixels,
                drawnPixels[0], drawnPixels[1], drawnPixels[2], drawnPixels[3], drawnPixels[4], drawnPixels[5],
                disputed);
}

} // namespace
