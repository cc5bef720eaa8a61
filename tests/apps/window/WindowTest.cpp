// tarn-viewer in a window on a virtual display, used as a person would: a drag, a click on the compass, a
// turn of the wheel, keys, a resize, each judged by the pictures that P writes.
#include "Pixels.h"
#include "WindowHarness.h"

#include <DemoScene.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace ViewerTest;

constexpr unsigned int WIDTH = 480;
constexpr unsigned int HEIGHT = 360;
constexpr int MARGIN = Demo::DemoScene::compassMargin;

// Degrees, counter-clockwise from the right, of a point seen from a centre on the screen.
float angleOf(float x, float y, float centreX, float centreY)
{
    return std::atan2(centreY - y, x - centreX) * 180.0f / 3.14159265f;
}

float angleBetween(float a, float b)
{
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180 ? 360 - d : d;
}

// What hiding the compass with C takes away from a picture: the pixels that differ, and their bounds.
struct CompassPixels {
    std::vector<bool> mask;
    int left, top, right, bottom; // inclusive; right < 0 when there are none
};

CompassPixels compassPixels(const Tarn::Image& shown, const Tarn::Image& hidden)
{
    CompassPixels found{std::vector<bool>(std::size_t(shown.width) * shown.height), int(shown.width), int(shown.height),
                        -1, -1};
    for (unsigned int y = 0; y < shown.height; ++y)
        for (unsigned int x = 0; x < shown.width; ++x) {
            if (std::equal(shown.pixel(x, y), shown.pixel(x, y) + 3, hidden.pixel(x, y)))
                continue;
            found.mask[std::size_t(y) * shown.width + x] = true;
            found.left = std::min(found.left, int(x));
            found.right = std::max(found.right, int(x));
            found.top = std::min(found.top, int(y));
            found.bottom = std::max(found.bottom, int(y));
        }
    return found;
}

// The sizes of the 4-connected groups of the compass's pixels that pass the test, largest first.
std::vector<int> groupSizes(const Tarn::Image& image, const CompassPixels& compass, const ColourTest& test)
{
    const int width = int(image.width), height = int(image.height);
    std::vector<bool> seen(compass.mask.size());
    const auto wanted = [&](int x, int y) {
        const std::size_t i = std::size_t(y) * width + x;
        const unsigned char* p = image.pixel(unsigned(x), unsigned(y));
        return compass.mask[i] && !seen[i] && test(p[0], p[1], p[2]);
    };
    std::vector<int> sizes;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!wanted(x, y))
                continue;
            int size = 0;
            seen[std::size_t(y) * width + x] = true;
            stack.assign(1, {x, y});
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++size;
                const std::pair<int, int> next[] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
                for (const auto& [nx, ny] : next)
                    if (nx >= 0 && ny >= 0 && nx < width && ny < height && wanted(nx, ny)) {
                        seen[std::size_t(ny) * width + nx] = true;
                        stack.push_back({nx, ny});
                    }
            }
            sizes.push_back(size);
        }
    std::sort(sizes.rbegin(), sizes.rend());
    return sizes;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string missing;
        if (!haveVirtualDisplayTools(missing)) {
            if (std::getenv("CI"))
                FAIL() << "the window tests need " << missing << " (Debian: xvfb xdotool)";
            GTEST_SKIP() << "no " << missing << " here (Debian: xvfb xdotool): the window tests are skipped";
        }
        display = std::make_unique<VirtualDisplay>();
        viewer = std::make_unique<ViewerSession>(*display, WIDTH, HEIGHT);
        // The wave would change every picture; everything else stands still between inputs.
        viewer->key("space");
    }

    // Every session ends as a person ends it, with Esc, and with status 0: under the sanitizers that is
    // also the check that nothing the session did leaked.
    void TearDown() override
    {
        if (viewer && !HasFailure()) {
            const std::optional<int> ended = viewer->getProcess().waitForExit(0);
            EXPECT_EQ(ended ? ended : viewer->quit(), 0) << viewer->getProcess().getErrors();
        }
        if (viewer && HasFailure())
            std::cout << "the viewer's pictures are in " << viewer->keepShots() << '\n';
        viewer.reset();
        display.reset();
    }

    // A square about the compass's centre, reaching as far as the centre stands from the corner.
    static Rect compassArea(const Tarn::Image& image)
    {
        return {int(image.width) - 2 * MARGIN, int(image.height) - 2 * MARGIN, 2 * MARGIN, 2 * MARGIN};
    }
    // A square about the compass's centre that holds its arrows and none of its letters, which stand out
    // beyond half its radius.
    static Rect arrowArea(const Tarn::Image& image)
    {
        constexpr int half = static_cast<int>(Demo::DemoScene::compassPixelSize / 2);
        return {int(image.width) - MARGIN - half, int(image.height) - MARGIN - half, 2 * half, 2 * half};
    }
    static float compassX(const Tarn::Image& image) { return float(image.width) - MARGIN; }
    static float compassY(const Tarn::Image& image) { return float(image.height) - MARGIN; }

    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<ViewerSession> viewer;
};

TEST_F(WindowTest, ADragTurnsTheViewAndTheCompassTurnsWithIt)
{
    const Tarn::Image before = viewer->stillShot();
    viewer->drag(WIDTH / 2, HEIGHT / 2, WIDTH / 2 + 160, HEIGHT / 2);
    const Tarn::Image after = viewer->stillShot();

    // The crates swing round the centre; their flat faces keep many pixels, so look at where they are.
    const Blob cratesBefore = findColour(before, whole(before), isCrate);
    const Blob cratesAfter = findColour(after, whole(after), isCrate);
    ASSERT_GT(cratesBefore.count, 500);
    ASSERT_GT(cratesAfter.count, 500);
    EXPECT_GT(std::hypot(cratesAfter.x - cratesBefore.x, cratesAfter.y - cratesBefore.y), 15.0f);

    // A sideways drag turns about the world's up axis: the Y arrow stays upright, X and Z swing round.
    const float cx = compassX(before), cy = compassY(before);
    const Blob xBefore = findColour(before, compassArea(before), isRed);
    const Blob xAfter = findColour(after, compassArea(after), isRed);
    const Blob yBefore = findColour(before, compassArea(before), isGreen);
    const Blob yAfter = findColour(after, compassArea(after), isGreen);
    ASSERT_GT(xBefore.count, 20);
    ASSERT_GT(xAfter.count, 20);
    ASSERT_GT(yBefore.count, 20);
    ASSERT_GT(yAfter.count, 20);
    EXPECT_GT(angleBetween(angleOf(xBefore.x, xBefore.y, cx, cy), angleOf(xAfter.x, xAfter.y, cx, cy)), 15.0f);
    EXPECT_LT(angleBetween(angleOf(yBefore.x, yBefore.y, cx, cy), angleOf(yAfter.x, yAfter.y, cx, cy)), 5.0f);
}

TEST_F(WindowTest, AClickOnTheXArrowShowsTheViewFromPlusXAndASecondOneTheViewFromMinusX)
{
    const struct {
        const char* view;
        float zSide; // where the Z arrow points on the screen: -1 left, +1 right
    } clicks[] = {{"+X", -1}, {"-X", +1}};
    for (const auto& click : clicks) {
        const Tarn::Image before = viewer->stillShot();
        const Blob x = findColour(before, arrowArea(before), isRed);
        ASSERT_GT(x.count, 0) << "the X arrow is in view before the click to " << click.view;
        viewer->click(x.nearestX, x.nearestY);
        const Tarn::Image view = viewer->stillShot();

        // Seen along X with Y up, the Y arrow points straight up and the Z arrow straight sideways: to the
        // left when X points at the viewer, to the right when it points away.
        const float cx = compassX(view), cy = compassY(view);
        const Blob y = findColour(view, compassArea(view), isGreen);
        const Blob z = findColour(view, compassArea(view), isBlue);
        ASSERT_GT(y.count, 20) << click.view;
        ASSERT_GT(z.count, 20) << click.view;
        EXPECT_NEAR(y.x, cx, 3.0f) << click.view;
        EXPECT_LT(y.y, cy - 8) << click.view;
        EXPECT_NEAR(z.y, cy, 3.0f) << click.view;
        EXPECT_GT((z.x - cx) * click.zSide, 8.0f) << click.view;
    }
}

// The -X handle: the X arrow's red mixed halfway with white, unlit.
bool isPaleRed(int r, int g, int b)
{
    return r > 220 && g > 90 && g < 170 && b > 90 && b < 170;
}

TEST_F(WindowTest, OneClickOnTheMinusXHandleShowsTheViewFromMinusX)
{
    const Tarn::Image before = viewer->stillShot();
    const Blob handle = findColour(before, arrowArea(before), isPaleRed);
    ASSERT_GT(handle.count, 10) << "the -X handle is in view";
    viewer->click(handle.nearestX, handle.nearestY);
    const Tarn::Image view = viewer->stillShot();
    // Seen from -X with Y up: the Y arrow points straight up and the Z arrow straight right.
    const float cx = compassX(view), cy = compassY(view);
    const Blob y = findColour(view, compassArea(view), isGreen);
    const Blob z = findColour(view, compassArea(view), isBlue);
    ASSERT_GT(y.count, 20);
    ASSERT_GT(z.count, 20);
    EXPECT_NEAR(y.x, cx, 3.0f);
    EXPECT_LT(y.y, cy - 8);
    EXPECT_NEAR(z.y, cy, 3.0f);
    EXPECT_GT(z.x - cx, 8.0f);
}

// The pixels of two pictures of one size that differ, how many of those the later one has brighter and how
// many lie outside the area.
struct Difference {
    int changed = 0;
    int brighter = 0;
    int outside = 0;
};

Difference differenceOf(const Tarn::Image& before, const Tarn::Image& after, const Rect& area)
{
    Difference difference;
    for (unsigned int y = 0; y < before.height; ++y)
        for (unsigned int x = 0; x < before.width; ++x) {
            const unsigned char* p = before.pixel(x, y);
            const unsigned char* q = after.pixel(x, y);
            if (std::equal(p, p + 3, q))
                continue;
            ++difference.changed;
            if (q[0] + q[1] + q[2] > p[0] + p[1] + p[2])
                ++difference.brighter;
            if (int(x) < area.left || int(x) >= area.left + area.width || int(y) < area.top ||
                int(y) >= area.top + area.height)
                ++difference.outside;
        }
    return difference;
}

// The pointer over the X arrow brightens it; moved off the compass, or out of the window, it leaves every
// pixel as it was.
TEST_F(WindowTest, HoveringTheXArrowBrightensItAndMovingOffRestoresEveryPixel)
{
    viewer->move(40, 40);
    const Tarn::Image before = viewer->stillShot();
    const Blob x = findColour(before, arrowArea(before), isRed);
    ASSERT_GT(x.count, 0) << "the X arrow is in view";
    for (const bool outOfTheWindow : {false, true}) {
        SCOPED_TRACE(outOfTheWindow ? "out of the window" : "off the compass");
        viewer->move(x.nearestX, x.nearestY);
        const Tarn::Image hovered = viewer->stillShot();
        const Difference lit = differenceOf(before, hovered, arrowArea(before));
        EXPECT_GT(lit.changed, x.count / 2);
        EXPECT_EQ(lit.brighter, lit.changed) << "only brighter pixels";
        EXPECT_EQ(lit.outside, 0) << "only the compass's arrows changed";
        EXPECT_LT(findColour(hovered, arrowArea(hovered), isRed).count, x.count / 2) << "the X arrow is paler";
        EXPECT_EQ(findColour(hovered, arrowArea(hovered), isGreen).count,
                  findColour(before, arrowArea(before), isGreen).count)
            << "the Y arrow is not";
        if (outOfTheWindow) {
            viewer->focus();
            viewer->move(int(WIDTH) + 40, 40);
        } else {
            viewer->move(40, 40);
        }
        const Tarn::Image after = viewer->stillShot();
        EXPECT_EQ(differenceOf(before, after, arrowArea(before)).changed, 0);
    }
}

TEST_F(WindowTest, TheWheelZoomsInAndOut)
{
    const Tarn::Image before = viewer->stillShot();
    const int cratesBefore = findColour(before, whole(before), isCrate).count;
    viewer->wheel(WIDTH / 2, HEIGHT / 2, 3);
    const Tarn::Image nearer = viewer->stillShot();
    EXPECT_GT(findColour(nearer, whole(nearer), isCrate).count, cratesBefore * 5 / 4);
    viewer->wheel(WIDTH / 2, HEIGHT / 2, -6);
    const Tarn::Image farther = viewer->stillShot();
    EXPECT_LT(findColour(farther, whole(farther), isCrate).count, cratesBefore * 4 / 5);
}

TEST_F(WindowTest, FFadesTheBoxAndLeavesItsTwinAlone)
{
    // From the start of the orbit the fading box stands left of the centre, its twin right.
    const Tarn::Image before = viewer->stillShot();
    viewer->key("f");
    const Tarn::Image after = viewer->shot();
    const Change fader = compareColour(before, after, {0, 0, int(WIDTH) / 2, int(HEIGHT)}, isCrate);
    const Change twin = compareColour(before, after, {int(WIDTH) / 2, 0, int(WIDTH) / 2, int(HEIGHT)}, isCrate);
    ASSERT_GT(fader.pixels, 300);
    ASSERT_GT(twin.pixels, 300);
    EXPECT_GT(fader.changed, fader.pixels * 9 / 10);
    EXPECT_EQ(twin.changed, 0);
}

TEST_F(WindowTest, AChangesThePillarsAndASecondARestoresThemExactly)
{
    const Tarn::Image before = viewer->stillShot();
    viewer->key("a");
    const Tarn::Image glass = viewer->shot();
    const Change pillars = compareColour(before, glass, whole(before), isGlass);
    ASSERT_GT(pillars.pixels, 300);
    EXPECT_GT(pillars.changed, pillars.pixels * 9 / 10);
    EXPECT_EQ(compareColour(before, glass, whole(before), isCrate).changed, 0) << "the crates stay as they are";

    viewer->key("a");
    const Tarn::Image restored = viewer->shot();
    EXPECT_TRUE(restored.pixels == before.pixels) << "the pillars are back exactly";
}

TEST_F(WindowTest, AfterAResizeTheCompassKeepsItsOffsetFromTheCorner)
{
    const Tarn::Image before = viewer->stillShot();
    constexpr unsigned int width = 600, height = 420;
    viewer->resize(width, height);
    const Tarn::Image after = viewer->shot();
    ASSERT_EQ(after.width, width);
    ASSERT_EQ(after.height, height);

    // The compass stands as far from the new corner as from the old one, at the same size; a pixel or two
    // more or less where the wider view's perspective stretches it.
    const ColourTest arrows[] = {isRed, isGreen, isBlue};
    for (const ColourTest& arrow : arrows) {
        const Blob old = findColour(before, compassArea(before), arrow);
        const Blob now = findColour(after, compassArea(after), arrow);
        ASSERT_GT(old.count, 10);
        ASSERT_GT(now.count, 10);
        EXPECT_NEAR(now.x - compassX(after), old.x - compassX(before), 3.0f);
        EXPECT_NEAR(now.y - compassY(after), old.y - compassY(before), 3.0f);
    }
}

// Whatever the window's size, the compass keeps one size in its corner, every pixel of it inside the
// window, an arrow and a letter of each colour. One window, resized, for the three sizes, in the first view
// and in one turned from it.
TEST_F(WindowTest, TheCompassKeepsOneSizeWhollyInsideTheWindowAtEverySize)
{
    constexpr int edge = 8; // clear of the window's edges by this many pixels at least
    const struct {
        unsigned int width, height;
    } sizes[] = {{WIDTH, HEIGHT}, {1000, 700}, {1920, 1080}};
    const struct {
        const char* axis;
        ColourTest colour;
        bool apartInTheFirstView;
    } axes[] = {{"X", isRed, true}, {"Y", isGreen, true}, {"Z", isBlue, false}};
    unsigned int width = WIDTH, height = HEIGHT;
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "first view");
        // In the first view the Z arrow points nearly at the viewer and its letter lies on its head; turned,
        // each letter stands apart from its arrow.
        if (turned)
            viewer->drag(int(width) / 4, int(height) / 4, int(width) / 4 + 150, int(height) / 4 + 90);
        float firstReach = 0;
        for (const auto& size : sizes) {
            SCOPED_TRACE(::testing::Message() << size.width << 'x' << size.height);
            if (size.width != width || size.height != height)
                viewer->resize(width = size.width, height = size.height);
            const Tarn::Image shown = viewer->stillShot();
            viewer->key("c");
            const Tarn::Image hidden = viewer->shot();
            viewer->key("c");
            ASSERT_EQ(shown.width, size.width);
            ASSERT_EQ(shown.height, size.height);
            ASSERT_EQ(hidden.width, size.width);
            const CompassPixels compass = compassPixels(shown, hidden);
            ASSERT_GE(compass.right, 0) << "no compass drawn";
            EXPECT_GE(compass.left, edge);
            EXPECT_GE(compass.top, edge);
            EXPECT_LT(compass.right, int(size.width) - edge);
            EXPECT_LT(compass.bottom, int(size.height) - edge);
            // Within its radius of the anchored centre, a pixel of smoothing aside.
            const float cx = compassX(shown), cy = compassY(shown);
            float reach = 0;
            for (int y = compass.top; y <= compass.bottom; ++y)
                for (int x = compass.left; x <= compass.right; ++x)
                    if (compass.mask[std::size_t(y) * shown.width + x])
                        reach = std::max(reach, std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy));
            EXPECT_LE(reach, Demo::DemoScene::compassPixelSize + 1.5f);
            // Each colour shows as an arrow and a letter apart from it: more than one group of its pixels.
            for (const auto& axis : axes) {
                if (!turned && !axis.apartInTheFirstView)
                    continue;
                const std::vector<int> groups = groupSizes(shown, compass, axis.colour);
                ASSERT_FALSE(groups.empty()) << axis.axis;
                EXPECT_GE(std::accumulate(groups.begin() + 1, groups.end(), 0), 8)
                    << "a letter " << axis.axis << " of eight pixels or more";
            }
            // In the first view its extent, as far as it reaches from its centre, is the same at every size.
            // (Its bounds are not: nearer the edge of a wider view, perspective stretches it away from the
            // view's middle, and so does the reach of a view whose farthest point lies across that stretch.)
            if (turned)
                continue;
            if (firstReach == 0)
                firstReach = reach;
            EXPECT_NEAR(reach, firstReach, 2.0f);
        }
    }
}

// Smooth edges: the window's framebuffer has several samples a pixel, as the viewer says when it starts;
// the shots of the other tests show that P still reads it back.
TEST_F(WindowTest, TheWindowDrawsWithFourSamplesAPixel)
{
    const std::string& started = viewer->getProcess().getOutput();
    const std::size_t at = started.find(" samples a pixel");
    ASSERT_NE(at, std::string::npos) << started;
    const std::size_t of = started.rfind(" of ", at);
    ASSERT_NE(of, std::string::npos) << started;
    EXPECT_GE(std::stoi(started.substr(of + 4, at - of - 4)), 4) << started;
}

TEST_F(WindowTest, CHidesTheCompassAndShowsItAgain)
{
    const Tarn::Image before = viewer->stillShot();
    ASSERT_GT(findColour(before, compassArea(before), isAnyArrow).count, 50);
    viewer->key("c");
    const Tarn::Image hidden = viewer->shot();
    EXPECT_EQ(findColour(hidden, compassArea(hidden), isAnyArrow).count, 0);
    viewer->key("c");
    EXPECT_TRUE(viewer->shot().pixels == before.pixels);
}

TEST_F(WindowTest, GGhostsEverythingButThePillarsAndTheCompassAndASecondGRestoresIt)
{
    const Tarn::Image before = viewer->stillShot();
    viewer->key("g");
    const Tarn::Image ghosted = viewer->stillShot();
    const Change crates = compareColour(before, ghosted, whole(before), isCrate);
    ASSERT_GT(crates.pixels, 500);
    EXPECT_GT(crates.changed, crates.pixels * 9 / 10) << "both crates turn to ghosts";
    // The pillars stand in front of everything else from here, so their pixels stay the same.
    const Change pillars = compareColour(before, ghosted, whole(before), isGlass);
    ASSERT_GT(pillars.pixels, 500);
    EXPECT_LT(pillars.changed, pillars.pixels / 50);
    EXPECT_EQ(compareColour(before, ghosted, compassArea(before), isAnyArrow).changed, 0);

    viewer->key("g");
    EXPECT_TRUE(viewer->stillShot().pixels == before.pixels) << "everything is back exactly";
}

TEST_F(WindowTest, SpacePausesTheWaveAndASecondSpaceLetsItMove)
{
    const Tarn::Image paused = viewer->stillShot();
    ::usleep(200000);
    EXPECT_TRUE(viewer->shot().pixels == paused.pixels);
    viewer->key("space");
    ::usleep(200000);
    EXPECT_FALSE(viewer->shot().pixels == paused.pixels);
}

// A shot that fails, here into a folder taken away, is told with its reason and ends nothing.
TEST_F(WindowTest, AShotIntoAFolderThatWentAwaySaysWhyAndTheViewerGoesOn)
{
    const std::filesystem::path folder = viewer->getShotFolder();
    std::filesystem::remove_all(folder);
    viewer->key("p");
    Process& process = viewer->getProcess();
    EXPECT_TRUE(process.waitForError("tarn-viewer: cannot write the shot '" + (folder / "shot-0001.png").string() +
                                         "': No such file or directory\n",
                                     15))
        << process.getErrors();
    EXPECT_EQ(process.getOutput().find("wrote"), std::string::npos) << process.getOutput();

    std::filesystem::create_directory(folder);
    EXPECT_EQ(viewer->shot().width, WIDTH) << "the window is still open and shoots";
}

TEST_F(WindowTest, EscQuitsWithStatusZeroAfterTheTitleShowedTheFrameTimeAndHTheKeys)
{
    viewer->key("h");
    EXPECT_TRUE(viewer->getProcess().waitForLine("Esc", 15)) << viewer->getProcess().getOutput();
    EXPECT_NE(viewer->windowTitle().find(" ms a frame"), std::string::npos) << viewer->windowTitle();
    EXPECT_EQ(viewer->quit(), 0) << viewer->getProcess().getErrors();
}

} // namespace
