// Test doubles for the frame and the traversal: a movable object that is its own renderable and writes
// what happens to it into a log, and a recording render system that logs its calls into the same log.
#pragma once

#include <RecordingRenderSystem.h>

#include <Tarn/Tarn.h>

#include <functional>
#include <string>
#include <vector>

namespace TarnTest {

using Log = std::vector<std::string>;

// Stands on both sides of a frame: the traversal notifies it as a movable object, and the render
// system draws it as a renderable. The log is borrowed and may be null, in which case
// notifications are counted but not written; a log that is passed must outlive the probe.
class Probe : public Tarn::MovableObject, public Tarn::Renderable {
public:
    Probe(const Tarn::String& name, Tarn::MaterialPtr material, Log* log = nullptr)
        : MovableObject(name), material(std::move(material)), log(log)
    {
        // A unit cube centred on the node's origin, so by default the box centre and the node's
        // position coincide. The radius is a separate value and does not follow from the box.
        box.setExtents(Tarn::Vector3(-0.5f, -0.5f, -0.5f), Tarn::Vector3(0.5f, 0.5f, 0.5f));
    }

    Tarn::MaterialPtr material;
    Tarn::AxisAlignedBox box;
    Tarn::Real radius = 1;
    Tarn::Real depth = 0; // what getSquaredViewDepth answers
    Tarn::RenderOperation operation;
    std::function<void(Tarn::Camera*)> onNotify; // runs inside the camera notification
    int notified = 0;
    Tarn::Camera* lastCamera = nullptr;

    const Tarn::String& getMovableType() const override
    {
        static const Tarn::String type = "Probe";
        return type;
    }
    const Tarn::AxisAlignedBox& getBoundingBox() const override { return box; }
    Tarn::Real getBoundingRadius() const override { return radius; }
    void _notifyCurrentCamera(Tarn::Camera* camera) override
    {
        ++notified;
        lastCamera = camera;
        // The entry is written before the callback runs, so anything the callback logs comes after
        // it.
        if (log)
            log->push_back("notify " + name);
        if (onNotify)
            onNotify(camera);
    }
    // Queues itself unconditionally, so a notified probe that is missing from the draws was
    // stopped by the cull or had no pass to draw with.
    void _updateRenderQueue(Tarn::RenderQueue* queue) override { queue->addRenderable(this); }

    const Tarn::MaterialPtr& getMaterial() const override { return material; }
    void getRenderOperation(Tarn::RenderOperation& op) override { op = operation; }
    void getWorldTransforms(Tarn::Matrix4* xform) const override { *xform = _getParentNodeFullTransform(); }
    Tarn::Real getSquaredViewDepth(const Tarn::Camera*) const override { return depth; }
    const Tarn::Quaternion& getWorldOrientation() const override { return Tarn::Quaternion::IDENTITY; }
    const Tarn::Vector3& getWorldPosition() const override { return Tarn::Vector3::ZERO; }

private:
    Log* log;
};

// Records like the fixture's system and logs each call: "frame", "viewport", "draw <name>", "overlays",
// "end viewport", "end frame".
class LoggingRenderSystem : public RecordingRenderSystem {
public:
    explicit LoggingRenderSystem(Log& log) : log(log) {}

    // Copies from the viewport begun last; with several viewports in a frame, the later one
    // overwrites the earlier.
    Tarn::Matrix4 lastView, lastProjection;
    Tarn::SceneLighting lastLighting;

    void _beginFrame() override
    {
        RecordingRenderSystem::_beginFrame();
        log.push_back("frame");
    }
    void _beginViewport(Tarn::Viewport& viewport, const Tarn::Matrix4& view, const Tarn::Matrix4& projection,
                        const Tarn::SceneLighting& lighting) override
    {
        RecordingRenderSystem::_beginViewport(viewport, view, projection, lighting);
        lastView = view;
        lastProjection = projection;
        lastLighting = lighting;
        log.push_back("viewport");
    }
    void _beginOverlays() override
    {
        RecordingRenderSystem::_beginOverlays();
        log.push_back("overlays");
    }
    void _render(const Tarn::Renderable& source, const Tarn::RenderOperation& op, const Tarn::Pass& pass,
                 const Tarn::Matrix4& world) override
    {
        RecordingRenderSystem::_render(source, op, pass, world);
        // A cross-cast from one base of the object to the other. A renderable that is not itself a
        // movable object has no name to give and is logged as "draw ?".
        const auto* object = dynamic_cast<const Tarn::MovableObject*>(&source);
        log.push_back("draw " + (object ? object->getName() : std::string("?")));
    }
    void _endViewport(Tarn::Viewport&) override { log.push_back("end viewport"); }
    void _endFrame() override { log.push_back("end frame"); }

private:
    // Held by reference, so the log has to outlive the render system.
    Log& log;
};

} // namespace TarnTest
