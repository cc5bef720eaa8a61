// Pictures of the screen-anchored objects: a mesh pinned to a pixel while the camera moves, and the
// compass whose axes point where the world's axes are seen.
#include "PictureFixture.h"

#include <TarnExtension/Compass.h>
#include <TarnExtension/ScreenCoordObject.h>

#include <cmath>

using namespace Tarn;
using namespace TarnTest;

namespace {

class ScreenPictureTest : public PictureFixture {
protected:
    struct Pose {
        Vector3 position;
        Vector3 lookAt;
    };

    // Where a point given in the camera's own frame is seen, in pixels.
    std::pair<float, float> projectFromCamera(const Vector3& p) const
    {
        const float in[4] = {p.x, p.y, p.z, 1};
        float clip[4];
        camera->getProjectionMatrix().transform4(in, clip);
        return {(clip[0] / clip[3] + 1) * 0.5f * WIDTH, (1 - clip[1] / clip[3]) * 0.5f * HEIGHT};
    }

    // Centre of the pixels of one colour, and how many there are.
    std::pair<std::pair<float, float>, int> centreOfColour(const std::array<int, 4>& colour) const
    {
        float sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                if (near(pixel(x, y), colour)) {
                    sx += x + 0.5f;
                    sy += y + 0.5f;
                    ++n;
                }
        return {{n ? sx / n : -1, n ? sy / n : -1}, n};
    }

    // How many of red, green and blue are the main colour of some pixel within 8 of (x, y).
    int axisColoursAround(int x, int y) const
    {
        bool seen[3] = {false, false, false};
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx)
                for (int c = 0; c < 3; ++c)
                    seen[c] = seen[c] || isMostly(pixel(x + dx, y + dy), c);
        return seen[0] + seen[1] + seen[2];
    }
};

} // namespace

// A screen-coordinate entity keeps its pixel, and its size, wherever the camera goes and turns.
TEST_P(ScreenPictureTest, PinnedMeshStaysOnItsPixelWhileTheCameraMoves)
{
    makeColourMaterial("Pin", ColourValue(1, 0, 1));
    MeshPtr mesh = makeBoxMesh("pin", Vector3(3, 3, 3), "Pin");
    // The node that create() makes is the application's: it goes after the entity.
    std::unique_ptr<SceneNode> node;
    auto pinned = std::make_unique<ScreenCoordObject>("pinned", mesh, scene);
    pinned->create();
    node.reset(pinned->getParentSceneNode());
    scene->getRootSceneNode()->addChild(node.get());
    pinned->setScreenPosition(40, 30);
    pinned->setScreenDepth(100);
    makeBoxMesh("crate", Vector3(30, 30, 30), "BaseWhite");
    addEntity("crate", "crate", Vector3::ZERO);

    const std::array<int, 4> magenta{255, 0, 255, 255};
    int firstCount = 0;
    const Pose poses[] = {{{0, 0, 300}, {0, 0, 0}},
                          {{200, 80, 150}, {0, 0, 0}},
                          {{-150, -40, -200}, {20, 10, 0}},
                          {{30, 250, 60}, {0, 0, 0}}};
    for (const Pose& pose : poses) {
        SCOPED_TRACE(testing::Message() << "camera at " << pose.position.x << ", " << pose.position.y << ", "
                                        << pose.position.z);
        camera->setPosition(pose.position);
        camera->lookAt(pose.lookAt);
        renderFrame();
        EXPECT_TRUE(near(pixel(40, 30), magenta));
        const auto [centre, count] = centreOfColour(magenta);
        EXPECT_NEAR(centre.first, 40, 1.5);
        EXPECT_NEAR(centre.second, 30, 1.5);
        if (firstCount == 0) {
            firstCount = count;
            EXPECT_TRUE(matchesGolden("pinned_mesh"));
        }
        EXPECT_NEAR(count, firstCount, firstCount / 3.0);
    }
}

// The compass's X axis is red where the camera sees the world's X axis, Y green and Z blue, for every
// turn of the camera; its letters stand at the ends of its axes.
TEST_P(ScreenPictureTest, CompassAxesPointWhereTheCameraSeesTheWorldAxes)
{
    const float depth = 600, length = 500 * 0.25f;
    Compass compass;
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.create("compass");
    compass.setScreenPosition(80, 60);
    compass.setScreenDepth(depth);

    const Vector3 axes[3] = {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z};
    // The letters are drawn over everything (their depth check always passes): a point of an axis seen
    // behind one of them is not probed. They stand 800, 800 and 850 along the axes, as wide and high as
    // their billboards (with a little room).
    const Real reach = scene->getBillboardSet("XCompassSigncompass")->getDefaultWidth() / 2 + 2;
    const auto underALabel = [&](const Vector3& at, const Quaternion& inverse) {
        const Real distances[3] = {800 * 0.25f, 800 * 0.25f, 850 * 0.25f};
        for (int b = 0; b < 3; ++b) {
            const Vector3 label = Vector3(0, 0, -depth) + inverse * axes[b] * distances[b];
            if (std::fabs(at.x / at.z - label.x / label.z) * -label.z < reach &&
                std::fabs(at.y / at.z - label.y / label.z) * -label.z < reach)
                return true;
        }
        return false;
    };
    const Pose poses[] = {{{0, 0, 300}, {0, 0, 0}},
                          {{300, 100, 200}, {0, 0, 0}},
                          {{-200, 150, -100}, {0, 0, 0}},
                          {{100, -250, 150}, {0, 0, 0}},
                          {{0, 50, -300}, {0, 0, 0}}};
    int probed = 0;
    for (const Pose& pose : poses) {
        camera->setPosition(pose.position);
        camera->lookAt(pose.lookAt);
        renderFrame();
        const Quaternion inverse = camera->getDerivedOrientation().Inverse();
        const Vector3 centre(0, 0, -depth);
        for (int a = 0; a < 3; ++a) {
            SCOPED_TRACE(testing::Message() << "camera at " << pose.position.x << ", " << pose.position.y << ", "
                                            << pose.position.z << ", axis "
                                            << "XYZ"[a]);
            // The axis as the camera sees it; along its shaft, the pixels are the axis's colour.
            const Vector3 direction = inverse * axes[a];
            const auto [x0, y0] = projectFromCamera(centre);
            const auto [x1, y1] = projectFromCamera(centre + direction * length);
            if (std::hypot(x1 - x0, y1 - y0) < 12)
                continue; // seen end on: too short to probe
            for (float s : {0.3f, 0.45f, 0.6f}) {
                const Vector3 at = centre + direction * (length * s);
                if (underALabel(at, inverse))
                    continue;
                const auto [x, y] = projectFromCamera(at);
                EXPECT_TRUE(isMostly(pixel(int(x), int(y)), a)) << "at " << s << " of its length";
            }
            // The opposite way there is no axis of that colour.
            const auto [bx, by] = projectFromCamera(centre - direction * (length * 0.45f));
            EXPECT_FALSE(isMostly(pixel(int(bx), int(by)), a));
            ++probed;
        }
    }
    EXPECT_GE(probed, 10);

    // Seen from in front, turned a little: the golden shows the arrows and their letters.
    camera->setPosition(120, 90, 250);
    camera->lookAt(Vector3::ZERO);
    renderFrame();
    EXPECT_TRUE(matchesGolden("compass"));
}

// Pinned to a corner, the compass keeps to it as the camera orbits; hidden, it leaves the scene alone.
TEST_P(ScreenPictureTest, CompassKeepsToItsCornerAndHides)
{
    Compass compass;
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setObjectScale(0.15f);
    compass.create("corner");
    compass.setScreenPosition(130, 95);
    compass.setScreenDepth(600);
    for (float angle : {0.0f, 1.0f, 2.5f, 4.0f}) {
        SCOPED_TRACE(testing::Message() << "orbit angle " << angle);
        camera->setPosition(300 * std::sin(angle), 80, 300 * std::cos(angle));
        camera->lookAt(Vector3::ZERO);
        renderFrame();
        EXPECT_EQ(axisColoursAround(130, 95), 3);
    }
    const std::vector<unsigned char> shown = target->getColourBuffer();
    compass.set2DMode(false);
    renderFrame();
    EXPECT_EQ(axisColoursAround(130, 95), 0);
    compass.set2DMode(true);
    renderFrame();
    EXPECT_EQ(target->getColourBuffer(), shown);
}

TARN_PICTURE_TEST_SUITE(ScreenPictureTest);
