// What the viewer's mouse and keys do to the demo scene, apart from any window system. A shell (the GLFW
// window, a web page) owns the window and the events: it hands this controller the primary button's
// presses, moves and releases and the wheel's turns in framebuffer pixels (x right, y down), the keys
// below, a new framebuffer size and device pixel ratio, and the time that passes; it draws a frame after
// each advance and does what a key's Command asks, since saving a picture, printing and quitting belong
// to the shell.
#pragma once

#include <DemoScene.h>

#include <TarnExtension/CameraNavigator.h>
#include <TarnExtension/CompassPicker.h>

#include <optional>

namespace Viewer {

enum class Key { F, A, G, C, P, H, Space, Escape };

enum class Command {
    None,
    SaveFrame, // write the next frame drawn as a picture
    PrintHelp, // show keyHelp()
    Quit,
};

class Controller {
public:
    // Poses the scene as at the start of the demo's orbit. The scene must outlive the controller.
    explicit Controller(Demo::DemoScene& scene);

    // A press moved by less than this many pixels before its release is a click.
    static constexpr float clickSlop = 3.0f;
    // A click this many logical pixels beside an arrow, letter or handle of the compass still picks it.
    static constexpr float clickTolerance = 6.0f;

    // A drag turns the view about the scene's centre; a click on a compass arrow or letter snaps to the
    // view from that axis, on a handle to the view from the opposite side, and on the axis of the view
    // shown to the view from its opposite side.
    // Moved with no button down, the pointer highlights the compass's part that a click there would pick,
    // or none; a press clears the highlight until the button is up and the pointer moves again.
    void pointerDown(float x, float y);
    void pointerMove(float x, float y);
    void pointerUp(float x, float y);
    // The pointer has left the picture: nothing is highlighted.
    void pointerLeave();
    // Wheel steps, positive away from the user: nearer to the centre, within closest to farthest.
    void wheel(float steps);
    Command key(Key key);
    void resize(unsigned int width, unsigned int height);
    // Device pixels per logical pixel of the screen the picture is on; again whenever it changes.
    void setDevicePixelRatio(float ratio);
    // Time passes: a snap turns the camera on, a ghosting fades on, the line waves (unless paused). Call
    // before each frame.
    void advance(float seconds);

    // One line a key, for a help screen or the console: the inputs every shell carries out,
    static const char* keyHelp();
    // and those a shell with files and a window to close adds (P and Esc).
    static const char* windowKeyHelp();

    // The fading box's transparency steps through these, rising, one a press of F, and starts again.
    static constexpr float fadeSteps[] = {0.0f, 0.25f, 0.5f, 0.75f};
    // The pillars' alpha while A has switched manual alpha on.
    static constexpr float pillarAlpha = 0.35f;
    // Seconds of one period of the line's wave.
    static constexpr float wavePeriod = 8.0f;
    // Each wheel step divides the distance to the centre by this.
    static constexpr float zoomPerStep = 1.15f;
    static constexpr float closest = 150.0f;
    static constexpr float farthest = 3000.0f;

    const Tarn::CameraNavigator& getNavigator() const { return scene.getNavigator(); }
    bool isWavePaused() const { return wavePaused; }
    bool isCompassShown() const { return compassShown; }
    bool isGhosted() const { return ghosted; }

private:
    // The view a click at that pixel picks on the compass, if any.
    std::optional<Tarn::ViewAxis> viewAt(float x, float y) const;

    struct Press {
        float x, y; // where the button went down
        float lastX, lastY;
        bool dragging; // moved past clickSlop: no click any more
    };

    Demo::DemoScene& scene;
    Tarn::CompassPicker picker;
    std::optional<Press> press;
    bool wavePaused = false;
    bool compassShown = true;
    bool ghosted = false;
    float waveTime = 0; // seconds into the wave's period
};

} // namespace Viewer
