// What the viewer's keys and pointer do to the demo scene, through the controller alone: no window, the
// draws recorded.
#include <Controller.h>

#include <ExpectNear.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

using Viewer::Command;
using Viewer::Controller;
using Viewer::Key;

constexpr unsigned int WIDTH = 480;
constexpr unsigned int HEIGHT = 360;

class ControllerTest : public ::testing::Test {
protected:
    Tarn::Root root;
    Demo::DemoScene scene{root, WIDTH, HEIGHT};
    Controller controller{scene};

    // Where the camera shows a point of its own frame, in pixels of the target (x right, y down).
    std::array<float, 2> project(const Tarn::Vector3& inCamera) const
    {
        const Tarn::Vector3 ndc = scene.getCamera().getProjectionMatrix() * inCamera; // divides by w
        const Tarn::RenderTarget& target = scene.getTarget();
        return {(ndc.x + 1) * 0.5f * float(target.getWidth()), (1 - ndc.y) * 0.5f * float(target.getHeight())};
    }

    // The compass hangs in an overlay, in the camera's frame.
    Tarn::Vector3 compassPosition() const
    {
        return scene.getCamera().getSceneManager()->getSceneNode("compass")->_getDerivedPosition();
    }

    static const Tarn::Pass& glassPass()
    {
        return *Tarn::MaterialManager::getSingleton().getByName("Demo/Glass")->getTechnique(0)->getPass(0);
    }
};

TEST_F(ControllerTest, FStepsTheFadingBoxThroughItsTransparenciesAndStartsAgain)
{
    EXPECT_EQ(scene.getFade().getTransparency(), Controller::fadeSteps[0]);
    for (std::size_t press = 1; press <= std::size(Controller::fadeSteps); ++press) {
        EXPECT_EQ(controller.key(Key::F), Command::None);
        EXPECT_EQ(scene.getFade().getTransparency(), Controller::fadeSteps[press % std::size(Controller::fadeSteps)])
            << "press " << press;
    }
}

TEST_F(ControllerTest, ASwitchesThePillarsManualAlphaOnAndRestoresTheirMaterialExactly)
{
    const Tarn::ColourValue diffuse = glassPass().getDiffuse();
    const unsigned short units = glassPass().getNumTextureUnitStates();
    ASSERT_FALSE(glassPass().isTransparent());

    controller.key(Key::A);
    EXPECT_TRUE(scene.getGlass().getManualAlphaEnabled());
    EXPECT_TRUE(glassPass().isTransparent());
    ASSERT_EQ(glassPass().getNumTextureUnitStates(), units + 1);
    const Tarn::LayerBlendModeEx& alpha = glassPass().getTextureUnitState(units)->getAlphaBlendMode();
    EXPECT_EQ(alpha.source1, Tarn::LBS_MANUAL);
    EXPECT_EQ(alpha.alphaArg1, Controller::pillarAlpha);

    controller.key(Key::A);
    EXPECT_FALSE(scene.getGlass().getManualAlphaEnabled());
    EXPECT_FALSE(glassPass().isTransparent());
    EXPECT_EQ(glassPass().getNumTextureUnitStates(), units);
    EXPECT_EQ(glassPass().getDiffuse(), diffuse);
}

TEST_F(ControllerTest, CHidesAndShowsTheCompass)
{
    const Tarn::Overlay* overlay = Tarn::OverlayManager::getSingleton().getByName("mOverLaycompass");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    controller.key(Key::C);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(controller.isCompassShown());
    controller.key(Key::C);
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(ControllerTest, GGhostsEverythingButThePillarsAndTheCompassAndASecondGRestoresIt)
{
    Tarn::SceneManager& manager = *scene.getCamera().getSceneManager();
    const auto materialOf = [&](const char* entity) {
        return manager.getEntity(entity)->getSubEntity(0)->getMaterialName();
    };
    const Tarn::String twin = materialOf("twin"), pillar = materialOf("pillarA");
    const Tarn::String arrow = materialOf("compassxcompassNameAxis");

    controller.key(Key::G);
    EXPECT_TRUE(controller.isGhosted());
    controller.advance(2.0f);
    const Tarn::MaterialPtr ghost = manager.getEntity("twin")->getSubEntity(0)->getMaterial();
    EXPECT_NE(ghost->getName(), twin);
    EXPECT_TRUE(ghost->getTechnique(0)->getPass(0)->isTransparent());
    EXPECT_EQ(materialOf("pillarA"), pillar);
    EXPECT_EQ(materialOf("compassxcompassNameAxis"), arrow);

    controller.key(Key::G);
    controller.advance(2.0f);
    EXPECT_FALSE(controller.isGhosted());
    EXPECT_EQ(materialOf("twin"), twin);
}

TEST_F(ControllerTest, SpacePausesTheWaveAndASecondSpaceLetsItGoOn)
{
    const Tarn::Line3D& line = scene.getLine();
    const Tarn::Vector3 start = line.getPoint(10);
    controller.advance(0.5f);
    const Tarn::Vector3 moved = line.getPoint(10);
    EXPECT_NE(moved.y, start.y) << "the wave moves while it runs";

    controller.key(Key::Space);
    EXPECT_TRUE(controller.isWavePaused());
    controller.advance(0.5f);
    EXPECT_EQ(line.getPoint(10).y, moved.y);

    controller.key(Key::Space);
    controller.advance(0.5f);
    EXPECT_NE(line.getPoint(10).y, moved.y);
}

TEST_F(ControllerTest, KeysThatTheShellCarriesOutComeBackAsCommands)
{
    const struct {
        Key key;
        Command command;
    } cases[] = {{Key::P, Command::SaveFrame}, {Key::H, Command::PrintHelp}, {Key::Escape, Command::Quit}};
    for (const auto& c : cases)
        EXPECT_EQ(controller.key(c.key), c.command) << static_cast<int>(c.key);
}

TEST_F(ControllerTest, AResizeKeepsTheCompassAtItsOffsetFromTheBottomRightCorner)
{
    const struct {
        unsigned int width, height;
    } sizes[] = {{WIDTH, HEIGHT}, {640, 300}, {300, 500}};
    for (const auto& size : sizes) {
        controller.resize(size.width, size.height);
        root.renderOneFrame();
        EXPECT_EQ(scene.getTarget().getWidth(), size.width);
        EXPECT_EQ(scene.getTarget().getHeight(), size.height);
        EXPECT_FLOAT_EQ(scene.getCamera().getAspectRatio(), float(size.width) / float(size.height));
        const std::array<float, 2> pixel = project(compassPosition());
        EXPECT_NEAR(pixel[0], float(size.width) - Demo::DemoScene::compassMargin, 0.5f) << size.width;
        EXPECT_NEAR(pixel[1], float(size.height) - Demo::DemoScene::compassMargin, 0.5f) << size.height;
    }
}

// A shell's device pixel ratio reaches the compass, whose margin counts in logical pixels.
TEST_F(ControllerTest, TheDevicePixelRatioSetsTheCompassMarginInDevicePixels)
{
    for (const float ratio : {2.0f, 1.5f, 1.0f}) {
        controller.setDevicePixelRatio(ratio);
        root.renderOneFrame();
        EXPECT_EQ(scene.getCompass().getDevicePixelRatio(), ratio);
        const std::array<float, 2> pixel = project(compassPosition());
        const float margin = Demo::DemoScene::compassMargin * ratio;
        EXPECT_NEAR(pixel[0], float(WIDTH) - margin, 0.5f) << ratio;
        EXPECT_NEAR(pixel[1], float(HEIGHT) - margin, 0.5f) << ratio;
    }
}

// Pointer input, as a shell hands it over: framebuffer pixels of the last frame drawn.
class ControllerPointerTest : public ControllerTest {
protected:
    void SetUp() override { root.renderOneFrame(); }

    // A pixel whose click asks for that view, as the last frame drew the compass: where it is drawn, or
    // with a tolerance, where nothing is drawn but the view's arrow, letter or handle lies that near.
    std::array<int, 2> pixelOf(Tarn::ViewAxis view, Tarn::Real tolerance = 0)
    {
        // The compass's corner, every other pixel where it is drawn (its parts are wider than that), every
        // pixel beside them.
        const Tarn::CompassPicker picker(scene.getCompass());
        constexpr int corner = 2 * Demo::DemoScene::compassMargin;
        const int step = tolerance == 0 ? 2 : 1;
        for (int y = int(HEIGHT) - corner; y < int(HEIGHT); y += step)
            for (int x = int(WIDTH) - corner; x < int(WIDTH); x += step)
                if (picker.pickView(x, y, tolerance) == view && (tolerance == 0 || !picker.pickView(x, y)))
                    return {x, y};
        ADD_FAILURE() << "the compass offers no view " << static_cast<int>(view) << " within " << tolerance;
        return {0, 0};
    }

    // A click at the pixel, then time for the snap to end and a frame.
    void clickAt(const std::array<int, 2>& pixel)
    {
        controller.pointerDown(float(pixel[0]) + 0.5f, float(pixel[1]) + 0.5f);
        controller.pointerUp(float(pixel[0]) + 0.5f, float(pixel[1]) + 0.5f);
        controller.advance(1.0f);
        root.renderOneFrame();
    }

    float distance() const { return scene.getCamera().getPosition().distance(controller.getNavigator().getTarget()); }

    // The camera's yaw about the up axis and its pitch, in radians, from its orientation.
    std::array<float, 2> turn() const
    {
        const Tarn::Quaternion orientation = scene.getCamera().getOrientation();
        const Tarn::Vector3 right = orientation.xAxis(), back = orientation.zAxis();
        return {std::atan2(-right.z, right.x), std::atan2(back.y, std::hypot(back.x, back.z))};
    }
    // How far the camera turned since that turn(), the yaw the short way round.
    std::array<float, 2> turnedSince(const std::array<float, 2>& before) const
    {
        const std::array<float, 2> now = turn();
        return {std::remainder(now[0] - before[0], Tarn::Math::TWO_PI), now[1] - before[1]};
    }
};

// Right turns the camera leftward about the up axis, down raises it: by the pixels dragged, the slop's
// first pixels too, times the navigator's orbit speed.
TEST_F(ControllerPointerTest, ADragTurnsByItsPixelsTimesTheOrbitSpeed)
{
    const float perPixel = controller.getNavigator().getOrbitSpeed().valueRadians();
    ASSERT_GT(perPixel, 0.0f);
    const std::array<float, 2> before = turn();
    controller.pointerDown(100, 100);
    controller.pointerMove(101, 101); // within the slop
    for (int step = 1; step <= 9; ++step)
        controller.pointerMove(100 + 10.0f * float(step), 100 + 4.0f * float(step));
    controller.pointerUp(190, 136);
    const std::array<float, 2> turned = turnedSince(before);
    EXPECT_NEAR(turned[0], -90 * perPixel, 1e-4f);
    EXPECT_NEAR(turned[1], 36 * perPixel, 1e-4f);
}

TEST_F(ControllerPointerTest, ADragTurnsTheCameraAboutTheCentreAtItsDistance)
{
    const Tarn::Vector3 start = scene.getCamera().getPosition();
    const float startDistance = distance();
    controller.pointerDown(100, 100);
    for (int x = 110; x <= 200; x += 10)
        controller.pointerMove(float(x), 100);
    controller.pointerUp(200, 100);

    const Tarn::Vector3 end = scene.getCamera().getPosition();
    EXPECT_GT(end.distance(start), 100.0f);
    EXPECT_NEAR(distance(), startDistance, 0.01f * startDistance);
    EXPECT_NEAR(end.y, start.y, 1.0f) << "a sideways drag turns about the up axis";
    TarnTest::expectNear(scene.getCamera().getDirection(),
                         (controller.getNavigator().getTarget() - end).normalisedCopy(), 1e-3f);
}

TEST_F(ControllerPointerTest, APressThatMovesLessThanTheSlopIsAClickThatTurnsNothing)
{
    const Tarn::Vector3 start = scene.getCamera().getPosition();
    const float inside = Controller::clickSlop * 0.5f;
    controller.pointerDown(100, 100);
    controller.pointerMove(100 + inside, 100);
    controller.pointerUp(100 + inside, 100);
    controller.advance(1.0f);
    EXPECT_EQ(scene.getCamera().getPosition(), start);
    EXPECT_FALSE(controller.getNavigator().isSnapping());
}

// A move short of the slop, however it is split between x and y, leaves a click; one at or past it is a
// drag, which turns the view by every pixel of the move.
TEST_F(ControllerPointerTest, TheSlopIsADistanceInPixels)
{
    const float slop = Controller::clickSlop;
    const float perPixel = controller.getNavigator().getOrbitSpeed().valueRadians();
    const struct {
        float dx, dy;
        bool click;
    } cases[] = {
        {0.9f * slop, 0, true},
        {0, -0.9f * slop, true},
        {0.65f * slop, 0.65f * slop, true},
        {-0.95f * slop, 0, true},
        {slop, 0, false},
        {1.1f * slop, 0, false},
        {0, 1.1f * slop, false},
        {-0.75f * slop, 0.75f * slop, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "a move of " << c.dx << ", " << c.dy << " with a slop of " << slop);
        const Tarn::Vector3 start = scene.getCamera().getPosition();
        const std::array<float, 2> before = turn();
        controller.pointerDown(100, 100);
        controller.pointerMove(100 + c.dx, 100 + c.dy);
        controller.pointerUp(100 + c.dx, 100 + c.dy);
        if (c.click) {
            EXPECT_EQ(scene.getCamera().getPosition(), start);
        } else {
            const std::array<float, 2> turned = turnedSince(before);
            EXPECT_NEAR(turned[0], -c.dx * perPixel, 1e-4f);
            EXPECT_NEAR(turned[1], c.dy * perPixel, 1e-4f);
        }
    }
}

// A click on an arrow, letter or handle snaps to its view, a second on the same part (now the axis of the
// view shown) to the opposite one; a first click a few pixels beside an arrow, within the tolerance, as well.
TEST_F(ControllerPointerTest, AClickOnAnArrowOrHandleSnapsToItsViewAndASecondToTheOppositeOne)
{
    const Tarn::ViewAxis views[] = {Tarn::ViewAxis::PositiveX, Tarn::ViewAxis::NegativeX, Tarn::ViewAxis::PositiveY,
                                    Tarn::ViewAxis::NegativeY, Tarn::ViewAxis::PositiveZ, Tarn::ViewAxis::NegativeZ};
    for (const Tarn::Real tolerance : {Tarn::Real(0), Controller::clickTolerance - 1})
        for (const Tarn::ViewAxis view : views) {
            // Beside a shaft: in this view the handles lie nearer other parts than they are wide.
            if (tolerance > 0 && Tarn::CameraNavigator::viewAxisDirection(view).dotProduct(Tarn::Vector3(1, 1, 1)) < 0)
                continue;
            SCOPED_TRACE(::testing::Message()
                         << "view " << static_cast<int>(view) << ", " << tolerance << " px beside");
            // A drag in between: the compass shows every arrow from aside, and the click comes fresh.
            controller.pointerDown(100, 100);
            controller.pointerUp(130, 80);
            root.renderOneFrame();
            // The second click is on the same part where the view now shows it, pointing at the viewer.
            for (const bool second : {false, true}) {
                clickAt(pixelOf(view, second ? 0 : tolerance));
                const Tarn::ViewAxis shown = second ? Tarn::CameraNavigator::opposite(view) : view;
                EXPECT_EQ(controller.getNavigator().getView(), shown) << (second ? "second click" : "first click");
                const Tarn::Vector3 expected = controller.getNavigator().getTarget() +
                                               Tarn::CameraNavigator::viewAxisDirection(shown) * distance();
                TarnTest::expectNear(scene.getCamera().getPosition(), expected, 0.01f);
            }
        }
}

TEST_F(ControllerPointerTest, ADragThatStartsOnTheCompassTurnsTheViewInsteadOfSnapping)
{
    const std::array<int, 2> x = pixelOf(Tarn::ViewAxis::PositiveX);
    const Tarn::Vector3 start = scene.getCamera().getPosition();
    controller.pointerDown(float(x[0]), float(x[1]));
    controller.pointerMove(float(x[0]) - 40, float(x[1]));
    controller.pointerUp(float(x[0]) - 40, float(x[1]));
    controller.advance(1.0f);
    EXPECT_FALSE(controller.getNavigator().getView().has_value());
    EXPECT_GT(scene.getCamera().getPosition().distance(start), 10.0f);
}

// With no button down, the pointer highlights what a click there would pick, on it or within the click
// tolerance beside it, and nothing once it is off the compass.
TEST_F(ControllerPointerTest, AMoveHighlightsThePartAClickWouldPickAndMovingOffClearsIt)
{
    const Tarn::AnchoredCompass& compass = scene.getCompass();
    // Turned so that the compass shows every part from aside.
    controller.pointerDown(100, 100);
    controller.pointerUp(130, 80);
    root.renderOneFrame();
    const Tarn::ViewAxis views[] = {Tarn::ViewAxis::PositiveX, Tarn::ViewAxis::NegativeX, Tarn::ViewAxis::PositiveY,
                                    Tarn::ViewAxis::NegativeY, Tarn::ViewAxis::PositiveZ, Tarn::ViewAxis::NegativeZ};
    for (const Tarn::ViewAxis view : views) {
        SCOPED_TRACE(::testing::Message() << "view " << static_cast<int>(view));
        const std::array<int, 2> on = pixelOf(view);
        controller.pointerMove(float(on[0]) + 0.5f, float(on[1]) + 0.5f);
        EXPECT_EQ(compass.getHighlight(), view);
        controller.pointerMove(100, 100);
        EXPECT_EQ(compass.getHighlight(), std::nullopt);
    }
    const std::array<int, 2> beside = pixelOf(Tarn::ViewAxis::PositiveX, Controller::clickTolerance - 1);
    controller.pointerMove(float(beside[0]) + 0.5f, float(beside[1]) + 0.5f);
    EXPECT_EQ(compass.getHighlight(), Tarn::ViewAxis::PositiveX);
}

// Leaving the picture, or pressing the button, clears the highlight, which a drag across the compass
// does not bring back.
TEST_F(ControllerPointerTest, LeavingOrPressingClearsTheHighlight)
{
    const Tarn::AnchoredCompass& compass = scene.getCompass();
    const std::array<int, 2> x = pixelOf(Tarn::ViewAxis::PositiveX);
    const std::array<int, 2> y = pixelOf(Tarn::ViewAxis::PositiveY);
    controller.pointerMove(float(x[0]), float(x[1]));
    ASSERT_EQ(compass.getHighlight(), Tarn::ViewAxis::PositiveX);
    controller.pointerLeave();
    EXPECT_EQ(compass.getHighlight(), std::nullopt);

    controller.pointerMove(float(x[0]), float(x[1]));
    ASSERT_EQ(compass.getHighlight(), Tarn::ViewAxis::PositiveX);
    controller.pointerDown(float(x[0]), float(x[1]));
    EXPECT_EQ(compass.getHighlight(), std::nullopt);
    controller.pointerMove(float(y[0]), float(y[1]));
    EXPECT_EQ(compass.getHighlight(), std::nullopt) << "while dragging";
    controller.pointerUp(float(y[0]), float(y[1]));
    EXPECT_EQ(compass.getHighlight(), std::nullopt);
}

TEST_F(ControllerPointerTest, TheWheelDividesTheDistanceStepByStepWithinItsBounds)
{
    const float start = distance();
    controller.wheel(2);
    EXPECT_NEAR(distance(), start / (Controller::zoomPerStep * Controller::zoomPerStep), 0.01f * start);
    controller.wheel(-2);
    EXPECT_NEAR(distance(), start, 0.01f * start);
    controller.wheel(100);
    EXPECT_NEAR(distance(), Controller::closest, 0.01f * Controller::closest);
    controller.wheel(-100);
    EXPECT_NEAR(distance(), Controller::farthest, 0.01f * Controller::farthest);
}

TEST_F(ControllerTest, TheKeyHelpNamesEveryKey)
{
    const std::string help = Controller::keyHelp();
    for (const char* key : {"drag", "wheel", "compass", "F ", "A ", "G ", "C ", "Space", "H "})
        EXPECT_NE(help.find(key), std::string::npos) << key;
    // A page neither writes files nor quits: those two are the window's alone.
    const std::string window = Controller::windowKeyHelp();
    for (const char* key : {"P ", "Esc"}) {
        EXPECT_EQ(help.find(key), std::string::npos) << key;
        EXPECT_NE(window.find(key), std::string::npos) << key;
    }
}

} // namespace
