// The compass's letters as the render systems draw them at the radius the compass is meant to be seen at:
// 64 pixels from its centre to the end of its content, at a device pixel ratio of 1.
#include "PictureFixture.h"

#include <TarnExtension/Compass.h>

#include <algorithm>
#include <cmath>

using namespace Tarn;
using namespace TarnTest;

namespace {

constexpr unsigned int LETTERS_WIDTH = 320;
constexpr unsigned int LETTERS_HEIGHT = 240;
constexpr Real RADIUS_PIXELS = 64;

// What the compass's content reaches from its centre in the camera's units: the arrows, or the letters
// standing farthest out (850 along z, scaled with the node) with half the diagonal of their quads, which
// billboards draw at their own size.
Real contentRadius(Real objectScale, Real letterQuad)
{
    return std::max<Real>(506 * objectScale, 850 * objectScale + letterQuad * std::sqrt(Real(0.5)));
}

class CompassLetterPictureTest : public PictureFixture {
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        target->resize(LETTERS_WIDTH, LETTERS_HEIGHT);
        camera->setAspectRatio(static_cast<Real>(LETTERS_WIDTH) / LETTERS_HEIGHT);
        // Looking down the diagonal, the three letters stand apart.
        camera->setPosition(300, 300, 300);
        camera->lookAt(Vector3::ZERO);
        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.create("compass");
        // Only the letters are measured.
        for (const char* arrow : {"compassxcompassNameAxis", "compassycompassNameAxis", "compasszcompassNameAxis"})
            scene->getEntity(arrow)->setVisible(false);
        quad = scene->getBillboardSet("XCompassSigncompass")->getDefaultWidth();
        const Real focal = Real(LETTERS_HEIGHT) / 2 / std::tan(camera->getFOVy().valueRadians() / 2);
        depth = contentRadius(OBJECT_SCALE, quad) * focal / RADIUS_PIXELS;
        compass.setScreenPosition(LETTERS_WIDTH / 2, LETTERS_HEIGHT / 2);
        compass.setScreenDepth(depth);
        pixelsPerUnit = focal;
    }

    void TearDown() override
    {
        if (root)
            compass.destory();
        PictureFixture::TearDown();
    }

    // How much of the letter's colour a pixel holds over the background, 0 to 1, by its key channel.
    Real coverage(int x, int y, int channel) const
    {
        const Real background[3] = {BACKGROUND.r, BACKGROUND.g, BACKGROUND.b};
        const unsigned char* p =
            &target->getColourBuffer()[(static_cast<std::size_t>(y) * LETTERS_WIDTH + static_cast<std::size_t>(x)) * 4];
        return (static_cast<Real>(p[channel]) / 255 - background[channel]) / (1 - background[channel]);
    }

    static constexpr Real OBJECT_SCALE = 0.25f; // the compass's own
    Compass compass;
    Real quad = 0, depth = 0, pixelsPerUnit = 0;
};

constexpr Real CompassLetterPictureTest::OBJECT_SCALE;

// Each letter, measured in the pixels of its quad where its colour prevails: at least 12 pixels of ink
// from top to bottom, strokes at least 2 pixels wide (nearly every ink pixel lies in a 2 x 2 square of ink,
// which a 1-pixel line never does), and edges graded rather than cut.
TEST_P(CompassLetterPictureTest, LettersAreTallSmoothAndBoldAtTheCompassRadius)
{
    renderFrame();
    const Matrix4 toView = compass.getSceneNode()->_getFullTransform();
    const Matrix4 projection = camera->getProjectionMatrix();
    const struct {
        const char* letter;
        Vector3 position;
    } letters[] = {{"X", {800, 0, 0}}, {"Y", {0, 800, 0}}, {"Z", {0, 0, 850}}};
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(letters[channel].letter);
        const Vector3 centre = toView.transformAffine(letters[channel].position);
        const Real in[4] = {centre.x, centre.y, centre.z, 1};
        Real clip[4];
        projection.transform4(in, clip);
        const Real cx = (clip[0] / clip[3] + 1) / 2 * LETTERS_WIDTH, cy = (1 - clip[1] / clip[3]) / 2 * LETTERS_HEIGHT;
        const Real half = quad / 2 * pixelsPerUnit / -centre.z;
        const int x0 = std::max(0, static_cast<int>(std::floor(cx - half)));
        const int y0 = std::max(0, static_cast<int>(std::floor(cy - half)));
        const int x1 = std::min<int>(LETTERS_WIDTH, static_cast<int>(std::ceil(cx + half)));
        const int y1 = std::min<int>(LETTERS_HEIGHT, static_cast<int>(std::ceil(cy + half)));
        const auto ink = [&](int x, int y) {
            return x >= x0 && y >= y0 && x < x1 && y < y1 && coverage(x, y, channel) >= 0.5f;
        };
        int top = y1, bottom = y0 - 1, inked = 0, bold = 0, graded = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Real c = coverage(x, y, channel);
                graded += c > 0.1f && c < 0.9f;
                if (!ink(x, y))
                    continue;
                ++inked;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                bool inSquare = false;
                for (int dy = -1; dy <= 0; ++dy)
                    for (int dx = -1; dx <= 0; ++dx)
                        inSquare = inSquare || (ink(x + dx, y + dy) && ink(x + dx + 1, y + dy) &&
                                                ink(x + dx, y + dy + 1) && ink(x + dx + 1, y + dy + 1));
                bold += inSquare;
            }
        ASSERT_GT(inked, 0);
        EXPECT_GE(bottom - top + 1, 12) << "ink from row " << top << " to " << bottom;
        EXPECT_GE(bold, inked * 9 / 10) << bold << " of " << inked << " ink pixels in a 2 x 2 square of ink";
        EXPECT_GE(graded, inked / 4) << graded << " graded pixels for " << inked << " of ink";
    }
}

TARN_PICTURE_TEST_SUITE(CompassLetterPictureTest);

} // namespace
