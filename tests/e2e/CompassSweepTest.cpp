// A sized compass pinned to a corner, seen from camera orientations spread over the sphere: what it draws
// is found by drawing each view with the compass shown and hidden, and must stay whole inside the viewport,
// within its radius of its centre, with each axis's colour to be seen; and in the six axis views no letter
// lies on another axis's arrowhead.
#include "PictureFixture.h"

#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/CameraNavigator.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Tarn;
using namespace TarnTest;

namespace {

class CompassSweepTest : public PictureFixture {
protected:
    struct Case {
        unsigned int width, height;
        ScreenAnchor anchor;
        Real pixelSize, ratio;
    };

    // The camera on a sphere about the origin looking at it, the view direction and the roll spread evenly
    // and alike on every run.
    void orient(int i, int n)
    {
        const Real z = 1 - (2 * static_cast<Real>(i) + 1) / static_cast<Real>(n);
        const Real r = std::sqrt(1 - z * z);
        const Real a = static_cast<Real>(i) * 2.3999632f;
        const Vector3 back(r * std::cos(a), r * std::sin(a), z);
        const Vector3 helper = std::abs(back.y) < 0.9f ? Vector3::UNIT_Y : Vector3::UNIT_X;
        const Vector3 right = helper.crossProduct(back).normalisedCopy();
        Quaternion facing;
        facing.FromAxes(right, back.crossProduct(right), back);
        camera->setOrientation(facing * Quaternion(Radian(static_cast<Real>(i) * 0.7f), Vector3::UNIT_Z));
        camera->setPosition(back * 300);
    }

    void sweep(const Case& c)
    {
        target->resize(c.width, c.height);
        camera->setAspectRatio(static_cast<Real>(c.width) / static_cast<Real>(c.height));
        addEntity("box", makeBoxMesh("box", Vector3(40, 30, 20), "BaseWhite")->getName(), Vector3::ZERO);
        AnchoredCompass compass(c.anchor);
        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.setScreenDepth(200);
        compass.setPixelSize(c.pixelSize);
        compass.setDevicePixelRatio(c.ratio);
        compass.create("swept");

        // Where it belongs: its radius shrunk to fit, its centre moved inward as far as that takes.
        const double w = c.width, h = c.height;
        const double rho = std::min({static_cast<double>(c.pixelSize * c.ratio), w / 2, h / 2});
        const double anchoredX = c.anchor.pixelX(0) * static_cast<double>(c.ratio) +
                                 (c.anchor.pixelX(static_cast<int>(c.width)) - c.anchor.pixelX(0));
        const double anchoredY = c.anchor.pixelY(0) * static_cast<double>(c.ratio) +
                                 (c.anchor.pixelY(static_cast<int>(c.height)) - c.anchor.pixelY(0));
        const double centreX = std::clamp(anchoredX, rho, w - rho);
        const double centreY = std::clamp(anchoredY, rho, h - rho);

        const int n = 200;
        double farthest = 0;
        int margin = static_cast<int>(std::max(c.width, c.height));
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(testing::Message() << "orientation " << i);
            orient(i, n);
            compass.set2DMode(false);
            renderFrame();
            const std::vector<unsigned char> hidden = target->getColourBuffer();
            compass.set2DMode(true);
            renderFrame();
            const std::vector<unsigned char>& shown = target->getColourBuffer();
            int found = 0;
            bool colours[3] = {false, false, false};
            for (unsigned int y = 0; y < c.height; ++y)
                for (unsigned int x = 0; x < c.width; ++x) {
                    const std::size_t at = (static_cast<std::size_t>(y) * c.width + x) * 4;
                    if (std::equal(&shown[at], &shown[at] + 4, &hidden[at]))
                        continue;
                    ++found;
                    for (int channel = 0; channel < 3; ++channel)
                        colours[channel] = colours[channel] || isMostly(&shown[at], channel);
                    const int xi = static_cast<int>(x), yi = static_cast<int>(y);
                    margin = std::min(
                        {margin, xi, yi, static_cast<int>(c.width) - 1 - xi, static_cast<int>(c.height) - 1 - yi});
                    farthest = std::max(farthest, std::hypot(x + 0.5 - centreX, y + 0.5 - centreY));
                    EXPECT_LE(std::hypot(x + 0.5 - centreX, y + 0.5 - centreY), rho + 1) << x << ", " << y;
                }
            ASSERT_GT(found, 0);
            EXPECT_TRUE(colours[0] && colours[1] && colours[2])
                << "red " << colours[0] << ", green " << colours[1] << ", blue " << colours[2];
        }
        EXPECT_GE(margin, 1);
        // It fills its radius: the farthest pixel over the sweep comes close to it.
        EXPECT_GT(farthest, 0.8 * rho);
        std::printf("%u x %u: radius %.1f, farthest pixel %.2f from the centre, %d pixels from the edge\n", c.width,
                    c.height, rho, farthest, margin);
    }
};

TEST_F(CompassSweepTest, ASizedCompassStaysWholeInsideItsRadiusInEveryOrientation)
{
    sweep(Case{200, 150, ScreenAnchor{ScreenCorner::BottomRight, 40, 40}, 32, 1.25f});
}

// Too small a viewport for the size asked: shrunk to half its height and moved inward to stay whole.
TEST_F(CompassSweepTest, ASizedCompassShrinksToFitASmallViewport)
{
    sweep(Case{120, 60, ScreenAnchor{ScreenCorner::TopLeft, 10, 10}, 30, 1.5f});
}

// Seen along each world axis, no letter lies on the arrowhead of another axis: each letter and each arrow is
// drawn alone, and a letter's pixels must miss the pixels of another arrow's head (the part from 300 to 500
// along it, or the whole arrow where it points at the viewer).
TEST_F(CompassSweepTest, InTheSixAxisViewsNoLetterLiesOnAnotherAxissArrowhead)
{
    constexpr unsigned int width = 320, height = 240;
    target->resize(width, height);
    camera->setAspectRatio(static_cast<Real>(width) / height);
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomRight, 80, 80});
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setScreenDepth(200);
    compass.setPixelSize(64);
    compass.create("spaced");
    renderFrame();
    SceneNode& node = *compass.getSceneNode();
    const char* arrowSuffixes[] = {"xcompassNameAxis", "ycompassNameAxis", "zcompassNameAxis"};
    const char* letterPrefixes[] = {"XCompassSign", "YCompassSign", "ZCompassSign"};
    const Vector3 axes[] = {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z};

    // The pixels where the compass drawn with that one object of its node differs from the picture without it.
    std::vector<unsigned char> hidden;
    const auto drawnAlone = [&](const MovableObject* alone) {
        for (std::size_t i = 0; i < node.numAttachedObjects(); ++i)
            node.getAttachedObject(i)->setVisible(node.getAttachedObject(i) == alone);
        renderFrame();
        const std::vector<unsigned char>& shown = target->getColourBuffer();
        std::vector<bool> mask(std::size_t(width) * height);
        for (std::size_t i = 0; i < mask.size(); ++i)
            mask[i] =
                !std::equal(shown.begin() + long(i * 4), shown.begin() + long(i * 4 + 3), hidden.begin() + long(i * 4));
        return mask;
    };
    // Where a point of the node's own space is drawn, in pixels (z is 0).
    const auto pixelOf = [&](const Vector3& local) {
        const Vector3 view = node._getFullTransform().transformAffine(local);
        const Real in[4] = {view.x, view.y, view.z, 1};
        Real clip[4];
        camera->getProjectionMatrix().transform4(in, clip);
        return Vector3((clip[0] / clip[3] + 1) * 0.5f * width, (1 - clip[1] / clip[3]) * 0.5f * height, 0);
    };

    for (const ViewAxis view : {ViewAxis::PositiveX, ViewAxis::NegativeX, ViewAxis::PositiveY, ViewAxis::NegativeY,
                                ViewAxis::PositiveZ, ViewAxis::NegativeZ}) {
        SCOPED_TRACE(testing::Message() << "view " << static_cast<int>(view));
        camera->setOrientation(CameraNavigator::canonicalOrientation(view));
        camera->setPosition(CameraNavigator::viewAxisDirection(view) * 300);
        compass.set2DMode(false);
        renderFrame();
        hidden = target->getColourBuffer();
        compass.set2DMode(true);
        std::vector<bool> heads[3], letters[3];
        for (int a = 0; a < 3; ++a) {
            letters[a] = drawnAlone(scene->getBillboardSet(letterPrefixes[a] + String("spaced")));
            const std::vector<bool> arrow = drawnAlone(scene->getEntity("spaced" + String(arrowSuffixes[a])));
            const Vector3 centre = pixelOf(Vector3::ZERO), tip = pixelOf(axes[a] * 500) - centre;
            heads[a].assign(arrow.size(), false);
            for (std::size_t i = 0; i < arrow.size(); ++i) {
                const std::size_t row = i / width, column = i % width;
                const Vector3 from = Vector3(Real(column) + 0.5f, Real(row) + 0.5f, 0) - centre;
                // Pointing at the viewer, the whole arrow is its head; else the part beyond 300 of its 500.
                heads[a][i] =
                    arrow[i] && (tip.squaredLength() < 9 || from.dotProduct(tip) >= 0.55f * tip.squaredLength());
            }
            EXPECT_GT(std::count(letters[a].begin(), letters[a].end(), true), 20) << "letter " << a;
            EXPECT_GT(std::count(heads[a].begin(), heads[a].end(), true), 5) << "head " << a;
        }
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                if (a == b)
                    continue;
                long over = 0;
                for (std::size_t i = 0; i < letters[a].size(); ++i)
                    over += letters[a][i] && heads[b][i];
                EXPECT_EQ(over, 0) << "letter " << a << " over the head of arrow " << b;
            }
    }
}

} // namespace
