/*
 * Opens a GLFW window with an OpenGL context and turns its callbacks into calls on a Controller.
 * The window stores itself as GLFW's user pointer, through which the captureless callbacks find it
 * again. Callbacks run while handleEvents polls or waits; what they leave behind, a shot request,
 * a close flag or a caught exception, is picked up afterwards by the main loop. Positions are
 * scaled from window units to framebuffer pixels before the controller sees them. Input reaches a
 * controller only after setController, and the controller must outlive its use here, since the
 * window keeps a plain pointer.
 */
#include "Window.h"

#include <GLFW/glfw3.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>

namespace Viewer {

namespace {

// Ends GLFW, after a leak check in a sanitizer build: what the viewer made is gone by then, while the window
// system's libraries keep caches that nobody frees, which turn unreachable when glfwTerminate unloads
// them, too late for a report to name them.
void terminateGlfw()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    glfwTerminate();
}

std::string lastGlfwError()
{
    // Reading the error also clears it, so a second call would find none. With no error pending
    // the description is null, which must not reach the std::string.
    const char* description = nullptr;
    glfwGetError(&description);
    return description ? description : "no reason given";
}

std::optional<Key> translateKey(int glfwKey)
{
    static constexpr struct {
        int glfw;
        Key key;
    } keys[] = {{GLFW_KEY_F, Key::F},         {GLFW_KEY_A, Key::A},          {GLFW_KEY_G, Key::G},
                {GLFW_KEY_C, Key::C},         {GLFW_KEY_P, Key::P},          {GLFW_KEY_H, Key::H},
                {GLFW_KEY_SPACE, Key::Space}, {GLFW_KEY_ESCAPE, Key::Escape}};
    for (const auto& k : keys)
        if (k.glfw == glfwKey)
            return k.key;
    // Keys outside the table give no value, and the key callback drops them.
    return std::nullopt;
}

} // namespace

Window::Window(unsigned int width, unsigned int height)
{
    // A failed glfwInit cleans up after itself, so no terminateGlfw is needed on this path.
    if (!glfwInit())
        throw std::runtime_error("cannot open a window (" + lastGlfwError() + ")");
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    // Smooth edges; the read-back of a shot resolves the samples.
    glfwWindowHint(GLFW_SAMPLES, 4);
    handle = glfwCreateWindow(static_cast<int>(width), static_cast<int>(height), "tarn-viewer", nullptr, nullptr);
    if (!handle) {
        // Copied before GLFW ends, because the text belongs to GLFW. The cleanup is done here
        // since the destructor does not run for a constructor that throws.
        const std::string reason = lastGlfwError();
        terminateGlfw();
        throw std::runtime_error("no OpenGL 3.3 core context for the window (" + reason + ")");
    }
    // Set before the callbacks are installed, as forward reads it without a null check.
    glfwSetWindowUserPointer(handle, this);
    glfwMakeContextCurrent(handle);
    glfwSwapInterval(1);

    // Gives the cursor a starting place, so that a press before the first move event has a
    // position to report.
    double x = 0, y = 0;
    glfwGetCursorPos(handle, &x, &y);
    cursorPixels(x, y, cursorX, cursorY);
    glfwSetCursorPosCallback(handle, [](GLFWwindow* w, double x, double y) {
        forward(w, [x, y](Window& window, Controller& controller) {
            window.cursorPixels(x, y, window.cursorX, window.cursorY);
            controller.pointerMove(window.cursorX, window.cursorY);
        });
    });
    glfwSetCursorEnterCallback(handle, [](GLFWwindow* w, int entered) {
        if (!entered)
            forward(w, [](Window&, Controller& controller) { controller.pointerLeave(); });
    });
    glfwSetMouseButtonCallback(handle, [](GLFWwindow* w, int button, int action, int) {
        if (button != GLFW_MOUSE_BUTTON_LEFT)
            return;
        forward(w, [action](Window& window, Controller& controller) {
            if (action == GLFW_PRESS)
                controller.pointerDown(window.cursorX, window.cursorY);
            else if (action == GLFW_RELEASE)
                controller.pointerUp(window.cursorX, window.cursorY);
        });
    });
    glfwSetScrollCallback(handle, [](GLFWwindow* w, double, double y) {
        forward(w, [y](Window&, Controller& controller) { controller.wheel(static_cast<float>(y)); });
    });
    glfwSetKeyCallback(handle, [](GLFWwindow* w, int key, int, int action, int) {
        const std::optional<Key> translated = translateKey(key);
        // Only the first press counts: GLFW_REPEAT from a held key is ignored, so holding P asks
        // for one shot.
        if (action == GLFW_PRESS && translated)
            forward(w, [translated](Window& window, Controller& controller) {
                window.carryOut(controller.key(*translated));
            });
    });
    glfwSetFramebufferSizeCallback(handle, [](GLFWwindow* w, int width, int height) {
        // A minimised window has no pixels; the scene keeps its size until it comes back.
        if (width > 0 && height > 0)
            forward(w, [width, height](Window& window, Controller& controller) {
                controller.resize(static_cast<unsigned int>(width), static_cast<unsigned int>(height));
                window.passPixelRatio();
            });
    });
    // On a screen of another density the window keeps its pixels and changes its size in units, or the
    // other way round: either way the ratio changes.
    glfwSetWindowSizeCallback(handle, [](GLFWwindow* w, int, int) {
        forward(w, [](Window& window, Controller&) { window.passPixelRatio(); });
    });
}

Window::~Window()
{
    // The window goes first, as glfwTerminate would destroy it and leave the handle dangling.
    glfwDestroyWindow(handle);
    terminateGlfw();
}

void Window::setController(Controller* newController)
{
    // Null is accepted and stops the forwarding. Otherwise the ratio is passed at once, because no
    // size event need follow to bring it.
    controller = newController;
    if (controller)
        passPixelRatio();
}

// Uses the controller unchecked: setController and forward, the ways in, have already made sure
// there is one. An 800-unit window with 1600 framebuffer pixels across gives 1 * 1600 / 800 = 2.
// The width alone decides, so one ratio serves both axes.
void Window::passPixelRatio() const
{
    int windowWidth = 0, windowHeight = 0, pixelWidth = 0, pixelHeight = 0;
    glfwGetWindowSize(handle, &windowWidth, &windowHeight);
    glfwGetFramebufferSize(handle, &pixelWidth, &pixelHeight);
    if (windowWidth > 0 && pixelWidth > 0)
        controller->setDevicePixelRatio(toFramebufferPixels(1, windowWidth, pixelWidth));
}

template <typename Call>
void Window::forward(GLFWwindow* handle, Call&& call)
{
    Window& window = *static_cast<Window*>(glfwGetWindowUserPointer(handle));
    // Once an exception is waiting, further events are dropped, which keeps the first failure from
    // being overwritten and the controller from being called after it threw.
    if (!window.controller || window.failure)
        return;
    try {
        call(window, *window.controller);
    } catch (...) {
        window.failure = std::current_exception();
    }
}

unsigned int Window::getFramebufferWidth() const
{
    int width = 0, height = 0;
    glfwGetFramebufferSize(handle, &width, &height);
    return static_cast<unsigned int>(width);
}

unsigned int Window::getFramebufferHeight() const
{
    int width = 0, height = 0;
    glfwGetFramebufferSize(handle, &width, &height);
    return static_cast<unsigned int>(height);
}

void Window::cursorPixels(double x, double y, float& px, float& py) const
{
    int windowWidth = 0, windowHeight = 0, pixelWidth = 0, pixelHeight = 0;
    glfwGetWindowSize(handle, &windowWidth, &windowHeight);
    glfwGetFramebufferSize(handle, &pixelWidth, &pixelHeight);
    // Each axis is scaled by its own sizes: x = 100 in a window 800 units wide with 1600 pixels
    // becomes 200.
    px = toFramebufferPixels(x, windowWidth, pixelWidth);
    py = toFramebufferPixels(y, windowHeight, pixelHeight);
}

void Window::carryOut(Command command)
{
    switch (command) {
    case Command::None:
        break;
    case Command::SaveFrame:
        // Only noted here, since key events arrive before the frame is drawn; the main loop takes
        // the request after rendering and before the swap.
        shotRequested = true;
        break;
    case Command::PrintHelp:
        std::cout << Controller::keyHelp() << Controller::windowKeyHelp() << std::flush;
        break;
    case Command::Quit:
        glfwSetWindowShouldClose(handle, GLFW_TRUE);
        break;
    }
}

bool Window::handleEvents(double waitSeconds)
{
    // The wait ends early when an event arrives, so the call may return well before the time is
    // up.
    if (waitSeconds > 0)
        glfwWaitEventsTimeout(waitSeconds);
    else
        glfwPollEvents();
    // Thrown here, with GLFW's frames off the stack. The exchange empties failure first, so events
    // are forwarded again if the caller catches the exception and goes on.
    if (failure)
        std::rethrow_exception(std::exchange(failure, nullptr));
    return !glfwWindowShouldClose(handle);
}

bool Window::takeShotRequest()
{
    // Reading resets the flag, so several presses between two calls make one shot.
    const bool requested = shotRequested;
    shotRequested = false;
    return requested;
}

void Window::swapBuffers()
{
    // With the swap interval of 1 set in the constructor, the swap is timed to the screen's
    // refresh, and the call may block for it.
    glfwSwapBuffers(handle);
}

void Window::setTitle(const std::string& title)
{
    glfwSetWindowTitle(handle, title.c_str());
}

} // namespace Viewer
