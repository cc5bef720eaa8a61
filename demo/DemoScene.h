// The demo's one scene: every helper of the library at work, driven frame by frame.
#pragma once

#include <Tarn/Tarn.h>
#include <TarnExtension/Compass.h>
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
    DemoScene(Tarn::Root& root, unsigned int width, unsigned int height);
    ~DemoScene();

    // Moves everything to where it stands at time t in [0, 1) of the orbit.
    void update(float t);
    // What the helpers did this frame, for the console.
    void describe(std::ostream& out) const;

    Tarn::RenderTarget& getTarget() const { return *target; }

private:
    Tarn::Root& root;
    Tarn::RenderTarget* target;
    Tarn::SceneManager* scene;
    Tarn::Camera* camera;
    Tarn::Entity* fader;
    Tarn::Entity* twin;
    std::unique_ptr<Tarn::EntityMaterialInstance> fade;
    std::unique_ptr<Tarn::MaterialTransparencyHelper> glass;
    std::unique_ptr<Tarn::Line3D> line;
    std::unique_ptr<StreamedMesh> streamed;
    std::unique_ptr<Tarn::ScreenCoordObject> pinned;
    Tarn::Compass compass;
    float time = 0;
};

} // namespace Demo
