// The GLFW shell around a Controller: a window with a current OpenGL 3.3 core context, whose input events
// reach the controller in framebuffer pixels, and the buffer swap.
#pragma once

#include "Controller.h"

#include <exception>
#include <string>

struct GLFWwindow;

namespace Viewer {

// A cursor coordinate in window units as framebuffer pixels: on a high-DPI screen one unit spans several
// pixels. A window of no size (minimised) keeps the coordinate.
constexpr float toFramebufferPixels(double coordinate, int windowSize, int framebufferSize)
{
    return static_cast<float>(windowSize > 0 ? coordinate * framebufferSize / windowSize : coordinate);
}

class Window {
public:
    // Opens the window; throws std::runtime_error saying why when there is no display or no OpenGL 3.3
    // core context. The context is current on return.
    Window(unsigned int width, unsigned int height);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Where input goes from now on, starting with the window's device pixel ratio; events before that are
    // dropped.
    void setController(Controller* controller);

    // Framebuffer pixels: more than the window's size on a high-DPI screen.
    unsigned int getFramebufferWidth() const;
    unsigned int getFramebufferHeight() const;

    // Handles the events that are there, waiting for one at most that long, and tells whether the window
    // is still open (Esc or the window's close button end it). Throws what the controller threw.
    bool handleEvents(double waitSeconds);
    // Whether P asked for a picture since the last call.
    bool takeShotRequest();
    void swapBuffers();
    void setTitle(const std::string& title);

private:
    // Calls the controller, if there is one, from a GLFW callback: an exception must not cross GLFW's C
    // frames, so the first one waits in failure until handleEvents returns.
    template <typename Call>
    static void forward(GLFWwindow* handle, Call&& call);
    // Cursor position in framebuffer pixels.
    void cursorPixels(double x, double y, float& px, float& py) const;
    // What a key asks of the shell.
    void carryOut(Command command);
    // Gives the controller framebuffer pixels per window unit, unless the window has no size (minimised).
    void passPixelRatio() const;

    GLFWwindow* handle = nullptr;
    Controller* controller = nullptr;
    bool shotRequested = false;
    std::exception_ptr failure;
    // Where the last move event put the cursor, in framebuffer pixels. A press is where the moves before it
    // left the cursor: asking the window system instead gives where the pointer is now, after moves that
    // are still queued behind the press.
    float cursorX = 0;
    float cursorY = 0;
};

} // namespace Viewer
