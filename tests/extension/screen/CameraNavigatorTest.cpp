#include <TarnExtension/CameraNavigator.h>

#include <ExpectNear.h>
#include <ExpectTarnException.h>
#include <SceneFixture.h>

#include <cmath>
#include <limits>

using namespace Tarn;
using TarnTest::expectNear;
using TarnTest::throwsTarn;

namespace {

// Each view as a graphics programmer would write it down: where the camera stands seen from the target,
// and which way are right and up on the screen.
struct CanonicalView {
    ViewAxis view;
    const char* name;
    Vector3 side, right, up;
};

const CanonicalView canonicalViews[] = {
    {ViewAxis::PositiveX, "+X", {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    {ViewAxis::NegativeX, "-X", {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {ViewAxis::PositiveY, "+Y", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
    {ViewAxis::NegativeY, "-Y", {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    {ViewAxis::PositiveZ, "+Z", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    {ViewAxis::NegativeZ, "-Z", {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
};

// The orientation the engine builds from a view's axes: camera x right, y up, z away from the target.
Quaternion engineOrientation(const CanonicalView& v)
{
    Quaternion q;
    q.FromAxes(v.right, v.up, v.side);
    return q;
}

// The angle between two orientations, in radians.
Real angleBetween(const Quaternion& a, const Quaternion& b)
{
    return 2 * std::acos(std::min<Real>(1, std::fabs(a.Dot(b))));
}

class CameraNavigatorTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        camera->setPosition(target + Vector3(300, 200, 400));
        camera->lookAt(target);
        Math::SeedRandom(2024);
    }

    // Exactly the view's orientation, and its place at that distance to float rounding.
    void expectExactly(const CanonicalView& v, Real distance) const
    {
        const Quaternion expected = engineOrientation(v);
        const Quaternion& actual = camera->getOrientation();
        EXPECT_EQ(actual.w, expected.w);
        EXPECT_EQ(actual.x, expected.x);
        EXPECT_EQ(actual.y, expected.y);
        EXPECT_EQ(actual.z, expected.z);
        const Vector3 place = target + v.side * distance;
        EXPECT_FLOAT_EQ(camera->getPosition().x, place.x);
        EXPECT_FLOAT_EQ(camera->getPosition().y, place.y);
        EXPECT_FLOAT_EQ(camera->getPosition().z, place.z);
    }

    // The camera looks at the target from that distance.
    void expectLooksAtTarget(Real distance, Real tolerance = 1e-4f) const
    {
        const Vector3 toTarget = target - camera->getPosition();
        EXPECT_NEAR(toTarget.length(), distance, distance * tolerance);
        EXPECT_NEAR(camera->getDirection().dotProduct(toTarget.normalisedCopy()), 1, tolerance);
    }

    static Real random(Real from, Real to) { return from + (to - from) * Math::UnitRandom(); }

    const Vector3 target{10, -20, 5};
};

TEST_F(CameraNavigatorTest, SnapsAtOnceOntoEachCanonicalView)
{
    CameraNavigator navigator(camera, target);
    const Real distance = navigator.getDistance();
    for (const CanonicalView& v : canonicalViews) {
        SCOPED_TRACE(v.name);
        camera->setPosition(target + Vector3(300, 200, 400));
        camera->lookAt(target);
        navigator.snapTo(v.view, 0);
        EXPECT_FALSE(navigator.isSnapping());
        expectExactly(v, distance);
        EXPECT_EQ(navigator.getView(), v.view);
        // On the screen: right, up and the look toward the target are the view's.
        expectNear(camera->getOrientation().xAxis(), v.right, 1e-6f);
        expectNear(camera->getOrientation().yAxis(), v.up, 1e-6f);
        expectNear(camera->getDirection(), -v.side, 1e-6f);
        EXPECT_EQ(CameraNavigator::viewAxisDirection(v.view), v.side);
    }
}

TEST_F(CameraNavigatorTest, ASnapEndsExactlyOnTheViewAfterAThousandRandomOrbits)
{
    CameraNavigator navigator(camera, target);
    for (const CanonicalView& v : canonicalViews) {
        SCOPED_TRACE(v.name);
        for (int i = 0; i < 1000; ++i) {
            navigator.orbit(random(-200, 200), random(-200, 200));
            if (i % 100 == 0)
                navigator.zoom(random(0.8f, 1.25f));
        }
        const Real distance = navigator.getDistance();
        navigator.snapTo(v.view);
        // Frames of uneven length, as a window's are.
        for (int frame = 0; frame < 1000 && navigator.isSnapping(); ++frame)
            navigator.update(random(0.001f, 0.04f));
        EXPECT_FALSE(navigator.isSnapping());
        expectExactly(v, distance);
    }
}

TEST_F(CameraNavigatorTest, ASnapEasesInAndOutAboutTheTargetOverAQuarterSecond)
{
    CameraNavigator navigator(camera, target);
    const Real distance = navigator.getDistance();
    const Quaternion start = camera->getOrientation();
    const Quaternion end = engineOrientation(canonicalViews[4]);
    const Real total = angleBetween(start, end);
    navigator.snapTo(ViewAxis::PositiveZ);
    EXPECT_TRUE(navigator.isSnapping());
    EXPECT_EQ(camera->getOrientation(), start); // nothing moves before the first update

    // Sixty frames a second: the turn grows slowly, fastest mid-way, and slows down into the view.
    const Real frame = 1.0f / 60;
    Real turned = 0, fastest = 0, previousStep = 0;
    int fastestFrame = -1, frames = 0;
    while (navigator.isSnapping()) {
        navigator.update(frame);
        ++frames;
        const Real now = total - angleBetween(camera->getOrientation(), end);
        const Real step = now - turned;
        EXPECT_GT(step, 0) << "frame " << frames;
        if (frames == 1) {
            EXPECT_LT(now, total * 0.02f); // 1/15 of the time, well under 1/15 of the turn
        }
        if (step > fastest) {
            fastest = step;
            fastestFrame = frames;
        }
        turned = now;
        previousStep = step;
        if (navigator.isSnapping()) {
            SCOPED_TRACE(testing::Message() << "frame " << frames);
            expectLooksAtTarget(distance);
            EXPECT_EQ(navigator.getView(), ViewAxis::PositiveZ);
        }
    }
    EXPECT_EQ(frames, 15); // 0.25 s
    EXPECT_NEAR(fastestFrame, 8, 1);
    EXPECT_LT(previousStep, fastest / 4);
    // Half the time is half the turn.
    navigator.snapTo(ViewAxis::PositiveX);
    navigator.update(0.125f);
    EXPECT_NEAR(angleBetween(camera->getOrientation(), end), Math::HALF_PI / 2, 1e-3f);
}

// From any view to any other, the turn never shows the world upside down, not even half-way round to the
// opposite side.
TEST_F(CameraNavigatorTest, ASnapBetweenViewsNeverTurnsTheCameraUpsideDown)
{
    CameraNavigator navigator(camera, target);
    const Real distance = navigator.getDistance();
    for (const CanonicalView& from : canonicalViews)
        for (const CanonicalView& to : canonicalViews) {
            if (&from == &to)
                continue;
            SCOPED_TRACE(testing::Message() << from.name << " to " << to.name);
            camera->setOrientation(engineOrientation(from));
            camera->setPosition(target + from.side * distance);
            navigator.snapTo(to.view);
            Real lowest = 1;
            while (navigator.isSnapping()) {
                navigator.update(0.01f);
                lowest = std::min(lowest, camera->getOrientation().yAxis().y);
            }
            EXPECT_GT(lowest, -1e-6f);
            expectExactly(to, distance);
        }
}

// q and -q are the same orientation: either way the snap turns the shorter way round, a quarter turn here.
TEST_F(CameraNavigatorTest, ASnapTurnsTheShorterWayRound)
{
    CameraNavigator navigator(camera, target);
    const Real distance = navigator.getDistance();
    for (const Real sign : {1.0f, -1.0f}) {
        SCOPED_TRACE(sign);
        const Quaternion start = engineOrientation(canonicalViews[4]);
        camera->setOrientation(Quaternion(start.w * sign, start.x * sign, start.y * sign, start.z * sign));
        camera->setPosition(target + canonicalViews[4].side * distance);
        navigator.snapTo(ViewAxis::PositiveX);
        Real farthest = 0;
        while (navigator.isSnapping()) {
            navigator.update(0.01f);
            farthest = std::max(farthest, angleBetween(camera->getOrientation(), start));
        }
        EXPECT_NEAR(farthest, Math::HALF_PI, 1e-3f);
        expectExactly(canonicalViews[0], distance);
    }
}

TEST_F(CameraNavigatorTest, SnappingToTheViewShownTurnsToTheOppositeSide)
{
    CameraNavigator navigator(camera, target);
    const Real distance = navigator.getDistance();
    const struct {
        const CanonicalView& asked;
        const CanonicalView& reached;
    } clicks[] = {{canonicalViews[0], canonicalViews[0]}, {canonicalViews[0], canonicalViews[1]},
                  {canonicalViews[0], canonicalViews[0]}, {canonicalViews[2], canonicalViews[2]},
                  {canonicalViews[2], canonicalViews[3]}, {canonicalViews[3], canonicalViews[2]},
                  {canonicalViews[5], canonicalViews[5]}, {canonicalViews[5], canonicalViews[4]}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(testing::Message() << "asked " << click.asked.name);
        navigator.snapTo(click.asked.view);
        EXPECT_EQ(navigator.getView(), click.reached.view);
        navigator.update(1);
        expectExactly(click.reached, distance);
    }

    // Asked again while it turns toward a view: the other side of it.
    navigator.snapTo(ViewAxis::PositiveY);
    navigator.update(0.05f);
    navigator.snapTo(ViewAxis::PositiveY);
    EXPECT_EQ(navigator.getView(), ViewAxis::NegativeY);
    navigator.update(1);
    expectExactly(canonicalViews[3], distance);
}

TEST_F(CameraNavigatorTest, ASnapAskedForDuringAnotherStartsWhereTheCameraIs)
{
    CameraNavigator navigator(camera, target);
    const Real distance = navigator.getDistance();
    navigator.snapTo(ViewAxis::PositiveX);
    const Real frame = 1.0f / 60;
    for (int i = 0; i < 7; ++i)
        navigator.update(frame);
    const Vector3 midway = camera->getPosition();
    const Quaternion turned = camera->getOrientation();
    navigator.update(frame);
    const Real stepBefore = (camera->getPosition() - midway).length();
    camera->setPosition(midway);
    camera->setOrientation(turned);

    navigator.snapTo(ViewAxis::NegativeY);
    EXPECT_EQ(camera->getPosition(), midway);
    EXPECT_EQ(camera->getOrientation(), turned);
    // The new snap sets out slowly from there: its first step is a fraction of the step the first one made.
    navigator.update(frame);
    EXPECT_LT((camera->getPosition() - midway).length(), stepBefore / 2);
    EXPECT_LT(angleBetween(camera->getOrientation(), turned), 0.05f);
    expectLooksAtTarget(distance);
    navigator.update(1);
    expectExactly(canonicalViews[3], distance);
}

TEST_F(CameraNavigatorTest, ACameraNotLookingAtTheTargetComesRoundWithoutAJump)
{
    camera->setPosition(target + Vector3(0, 0, 500));
    camera->lookAt(target + Vector3(200, 50, 0));
    CameraNavigator navigator(camera, target);
    const Vector3 start = camera->getPosition();
    navigator.snapTo(ViewAxis::PositiveX);
    Vector3 last = start;
    Real largest = 0;
    while (navigator.isSnapping()) {
        navigator.update(1.0f / 120);
        largest = std::max(largest, (camera->getPosition() - last).length());
        last = camera->getPosition();
    }
    // A quarter turn of radius 500 over 30 frames: no frame moves more than twice the even share.
    EXPECT_LT(largest, 2 * 500 * Math::HALF_PI / 30);
    expectExactly(canonicalViews[0], 500);
}

TEST_F(CameraNavigatorTest, OrbitTurnsLikeATurntable)
{
    CameraNavigator navigator(camera, target);
    navigator.setOrbitSpeed(Radian(0.01f));
    navigator.snapTo(ViewAxis::PositiveZ, 0);
    const Real distance = navigator.getDistance();

    // Dragged right: the camera goes left round world +Y, at the same height, still upright.
    navigator.orbit(50, 0);
    expectNear(camera->getPosition(), target + Vector3(-std::sin(0.5f), 0, std::cos(0.5f)) * distance, 1e-3f);
    EXPECT_NEAR(camera->getOrientation().xAxis().y, 0, 1e-6f);
    expectLooksAtTarget(distance);
    EXPECT_EQ(navigator.getView(), std::nullopt);

    // Dragged down: it rises, and the vertical orbit stops short of the pole.
    navigator.orbit(0, 30);
    EXPECT_NEAR((camera->getPosition() - target).y, std::sin(0.3f) * distance, 1e-3f);
    navigator.orbit(0, 1e6f);
    const Real top = (camera->getPosition() - target).y / distance;
    EXPECT_LT(top, 1 - 1e-5f);
    EXPECT_GT(top, std::cos(0.011f));
    EXPECT_NEAR(camera->getOrientation().xAxis().y, 0, 1e-6f);
    expectLooksAtTarget(distance);
    navigator.orbit(0, -1e6f);
    const Real bottom = (camera->getPosition() - target).y / distance;
    EXPECT_NEAR(bottom, -top, 1e-6f);

    // Snapped onto the top, a sideways drag spins the view about the pole; a drag up brings it off.
    navigator.snapTo(ViewAxis::PositiveY, 0);
    navigator.orbit(40, 0);
    expectNear(camera->getDirection(), Vector3::NEGATIVE_UNIT_Y, 1e-6f);
    expectNear(camera->getOrientation().xAxis(), Vector3(std::cos(0.4f), 0, std::sin(0.4f)), 1e-5f);
    navigator.orbit(0, -20);
    EXPECT_NEAR((camera->getPosition() - target).y, std::cos(0.2f) * distance, 1e-2f);
    expectLooksAtTarget(distance);
}

TEST_F(CameraNavigatorTest, ZoomMovesAlongTheLineToTheTargetAndKeepsTheView)
{
    CameraNavigator navigator(camera, target);
    navigator.snapTo(ViewAxis::NegativeZ, 0);
    const Real distance = navigator.getDistance();
    const Quaternion orientation = camera->getOrientation();
    navigator.zoom(2);
    EXPECT_EQ(camera->getOrientation(), orientation);
    expectNear(camera->getPosition(), target + Vector3(0, 0, -distance / 2));
    EXPECT_EQ(navigator.getView(), ViewAxis::NegativeZ);
    navigator.zoom(0.25f);
    expectNear(camera->getPosition(), target + Vector3(0, 0, -distance * 2), 1e-3f);
    EXPECT_EQ(camera->getOrientation(), orientation);
}

TEST_F(CameraNavigatorTest, OrbitAndZoomCancelASnapInProgress)
{
    CameraNavigator navigator(camera, target);
    const struct {
        const char* name;
        void (*act)(CameraNavigator&);
    } interruptions[] = {{"orbit", [](CameraNavigator& n) { n.orbit(3, 2); }},
                         {"zoom", [](CameraNavigator& n) { n.zoom(1.1f); }}};
    for (const auto& interruption : interruptions) {
        SCOPED_TRACE(interruption.name);
        navigator.snapTo(ViewAxis::PositiveY, 0);
        navigator.snapTo(ViewAxis::PositiveX);
        navigator.update(0.1f);
        interruption.act(navigator);
        EXPECT_FALSE(navigator.isSnapping());
        const Vector3 position = camera->getPosition();
        const Quaternion orientation = camera->getOrientation();
        navigator.update(1);
        EXPECT_EQ(camera->getPosition(), position);
        EXPECT_EQ(camera->getOrientation(), orientation);
        EXPECT_EQ(navigator.getView(), std::nullopt);
    }
}

TEST_F(CameraNavigatorTest, FrameStartedAdvancesTheSnapByTheFrameTime)
{
    CameraNavigator navigator(camera, target);
    const Real distance = navigator.getDistance();
    navigator.snapTo(ViewAxis::NegativeX, 0.5f);
    FrameEvent event;
    event.timeSinceLastFrame = 0.3f;
    EXPECT_TRUE(navigator.frameStarted(event));
    EXPECT_TRUE(navigator.isSnapping());
    EXPECT_TRUE(navigator.frameStarted(event));
    EXPECT_FALSE(navigator.isSnapping());
    expectExactly(canonicalViews[1], distance);
}

TEST_F(CameraNavigatorTest, RefusesWhatCannotBeDone)
{
    EXPECT_TRUE(throwsTarn([] { CameraNavigator(nullptr, Vector3::ZERO); }, Exception::ERR_INVALIDPARAMS, {"camera"}));
    CameraNavigator navigator(camera, target);
    const Real nan = std::numeric_limits<Real>::quiet_NaN(), inf = std::numeric_limits<Real>::infinity();
    for (Real seconds : {-0.1f, nan, inf}) {
        SCOPED_TRACE(seconds);
        EXPECT_TRUE(throwsTarn([&] { navigator.snapTo(ViewAxis::PositiveX, seconds); }, Exception::ERR_INVALIDPARAMS,
                               {"seconds"}));
    }
    for (Real factor : {0.0f, -2.0f, nan, inf}) {
        SCOPED_TRACE(factor);
        EXPECT_TRUE(throwsTarn([&] { navigator.zoom(factor); }, Exception::ERR_INVALIDPARAMS, {"zoom"}));
    }
    EXPECT_FALSE(navigator.isSnapping());
    camera->setPosition(target);
    EXPECT_TRUE(throwsTarn([&] { navigator.snapTo(ViewAxis::PositiveX); }, Exception::ERR_INVALID_STATE,
                           {camera->getName(), "target"}));
    EXPECT_FALSE(navigator.isSnapping());
}

// Refused pixels move nothing and leave a snap in progress running.
TEST_F(CameraNavigatorTest, OrbitRefusesPixelsThatAreNotFinite)
{
    CameraNavigator navigator(camera, target);
    navigator.snapTo(ViewAxis::PositiveX);
    navigator.update(0.1f);
    const Vector3 position = camera->getPosition();
    const Quaternion orientation = camera->getOrientation();
    const Real nan = std::numeric_limits<Real>::quiet_NaN(), inf = std::numeric_limits<Real>::infinity();
    const struct {
        Real dx, dy;
    } drags[] = {{nan, 0}, {0, nan}, {inf, 0}, {0, -inf}, {-inf, inf}};
    for (const auto& drag : drags) {
        SCOPED_TRACE(testing::Message() << drag.dx << ", " << drag.dy);
        EXPECT_TRUE(
            throwsTarn([&] { navigator.orbit(drag.dx, drag.dy); }, Exception::ERR_INVALIDPARAMS, {"orbit", "pixels"}));
        EXPECT_EQ(camera->getPosition(), position);
        EXPECT_EQ(camera->getOrientation(), orientation);
        EXPECT_TRUE(navigator.isSnapping());
    }
    navigator.update(1);
    expectExactly(canonicalViews[0], (position - target).length());
}

// Zooming out by a tiny factor would send the camera where its distance overflows, and no snap could be
// made from there.
TEST_F(CameraNavigatorTest, ZoomingOutPastAFiniteDistanceIsRefused)
{
    CameraNavigator navigator(camera, target);
    const Vector3 position = camera->getPosition();
    for (const Real tiny : {std::numeric_limits<Real>::denorm_min(), 1e-30f}) {
        SCOPED_TRACE(tiny);
        EXPECT_TRUE(throwsTarn([&] { navigator.zoom(tiny); }, Exception::ERR_INVALIDPARAMS, {"zoom", "not finite"}));
        EXPECT_EQ(camera->getPosition(), position);
    }
    // Twice by 1e-10: the first stays finite, the second would overflow the distance.
    navigator.zoom(1e-10f);
    const Vector3 far = camera->getPosition();
    EXPECT_TRUE(std::isfinite(navigator.getDistance()));
    EXPECT_TRUE(throwsTarn([&] { navigator.zoom(1e-10f); }, Exception::ERR_INVALIDPARAMS, {"zoom", "not finite"}));
    EXPECT_EQ(camera->getPosition(), far);
    navigator.snapTo(ViewAxis::PositiveY, 0);
    EXPECT_EQ(navigator.getView(), ViewAxis::PositiveY);
}

// A speed or a target that is not finite would put the camera at NaN at the next orbit or snap.
TEST_F(CameraNavigatorTest, SettersRefuseValuesThatAreNotFinite)
{
    CameraNavigator navigator(camera, target);
    const Real nan = std::numeric_limits<Real>::quiet_NaN(), inf = std::numeric_limits<Real>::infinity();
    for (const Real bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(
            throwsTarn([&] { navigator.setOrbitSpeed(Radian(bad)); }, Exception::ERR_INVALIDPARAMS, {"orbit speed"}));
        EXPECT_EQ(navigator.getOrbitSpeed().valueRadians(), 0.005f);
        for (const Vector3& wrong : {Vector3(bad, 0, 0), Vector3(0, bad, 0), Vector3(0, 0, bad)}) {
            EXPECT_TRUE(throwsTarn([&] { navigator.setTarget(wrong); }, Exception::ERR_INVALIDPARAMS, {"target"}));
            EXPECT_EQ(navigator.getTarget(), target);
        }
    }
    navigator.orbit(10, 10);
    EXPECT_TRUE(std::isfinite(camera->getPosition().length()));
}

// However often it zooms in, the camera stops at its near clip distance from the target, from where a
// snap still turns about the target; a camera already nearer stays, and zooming out moves it away.
TEST_F(CameraNavigatorTest, ZoomingInStopsAtTheNearClipDistance)
{
    camera->setNearClipDistance(20);
    CameraNavigator navigator(camera, target);
    const Vector3 direction = (camera->getPosition() - target).normalisedCopy();
    for (int i = 0; i < 100; ++i)
        navigator.zoom(10);
    EXPECT_NEAR(navigator.getDistance(), 20, 1e-3f);
    expectNear(camera->getPosition(), target + direction * 20, 1e-3f);
    const Real distance = navigator.getDistance();
    navigator.snapTo(ViewAxis::NegativeY, 0);
    expectExactly(canonicalViews[3], distance);

    camera->setNearClipDistance(50);
    const Vector3 nearer = camera->getPosition();
    navigator.zoom(2);
    EXPECT_EQ(camera->getPosition(), nearer);
    navigator.zoom(0.5f);
    EXPECT_NEAR(navigator.getDistance(), 2 * distance, 1e-3f);
}

// A camera so far out, or at no place at all, that its distance to the target is not finite.
TEST_F(CameraNavigatorTest, ASnapRefusesADistanceThatIsNotFinite)
{
    CameraNavigator navigator(camera, target);
    const Real nan = std::numeric_limits<Real>::quiet_NaN(), inf = std::numeric_limits<Real>::infinity();
    for (const Vector3& place : {Vector3(3e19f, 3e19f, 0), Vector3(inf, 0, 0), Vector3(0, nan, 0)}) {
        SCOPED_TRACE(testing::Message() << place.x << ", " << place.y << ", " << place.z);
        camera->setPosition(place);
        const Quaternion orientation = camera->getOrientation();
        EXPECT_TRUE(throwsTarn([&] { navigator.snapTo(ViewAxis::PositiveZ, 0); }, Exception::ERR_INVALID_STATE,
                               {camera->getName(), "distance"}));
        EXPECT_FALSE(navigator.isSnapping());
        EXPECT_EQ(camera->getOrientation(), orientation);
    }
}

// Destroyed in the middle of a snap: the frames that follow touch nothing, and every call that needs the
// camera names it.
TEST_F(CameraNavigatorTest, ACameraDestroyedLeavesTheFramesAloneAndTheCallsRefused)
{
    CameraNavigator navigator(camera, target);
    EXPECT_EQ(navigator.getCamera(), camera);
    navigator.snapTo(ViewAxis::PositiveX);
    navigator.update(0.1f);
    scene->destroyCamera("eye");
    EXPECT_EQ(navigator.getCamera(), nullptr);
    EXPECT_FALSE(navigator.isSnapping());
    navigator.update(0.05f);
    FrameEvent event;
    event.timeSinceLastFrame = 1;
    EXPECT_TRUE(navigator.frameStarted(event));
    root->renderOneFrame();

    const struct {
        const char* name;
        void (*call)(CameraNavigator&);
    } calls[] = {{"getDistance", [](CameraNavigator& n) { (void)n.getDistance(); }},
                 {"getView", [](CameraNavigator& n) { (void)n.getView(); }},
                 {"snapTo", [](CameraNavigator& n) { n.snapTo(ViewAxis::NegativeZ, 0); }},
                 {"orbit", [](CameraNavigator& n) { n.orbit(3, 2); }},
                 {"zoom", [](CameraNavigator& n) { n.zoom(2); }}};
    for (const auto& call : calls) {
        SCOPED_TRACE(call.name);
        EXPECT_TRUE(throwsTarn([&] { call.call(navigator); }, Exception::ERR_INVALID_STATE, {"'eye'", "destroyed"}));
    }
    EXPECT_EQ(navigator.getTarget(), target);
}

} // namespace
