/*
 * Translates pointer, wheel and key events into calls on the demo scene's navigator, compass and
 * helpers. A press is kept from pointerDown to pointerUp; pointerMove turns it into a drag once it
 * has gone far enough, and pointerUp treats what never became a drag as a click on the compass.
 * Snaps, ghosting and the wave are only started or switched by events, and move on when advance is
 * called. The flags for ghosting, compass and pause live here and record what was last asked for.
 */
#include "Controller.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Viewer {

Controller::Controller(Demo::DemoScene& scene) : scene(scene), picker(scene.getCompass())
{
    scene.update(0);
}

std::optional<Tarn::ViewAxis> Controller::viewAt(float x, float y) const
{
    // Rounding down sends -0.5 to pixel -1; a plain cast would give 0 and count a pointer just
    // outside as inside.
    const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
    // The tolerance is in logical pixels and the picking in device pixels: at a ratio of 2 it
    // reaches 12 pixels.
    return picker.pickView(px, py, clickTolerance * scene.getCompass().getDevicePixelRatio());
}

void Controller::pointerDown(float x, float y)
{
    press = Press{x, y, x, y, false};
    scene.getCompass().setHighlight(std::nullopt);
}

void Controller::pointerMove(float x, float y)
{
    if (!press) {
        scene.getCompass().setHighlight(viewAt(x, y));
        return;
    }
    // Once dragging is set it stays set, so a drag that returns to its start does not become a
    // click.
    if (!press->dragging && std::hypot(x - press->x, y - press->y) >= clickSlop) {
        press->dragging = true;
        // The drag starts where the button went down, so that the slop is not lost.
        scene.getNavigator().orbit(x - press->x, y - press->y);
    } else if (press->dragging) {
        scene.getNavigator().orbit(x - press->lastX, y - press->lastY);
    }
    press->lastX = x;
    press->lastY = y;
}

void Controller::pointerUp(float x, float y)
{
    if (!press)
        return;
    // The release may lie beyond the slop with no move reported before it, so it counts as a last
    // move. This must come before the reset, or pointerMove would highlight instead of dragging.
    pointerMove(x, y);
    const Press released = *press;
    press.reset();
    if (released.dragging)
        return;
    // Asked for the view it shows, the navigator turns to the opposite one.
    if (const std::optional<Tarn::ViewAxis> view = viewAt(released.x, released.y))
        scene.getNavigator().snapTo(*view);
}

void Controller::pointerLeave()
{
    scene.getCompass().setHighlight(std::nullopt);
}

void Controller::wheel(float steps)
{
    Tarn::CameraNavigator& navigator = scene.getNavigator();
    const float distance = navigator.getDistance();
    // From 1000, one step gives about 870. From 160 it would give 139, which is clamped to 150, so
    // zoom gets 160 / 150.
    const float wanted = std::clamp(distance / std::pow(zoomPerStep, steps), closest, farthest);
    navigator.zoom(distance / wanted);
}

Command Controller::key(Key key)
{
    switch (key) {
    case Key::F: {
        // The step after the transparency shown, or the first after the last.
        Tarn::EntityMaterialInstance& fade = scene.getFade();
        // upper_bound finds the first step strictly greater: 0.25 leads to 0.5, and 0.75 finds
        // none and wraps to 0.
        const float* next = std::upper_bound(std::begin(fadeSteps), std::end(fadeSteps), fade.getTransparency());
        fade.setTransparency(next == std::end(fadeSteps) ? fadeSteps[0] : *next);
        return Command::None;
    }
    case Key::A: {
        Tarn::MaterialTransparencyHelper& glass = scene.getGlass();
        const bool on = !glass.getManualAlphaEnabled();
        glass.setManualAlphaEnabled(on);
        if (on)
            glass.setManualAlphaValue(pillarAlpha);
        return Command::None;
    }
    case Key::G:
        ghosted = !ghosted;
        scene.setGhosted(ghosted);
        return Command::None;
    case Key::C:
        compassShown = !compassShown;
        scene.getCompass().set2DMode(compassShown);
        return Command::None;
    case Key::Space:
        wavePaused = !wavePaused;
        return Command::None;
    case Key::P:
        return Command::SaveFrame;
    case Key::H:
        return Command::PrintHelp;
    case Key::Escape:
        return Command::Quit;
    }
    // The cases above return for each named key; this covers a value outside the enumeration.
    return Command::None;
}

void Controller::resize(unsigned int width, unsigned int height)
{
    scene.resize(width, height);
}

void Controller::setDevicePixelRatio(float ratio)
{
    scene.setDevicePixelRatio(ratio);
}

void Controller::advance(float seconds)
{
    // This runs before the pause is looked at, so snaps and ghost fades go on while the wave
    // stands still.
    scene.advance(seconds);
    if (wavePaused)
        return;
    // Wrapping shows no jump, because the wave makes two whole turns in a period: 7.9 + 0.2
    // seconds becomes 0.1.
    waveTime = std::fmod(waveTime + seconds, wavePeriod);
    scene.wave(waveTime / wavePeriod);
}

const char* Controller::keyHelp()
{
    return "  left drag  turn the view about the scene's centre\n"
           "  wheel      zoom in and out\n"
           "  click      on a compass arrow or letter: the view from that axis; on a pale handle: from the\n"
           "             axis's negative side; on the axis whose view is shown: from its other side\n"
           "  F          step the fading box through its transparencies\n"
           "  A          switch the pillars' manual alpha on and off\n"
           "  G          ghost everything but the pillars and the compass, and restore it\n"
           "  C          hide and show the compass\n"
           "  Space      pause and resume the line's wave\n"
           "  H          print these keys\n";
}

const char* Controller::windowKeyHelp()
{
    return "  P          write the frame as a PNG file into the shot folder\n"
           "  Esc        quit\n";
}

} // namespace Viewer
