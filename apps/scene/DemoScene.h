// The demo's one scene: every helper of the library at work, driven frame by frame.
#pragma once

#include <Tarn/Tarn.h>
#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/CameraNavigator.h>
#include <TarnExtension/EntityFader.h>
#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/Line3D.h>
#include <TarnExtension/MaterialTransparencyHelper.h>
#include <TarnExtension/QuickStreamOperation.h>
#include <TarnExtension/ScreenCoordObject.h>

#include <iosfwd>
#include <memory>
#include <vector>

namespace Demo {

// A renderable whose vertices and indexes a QuickStreamOperation builds from plain arrays.
class StreamedMesh : public Tarn::SimpleRenderable {
public:
    StreamedMesh();
    ~StreamedMesh() override;

    // Rebuilds the streams: a wavy grid of gridSize x gridSize vertices at this phase.
    void update(float phase);
    // What the stream set gave the engine, one line.
    void describe(std::ostream& out) const;

    Tarn::Real getBoundingRadius() const override { return boundingBox.getSize().length() * 0.5f; }
    Tarn::Real getSquaredViewDepth(const Tarn::Camera* camera) const override;
    const Tarn::Quaternion& getWorldOrientation() const override { return Tarn::Quaternion::IDENTITY; }
    const Tarn::Vector3& getWorldPosition() const override { return Tarn::Vector3::ZERO; }

private:
    static constexpr int gridSize = 12;
    Tarn::QuickStreamOperation streams;
    std::vector<float> positions, normals, texcoords;
    std::vector<std::uint32_t> colours;
    std::vector<std::uint16_t> indexes;
};

class DemoScene {
public:
    // The compass's centre stands this many logical pixels left of and above the bottom-right corner,
    static constexpr int compassMargin = 80;
    // and it keeps this radius in logical pixels at every size of the picture.
    static constexpr Tarn::Real compassPixelSize = 64;
    // Seconds of scene time an orbit stands for.
    static constexpr float orbitSeconds = 16;
    // Frames of an orbit that show every part of it: each snap, the ghosting, the resizes.
    static constexpr int orbitFrames = 96;

    DemoScene(Tarn::Root& root, unsigned int width, unsigned int height);
    ~DemoScene();

    // Moves everything to where it stands at time t in [0, 1) of the orbit: a turn about the scene, a snap
    // to each of the six axis views, a ghosting of all but the pillars and its restore, and, at the end, a
    // resize of the target. Times are meant to grow from frame to frame; a smaller one starts a new orbit.
    void update(float t);
    // A new size of the picture: the target and the camera's aspect follow it; the compass keeps its corner.
    void resize(unsigned int width, unsigned int height);
    // Device pixels per logical pixel of the screen the picture is shown on (1 at first): the compass's
    // margin and size count in logical pixels.
    void setDevicePixelRatio(Tarn::Real ratio) { compass.setDevicePixelRatio(ratio); }
    // What the helpers did this frame, for the console.
    void describe(std::ostream& out) const;

    Tarn::RenderTarget& getTarget() const { return *target; }
    Tarn::AnchoredCompass& getCompass() { return compass; }
    Tarn::Camera& getCamera() const { return *camera; }

    // For a host that drives the scene by hand instead of by update (the viewer): the helpers, and
    Tarn::CameraNavigator& getNavigator() const { return *navigator; }
    Tarn::EntityMaterialInstance& getFade() const { return *fade; }
    Tarn::MaterialTransparencyHelper& getGlass() const { return *glass; }
    const Tarn::Line3D& getLine() const { return *line; }
    // ghosts everything but the pillars and the compass, or restores it, over a second;
    void setGhosted(bool ghosted);
    // lets that many seconds pass for the ghosting and the navigator's snaps;
    void advance(float seconds);
    // moves the line's wave and the grid's ripple to time t in [0, 1) of their period.
    void wave(float t);

private:
    // The camera from the orbit's start to the given second, after the previous one.
    void moveCamera(float seconds, float previous);
    // Ghosting and its restore at the seconds they are due.
    void ghost(float seconds, float previous);
    void moveLine(float t);

    const unsigned int width, height; // as made: the resizes are relative to it
    Tarn::RenderTarget* target;
    Tarn::SceneManager* scene;
    Tarn::Camera* camera;
    Tarn::Entity* fader;
    Tarn::Entity* twin;
    // The pillars, which the ghosting leaves as they are (as it leaves the compass, which hangs in an overlay).
    std::vector<Tarn::Entity*> kept;
    std::unique_ptr<Tarn::EntityMaterialInstance> fade;
    Tarn::EntityFader ghosting;
    std::unique_ptr<Tarn::CameraNavigator> navigator;
    std::unique_ptr<Tarn::MaterialTransparencyHelper> glass;
    std::unique_ptr<Tarn::Line3D> line;
    std::unique_ptr<StreamedMesh> streamed;
    std::unique_ptr<Tarn::ScreenCoordObject> pinned;
    Tarn::AnchoredCompass compass;
    float time = 0;
};

} // namespace Demo
