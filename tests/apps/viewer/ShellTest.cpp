// What the GLFW shell works out without a window: cursor positions in framebuffer pixels.
#include <Window.h>

#include <gtest/gtest.h>

namespace {

TEST(ViewerShell, CursorPositionsBecomeFramebufferPixels)
{
    const struct {
        double coordinate;
        int windowSize, framebufferSize;
        float pixels;
    } cases[] = {
        {100.5, 800, 800, 100.5f},  // one pixel a unit
        {100.5, 800, 1600, 201.0f}, // high-DPI: two pixels a unit
        {300, 600, 900, 450.0f},    // one and a half
        {799, 800, 1600, 1598.0f},  // the far edge
        {42, 0, 0, 42.0f},          // minimised
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Viewer::toFramebufferPixels(c.coordinate, c.windowSize, c.framebufferSize), c.pixels)
            << c.coordinate << " of " << c.windowSize << " units, " << c.framebufferSize << " pixels";
}

} // namespace
