// tarn-web: the viewer's scene and controller in a web page, drawn through WebGL 2. The page is a thin
// shell like the desktop window: it hands the controller the canvas's pointer, wheel, key and size events
// and draws a frame whenever the browser asks for one.
#include "Controller.h"

#include <DemoScene.h>
#include <Tarn/GLRenderSystem.h>

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

// What index.html offers the program: a frame's report, an error shown in place of the canvas, and where
// the canvas stands in the window.
EM_JS(void, reportFrame, (double frames, double drawMs, double intervalMs, int width, int height),
      { window.tarnFrameDrawn(frames, drawMs, intervalMs, width, height); });
EM_JS(void, showError, (const char* message), { window.tarnShowError(UTF8ToString(message)); });
EM_JS(double, canvasLeft, (), { return Module.canvas.getBoundingClientRect().left; });
EM_JS(double, canvasTop, (), { return Module.canvas.getBoundingClientRect().top; });

namespace {

constexpr const char* canvasId = "#canvas";
// A frame after a long pause (a hidden tab) does not make the wave jump, as in the desktop window.
constexpr double longestStep = 0.1;

struct Page {
    std::unique_ptr<Tarn::Root> root;
    std::unique_ptr<Demo::DemoScene> scene;
    std::unique_ptr<Viewer::Controller> controller;
    int width = 0, height = 0; // the canvas's drawing buffer
    double lastFrame = 0;      // ms, the browser's clock
    double drawMs = 0;         // smoothed time of the program's work in a frame
    double intervalMs = 0;     // smoothed time between frames
    double frames = 0;
};

Page page;

// The drawing buffer follows the canvas's size on screen, in device pixels, and the compass the device
// pixel ratio, which a browser zoom or another screen changes.
void followCanvasSize()
{
    double cssWidth = 0, cssHeight = 0;
    emscripten_get_element_css_size(canvasId, &cssWidth, &cssHeight);
    const double ratio = emscripten_get_device_pixel_ratio();
    page.controller->setDevicePixelRatio(static_cast<float>(ratio));
    const int width = std::max(1, static_cast<int>(std::lround(cssWidth * ratio)));
    const int height = std::max(1, static_cast<int>(std::lround(cssHeight * ratio)));
    if (width == page.width && height == page.height)
        return;
    emscripten_set_canvas_element_size(canvasId, width, height);
    page.width = width;
    page.height = height;
    page.controller->resize(static_cast<unsigned int>(width), static_cast<unsigned int>(height));
}

// Moves and releases are followed over the whole window, so that a drag that leaves the canvas still ends;
// the controller wants drawing-buffer pixels of the canvas.
EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void*)
{
    const double ratio = emscripten_get_device_pixel_ratio();
    const auto x = static_cast<float>((static_cast<double>(event->clientX) - canvasLeft()) * ratio);
    const auto y = static_cast<float>((static_cast<double>(event->clientY) - canvasTop()) * ratio);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        page.controller->pointerMove(x, y);
        return EM_FALSE;
    }
    if (event->button != 0)
        return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN)
        page.controller->pointerDown(x, y);
    else
        page.controller->pointerUp(x, y);
    return EM_TRUE;
}

EM_BOOL onLeave(int, const EmscriptenMouseEvent*, void*)
{
    page.controller->pointerLeave();
    return EM_FALSE;
}

EM_BOOL onWheel(int, const EmscriptenWheelEvent* event, void*)
{
    // A notch of a wheel is 100 pixels, 3 lines or a page; deltaY is positive towards the user.
    const double perStep = event->deltaMode == DOM_DELTA_PIXEL ? 100.0 : event->deltaMode == DOM_DELTA_LINE ? 3.0 : 1.0;
    page.controller->wheel(static_cast<float>(-event->deltaY / perStep));
    return EM_TRUE;
}

// The DOM names keys by their place, as GLFW does; P (a picture file) and Esc (quitting) stay the desktop
// window's.
struct KeyCode {
    const char* code;
    Viewer::Key key;
};
constexpr KeyCode keyCodes[] = {
    {"KeyF", Viewer::Key::F}, {"KeyA", Viewer::Key::A}, {"KeyG", Viewer::Key::G},
    {"KeyC", Viewer::Key::C}, {"KeyH", Viewer::Key::H}, {"Space", Viewer::Key::Space},
};

EM_BOOL onKey(int, const EmscriptenKeyboardEvent* event, void*)
{
    if (event->repeat || event->ctrlKey || event->altKey || event->metaKey)
        return EM_FALSE;
    for (const KeyCode& known : keyCodes) {
        if (std::strcmp(event->code, known.code) != 0)
            continue;
        if (page.controller->key(known.key) == Viewer::Command::PrintHelp)
            std::fputs(Viewer::Controller::keyHelp(), stdout);
        return EM_TRUE;
    }
    return EM_FALSE;
}

void frame()
{
    try {
        const double now = emscripten_performance_now();
        const double interval = page.frames == 0 ? 0 : now - page.lastFrame;
        page.lastFrame = now;
        followCanvasSize();
        page.controller->advance(static_cast<float>(std::min(interval / 1000.0, longestStep)));
        page.root->renderOneFrame();
        const double drawn = emscripten_performance_now() - now;
        // The first frames set the averages; later ones move them a tenth of the way.
        const double weight = page.frames < 2 ? 1.0 : 0.1;
        page.drawMs += (drawn - page.drawMs) * weight;
        page.intervalMs += (interval - page.intervalMs) * weight;
        ++page.frames;
        reportFrame(page.frames, page.drawMs, page.intervalMs, page.width, page.height);
    } catch (const std::exception& e) {
        emscripten_cancel_main_loop();
        showError(e.what());
    }
}

bool start()
{
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.antialias = EM_TRUE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context(canvasId, &attributes);
    if (context <= 0) {
        showError("This page needs WebGL 2, which this browser does not offer (or has switched off).");
        return false;
    }
    emscripten_webgl_make_context_current(context);
    try {
        page.root = std::make_unique<Tarn::Root>(
            std::make_unique<Tarn::GLRenderSystem>(Tarn::GLRenderSystem::Output::DEFAULT_FRAMEBUFFER));
        // The first frame gives the scene the canvas's own size.
        page.scene = std::make_unique<Demo::DemoScene>(*page.root, 1, 1);
        page.controller = std::make_unique<Viewer::Controller>(*page.scene);
    } catch (const std::exception& e) {
        showError(e.what());
        return false;
    }
    emscripten_set_mousedown_callback(canvasId, nullptr, EM_FALSE, onMouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onMouse);
    emscripten_set_mouseleave_callback(canvasId, nullptr, EM_FALSE, onLeave);
    emscripten_set_wheel_callback(canvasId, nullptr, EM_FALSE, onWheel);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onKey);
    return true;
}

} // namespace

int main()
{
    if (!start())
        return 1;
    emscripten_set_main_loop(frame, 0, EM_FALSE);
    return 0;
}
