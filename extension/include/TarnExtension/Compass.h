// Compass is an orientation indicator for a 3D view: three arrows, X red, Y green and Z blue, each with
// its letter, hung under one scene node that is shown in an overlay of its own. Once a frame it puts the
// node at a chosen pixel of the screen, a chosen distance in front of the camera, and turns it against
// the camera, so that the arrows keep pointing along the world axes as the camera moves.
//
// Set the scene manager and the camera (one with a viewport), then build with create, from built-in
// arrows and letters, or with createbyMesh, from a mesh description of your own; destory takes it all
// down again. A camera destroyed meanwhile counts as none from then on. Everything it makes is named
// after the compass name:
//   scene node "name", overlay "mOverLay" + name;
//   create: arrows name + "xcompassNameAxis" (and y, z), with the material "Examples/Compass" that the
//   application supplies; letters "XCompassSign" + name (and Y, Z) with materials of that name + "Material";
//   createbyMesh: a mesh and an entity "name".
// Copies share the engine objects of the compass they copy; only the compass that built them takes them
// down when it is destroyed.
#pragma once

#include <TarnExtension/Export.h>

#include <Tarn/Frame.h>
#include <Tarn/Math.h>
#include <meshwriter/SuperMesh.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Tarn {

class TARN_EXTENSION_EXPORT Compass : public FrameListener {
public:
    Compass();
    // Shares what the other compass refers to; not a frame listener, and takes nothing down when destroyed.
    Compass(const Compass& other);
    // Takes down what this compass built and has not taken down yet, unless the other refers to that
    // same building (then this one stays its builder), and becomes a copy of the other.
    Compass& operator=(const Compass& other);
    // Takes down what this compass built, unless destory did or its scene manager or the root has gone
    // (and taken it along); never throws.
    ~Compass() override;

    // Places and turns the node; does nothing without a node or a camera (none set, or destroyed), or once
    // this compass or a copy has torn it down or its scene manager has gone. Returns true.
    bool frameStarted(const FrameEvent& event) override;
    // Returns true.
    bool frameEnded(const FrameEvent& event) override;

    // Builds from built-in arrows and letters under the name trimmed of white space at both ends. Throws
    // ERR_INVALID_STATE when there is no scene manager (none set, or destroyed) or this compass refers to
    // a building already (its own, even torn down, or the one it was copied from), and ERR_ITEM_NOT_FOUND
    // naming "Examples/Compass" when the material manager has no such material, both before anything is
    // made. Throws ERR_ITEM_NOT_FOUND naming a letter's material that the text library did not register,
    // and what the engine throws (for a taken name, say), leaving what was made up to then and not
    // listening to frames.
    void create(const String& name);
    // `createbyMesh` and `destory` are spelt as callers spell them.
    // Builds from the mesh description (its box and normals are recalculated) under the name as given.
    // Throws as create does, but needs none of its materials.
    void createbyMesh(const String& name, SuperMesh& mesh);
    // Destroys the node, the arrows, their meshes and the overlay, and stops listening to frames. Letters
    // and the entity of createbyMesh stay with the scene manager, its mesh with the mesh manager. Throws
    // ERR_INVALID_STATE without a scene manager (none set, or destroyed), and what the scene manager
    // throws when the node is not there (then nothing is taken down).
    void destory();

    void setSceneManager(SceneManager* sceneManager);
    void setCamera(Camera* camera);
    // Applies from the next building on.
    void setObjectScale(const float& scale);
    // Pixels from the viewport's top-left corner, y growing downward. Read against the camera's viewport
    // now: without a camera or a viewport, the pixels are kept and the node stays where it was placed.
    void setScreenPosition(int x, int y);
    // Distance in front of the camera, in world units; reads the pixels against the viewport again.
    void setScreenDepth(float depth);
    // Shows the compass when on, hides it otherwise; does nothing when its overlay is not there.
    void set2DMode(bool on);

    // The name every resource is named after (trimmed by create).
    const String& getName() const { return name; }
    // The camera set, or null when none is set or it has been destroyed since.
    Camera* getCamera() const;
    // The node while what the compass built stands: null before building and once it is torn down.
    SceneNode* getSceneNode() const;
    // The entities hanging on the node while what the compass built stands: the X, Y and Z arrows of
    // create, or the entity of createbyMesh; none before building and once it is torn down.
    std::vector<Entity*> getEntities() const;
    // Whether a frame has placed the node since it was built (copies tell the same as their builder):
    // false before that frame, and while nothing stands.
    bool isPlaced() const;

private:
    // Whether what building made still stands.
    bool stands() const;
    // The scene manager, unless none is set or it is gone; purpose completes the message.
    SceneManager& liveSceneManager(const char* purpose) const;
    // The scene manager to build in, once building is allowed; throws before anything is made.
    SceneManager& buildableSceneManager() const;
    // Records the building, then makes the node under the compass name.
    void makeNode(SceneManager& scene);
    // Shared by both ways of building, once the node has its objects.
    void finishBuilding();

    SceneManager* sceneManager = nullptr;
    // Expired once sceneManager is destroyed (empty when none is set).
    std::weak_ptr<const void> sceneManagerLifetime;
    SceneNode* node = nullptr;
    Camera* camera = nullptr;
    // Expired once camera is destroyed (empty when none is set).
    std::weak_ptr<const void> cameraLifetime;
    Vector3 position{0, 0, -1};
    String name;
    float objectScale = 0.25f;
    float screenDepth = 1500.0f;
    std::int32_t screenX = 0;
    std::int32_t screenY = 0;
    // Pixel (0, 0) read against any viewport.
    float relativeX = 0;
    float relativeY = 1;
    bool destroyed = false;
    struct Building {
        // The lifetime of the scene manager that holds what building made, emptied by a destory of any of
        // the compasses sharing it, so that none touches the node once it is gone.
        std::weak_ptr<const void> sceneManager;
        bool placed = false;
    };
    // From building on, shared with the copies; and whether this compass built it.
    std::shared_ptr<Building> building;
    bool built = false;
};

} // namespace Tarn
