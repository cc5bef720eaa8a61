/*
 * Builds an axis compass, either three arrows with letters or a supplied mesh, under one scene
 * node, and keeps it at a chosen screen position while it turns against the camera. Both ways of
 * building check the scene manager, make the node, attach their objects and end in finishBuilding,
 * which shows the overlay and registers for frames. From then on frameStarted turns the stored
 * screen fractions into a position in front of the camera. Copies share one building record,
 * through which they learn that the node is gone, but only the object that built it tears it down
 * on destruction.
 */
#include <TarnExtension/Compass.h>

#include <Tarn/Billboard.h>
#include <Tarn/Camera.h>
#include <Tarn/Exception.h>
#include <Tarn/Material.h>
#include <Tarn/Overlay.h>
#include <Tarn/Root.h>
#include <Tarn/String.h>
#include <primitives/Primitives.h>
#include <textbillboard/CharacterSet.h>

#include <utility>

namespace Tarn {

namespace {

// Colour and direction are references, so a row must name objects that outlive the table. An arrow
// is named compass name plus entitySuffix, a letter labelPrefix plus compass name; CompassPicker
// recognises parts by these same strings, so both places must change together.
struct Axis {
    const ColourValue& colour;
    const Vector3& direction;
    const char* entitySuffix;
    const char* letter;
    const char* labelPrefix;
    Vector3 labelPosition;
};

const Axis axes[] = {
    {ColourValue::Red, Vector3::UNIT_X, "xcompassNameAxis", "X", "XCompassSign", Vector3(800, 0, 0)},
    {ColourValue::Green, Vector3::UNIT_Y, "ycompassNameAxis", "Y", "YCompassSign", Vector3(0, 800, 0)},
    {ColourValue::Blue, Vector3::UNIT_Z, "zcompassNameAxis", "Z", "ZCompassSign", Vector3(0, 0, 850)},
};

const char arrowMaterial[] = "Examples/Compass";

// "SimSun" written in Chinese, in code page 936.
const char letterFace[] = "\xCB\xCE\xCC\xE5";

const Vector3 labelHalfSize(10, 10, 10);
const Real labelRadius = 2000;

// Building, teardown and set2DMode all find the overlay through this name, so it must give the
// same result for the compass's whole life.
String overlayName(const String& compassName)
{
    return "mOverLay" + compassName;
}

} // namespace

Compass::Compass() = default;

Compass::Compass(const Compass& other) : FrameListener(other)
{
    *this = other;
}

Compass& Compass::operator=(const Compass& other)
{
    if (this != &other) {
        // A copy of this compass's own building refers to what this one built: nothing to take down.
        const bool sameBuilding = building && building == other.building;
        // This must run before the members below are overwritten, because destory finds the old
        // node and overlay through the old scene manager and name.
        if (built && !sameBuilding && !destroyed && stands())
            destory();
        sceneManager = other.sceneManager;
        sceneManagerLifetime = other.sceneManagerLifetime;
        node = other.node;
        camera = other.camera;
        cameraLifetime = other.cameraLifetime;
        position = other.position;
        name = other.name;
        objectScale = other.objectScale;
        screenDepth = other.screenDepth;
        screenX = other.screenX;
        screenY = other.screenY;
        relativeX = other.relativeX;
        relativeY = other.relativeY;
        destroyed = other.destroyed;
        building = other.building;
        // Assignment never hands over the duty to tear down. After b = a, b has built false;
        // assigning b back to a keeps a's built true, since both refer to the same building.
        built = built && sameBuilding;
    }
    return *this;
}

Compass::~Compass()
{
    // Without a root the engine, and everything made in it, is gone already.
    if (!built || destroyed || !stands() || !Root::getSingletonPtr())
        return;
    try {
        destory();
    } catch (...) {
        // A destructor that throws would end the program; the engine base stops the frame calls anyway.
    }
}

bool Compass::stands() const
{
    // The record is null before building. Its weak pointer expires with the scene manager and is
    // also reset by destory, so a teardown through one copy is seen by all the others.
    return building && !building->sceneManager.expired();
}

// The raw pointer is dereferenced only after its lifetime token is checked. The purpose completes
// the error text, for example "to be built in".
SceneManager& Compass::liveSceneManager(const char* purpose) const
{
    // Also empty when no scene manager was set.
    if (sceneManagerLifetime.expired())
        TARN_EXCEPT(ERR_INVALID_STATE, "Compass '" + name + "' has no scene manager " + purpose);
    return *sceneManager;
}

SceneManager& Compass::buildableSceneManager() const
{
    // destory leaves node set, so a compass that was taken down, or a copy of a built one, is
    // refused here as well.
    if (node)
        TARN_EXCEPT(ERR_INVALID_STATE, "Compass '" + name + "' has been built already");
    return liveSceneManager("to be built in");
}

void Compass::makeNode(SceneManager& scene)
{
    // Made before the node, so that whoever holds the node can tell whether it still stands.
    building = std::make_shared<Building>(Building{sceneManagerLifetime});
    node = scene.createSceneNode(name);
}

// The checks come before any member changes, so a missing scene manager or arrow material leaves
// the compass unbuilt and free to try again. With the name "north" the parts become
// "northxcompassNameAxis", "XCompassSignnorth" and so on.
void Compass::create(const String& compassName)
{
    SceneManager& scene = buildableSceneManager();
    String trimmed = compassName;
    StringUtil::trim(trimmed, true, true);
    // Without it the arrows would silently not be drawn.
    if (!MaterialManager::getSingleton().getByName(arrowMaterial))
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND,
                    "Compass '" + trimmed + "' finds no material '" + arrowMaterial + "' for its arrows");
    name = std::move(trimmed);
    makeNode(scene);

    Entity* arrows[3];
    for (int i = 0; i < 3; ++i) {
        float shaftRadius = 25, headRadius = 75, headLength = 200;
        arrows[i] = createAxisEntity(name + axes[i].entitySuffix, &scene, Vector3::ZERO, 500, axes[i].direction,
                                     axes[i].colour, axes[i].colour, shaftRadius, headRadius, headLength, 1);
    }
    for (Entity* arrow : arrows)
        arrow->setMaterialName(arrowMaterial);

    CCharacterSet letters;
    letters.setCharacterFont(2.0f, 20.0f, 0, 0, 0, letterFace);
    BillboardSet* labels[3];
    for (int i = 0; i < 3; ++i) {
        const Axis& axis = axes[i];
        // One character set serves all three letters, so the colour has to be set anew before each
        // letter is made.
        letters.setCharacterColor(axis.colour);
        BillboardSet* label = labels[i] = letters.CreateCharacterBillboard(&scene, axis.labelPrefix + name);
        letters.ShowWord(label, axis.letter);
        label->setAutoextend(false);
        letters.setPosition(label, axis.labelPosition);
        // The bounds are given by hand around the letter's place: for Z, centred on (0, 0, 850),
        // the box runs from (-10, -10, 840) to (10, 10, 860).
        label->setBounds(AxisAlignedBox(axis.labelPosition - labelHalfSize, axis.labelPosition + labelHalfSize),
                         labelRadius);
        // Letters are drawn over the arrows wherever they cross.
        const String materialName = label->getName() + "Material";
        const MaterialPtr material = MaterialManager::getSingleton().getByName(materialName);
        if (!material)
            TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "Compass '" + name + "' finds no material '" + materialName +
                                                "' for its letter " + axis.letter);
        material->getTechnique(0)->getPass(0)->setDepthFunction(CMPF_ALWAYS_PASS);
    }

    // Attaching waits until every arrow, letter and letter material has been found, so a throw
    // above leaves the node empty. The order on the node matters to CompassPicker, where a later
    // letter wins over an earlier one.
    for (Entity* arrow : arrows)
        node->attachObject(arrow);
    for (BillboardSet* label : labels)
        node->attachObject(label);
    finishBuilding();
}

// Node, mesh and entity all carry the plain compass name, untrimmed. Lacking an axis suffix, the
// entity is not taken for an arrow by CompassPicker.
void Compass::createbyMesh(const String& compassName, SuperMesh& mesh)
{
    SceneManager& scene = buildableSceneManager();
    name = compassName;
    makeNode(scene);
    {
        const MeshPtr engineMesh =
            MeshManager::getSingleton().createManual(name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, nullptr);
        // Box and normals are worked out on the caller's own mesh, which is therefore changed, and
        // must be ready before it is written to the engine mesh.
        mesh.calculateDefaultBox();
        mesh.calculateDefaultNormals();
        mesh.write(engineMesh.get(), false);
    }
    node->attachObject(scene.createEntity(name, name));
    finishBuilding();
}

void Compass::finishBuilding()
{
    node->setScale(objectScale, objectScale, objectScale);
    node->setVisible(true, true);
    // The position may have been set before there was a camera with a viewport; repeating it here
    // works out the fractions that frameStarted needs.
    setScreenPosition(screenX, screenY);

    OverlayManager& overlays = OverlayManager::getSingleton();
    Overlay* overlay = overlays.getByName(overlayName(name));
    if (!overlay)
        overlay = overlays.create(overlayName(name));
    overlay->add3D(node);
    overlay->show();
    Root::getSingleton().addFrameListener(this);
    // Set last, so the destructor and assignment take down only a compass that was completed.
    built = true;
}

void Compass::destory()
{
    // Throws before anything is touched when the scene manager is gone.
    liveSceneManager("to be taken down from").destroySceneNode(name);
    // Marked as soon as the node is gone, so that if a later step throws, the destructor does not
    // start the teardown again.
    destroyed = true;
    if (building)
        building->sceneManager.reset();
    destroyCompassAxes(sceneManager, name);
    OverlayManager::getSingleton().destroy(overlayName(name));
    Root::getSingleton().removeFrameListener(this);
}

void Compass::setSceneManager(SceneManager* sceneManager)
{
    this->sceneManager = sceneManager;
    sceneManagerLifetime = sceneManager ? sceneManager->getLifetime() : std::weak_ptr<const void>();
}

// The screen fractions are not worked out again here; after a change to a camera with another
// viewport size, setScreenPosition must be called for the pixel position to hold.
void Compass::setCamera(Camera* camera)
{
    this->camera = camera;
    cameraLifetime = camera ? camera->getLifetime() : std::weak_ptr<const void>();
}

Camera* Compass::getCamera() const
{
    // Also expired when no camera was set.
    return cameraLifetime.expired() ? nullptr : camera;
}

void Compass::setObjectScale(const float& scale)
{
    objectScale = scale;
}

// Pixels become fractions of the viewport, with y counted from the bottom: (80, 60) in 800 by 600
// gives 0.1 and 0.9. Without a camera or viewport the pixels are kept and the old fractions stay.
void Compass::setScreenPosition(int x, int y)
{
    screenX = x;
    screenY = y;
    const Camera* live = getCamera();
    if (const Viewport* viewport = live ? live->getViewport() : nullptr) {
        relativeX = static_cast<float>(static_cast<double>(x) / viewport->getActualWidth());
        relativeY = static_cast<float>(1.0 - static_cast<double>(y) / viewport->getActualHeight());
    }
}

void Compass::setScreenDepth(float depth)
{
    screenDepth = depth;
    setScreenPosition(screenX, screenY);
}

void Compass::set2DMode(bool on)
{
    try {
        if (Overlay* overlay = OverlayManager::getSingleton().getByName(overlayName(name)))
            on ? overlay->show() : overlay->hide();
    } catch (...) {
        // Showing and hiding is best effort: without its overlay the compass is simply not there.
    }
}

bool Compass::frameStarted(const FrameEvent&)
{
    // Building makes its record before the node; once torn down, by destory or with the scene manager,
    // node still points at the destroyed node.
    const Camera* live = getCamera();
    if (!node || !live || !stands())
        return true;
    // At distance screenDepth the view reaches t * screenDepth up from its centre, and that times
    // the aspect ratio sideways. With t = 1, depth 10, aspect 2 and relativeX 0.75, x is 0.25 * 2
    // * 1 * 2 * 10 = 10, halfway to the right edge at 20.
    const float t = Math::Tan(live->getFOVy() * 0.5f);
    position.y = (relativeY - 0.5f) * t * 2 * screenDepth;
    position.x = (relativeX - 0.5f) * live->getAspectRatio() * t * 2 * screenDepth;
    position.z = -screenDepth;
    node->setPosition(position);

    // The node is drawn in the camera's frame: turning it by the camera's inverse shows the world's axes.
    Matrix3 rotation;
    live->getDerivedOrientation().ToRotationMatrix(rotation);
    Quaternion inverse;
    inverse.FromRotationMatrix(rotation.Inverse(1e-6f));
    node->setOrientation(inverse);
    // Kept in the shared record, so copies report the compass as placed too.
    building->placed = true;
    return true;
}

bool Compass::frameEnded(const FrameEvent&)
{
    return true;
}

// Gives null before building and after teardown, though the member itself keeps its old value.
SceneNode* Compass::getSceneNode() const
{
    return stands() ? node : nullptr;
}

// Lists entities in the order they were attached; letters are billboard sets and drop out at the
// cast. The list is empty when the compass does not stand.
std::vector<Entity*> Compass::getEntities() const
{
    std::vector<Entity*> entities;
    if (const SceneNode* standing = getSceneNode())
        for (std::size_t i = 0; i < standing->numAttachedObjects(); ++i)
            if (auto* entity = dynamic_cast<Entity*>(standing->getAttachedObject(i)))
                entities.push_back(entity);
    return entities;
}

bool Compass::isPlaced() const
{
    return stands() && building->placed;
}

} // namespace Tarn
