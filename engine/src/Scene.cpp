/*
 * Keeps a scene as a tree of nodes with objects hung on them, owned by a SceneManager. The
 * manager's maps own nodes, entities, cameras and billboard sets by name, while nodes point to
 * children and attached objects with bare pointers, so destroying one side has to unlink the
 * other. World transforms are worked out on request by climbing to the root, and the full matrix
 * is kept until the node or something above it changes. Bad names, nulls and double links are
 * refused by throwing before the tree or the maps are altered.
 */
#include <Tarn/Scene.h>

#include <Tarn/Billboard.h>
#include <Tarn/Camera.h>
#include <Tarn/Exception.h>
#include <Tarn/Overlay.h>

#include <algorithm>

namespace Tarn {

namespace {

String quoted(const String& name)
{
    return name.empty() ? String("(unnamed)") : "'" + name + "'";
}

// The maps hold owning pointers, and the reference returned is to the object itself, so its
// address stays good while other entries come and go, until its own entry is erased.
template <class Map>
auto& findOrThrow(const Map& items, const String& name, const char* what, const String& manager)
{
    auto it = items.find(name);
    if (it == items.end())
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, String(what) + " '" + name + "' not found in scene manager '" + manager + "'");
    return *it->second;
}

// Runs before the object is made: emplace on a taken name would keep the old entry and drop the
// new object without a word.
template <class Map>
void checkFree(const Map& items, const String& name, const char* what, const String& manager)
{
    if (items.count(name))
        TARN_EXCEPT(ERR_DUPLICATE_ITEM,
                    String(what) + " '" + name + "' already exists in scene manager '" + manager + "'");
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// MovableObject

MovableObject::MovableObject(const String& name, SceneManager* creator) : name(name), creator(creator) {}

// The parent node is left out on purpose. A node lists the original only, so a copy that carried
// the pointer would try to detach itself in its destructor from a node that does not hold it, and
// throw there.
MovableObject::MovableObject(const MovableObject& other)
    : name(other.name), creator(other.creator), visible(other.visible)
{
}

MovableObject& MovableObject::operator=(const MovableObject& other)
{
    if (this == &other)
        return *this;
    // The target stays where it hangs: attachment belongs to the node, not to the value.
    name = other.name;
    creator = other.creator;
    visible = other.visible;
    return *this;
}

// NOLINTNEXTLINE(bugprone-exception-escape): the node holds this object, so detaching cannot fail.
MovableObject::~MovableObject()
{
    if (parentNode)
        parentNode->detachObject(this);
}

void MovableObject::_notifyCurrentCamera(Camera*) {}

// Records one half of the link. The node's object list is the other half and must change with it,
// so this belongs to the attach and detach methods of SceneNode.
void MovableObject::_notifyAttached(SceneNode* parent)
{
    parentNode = parent;
}

// A detached object counts as standing at the world origin, unrotated and unscaled.
Matrix4 MovableObject::_getParentNodeFullTransform() const
{
    return parentNode ? parentNode->_getFullTransform() : Matrix4::IDENTITY;
}

// ---------------------------------------------------------------------------------------------------------
// SceneNode

SceneNode::SceneNode(SceneManager* creator) : creator(creator) {}

SceneNode::SceneNode(SceneManager* creator, const String& name) : creator(creator), name(name) {}

// NOLINTNEXTLINE(bugprone-exception-escape): its objects and its parent hold it, so no look-up can fail.
SceneNode::~SceneNode()
{
    // Attached objects are not destroyed with the node, only told that they hang nowhere.
    detachAllObjects();
    if (parent)
        parent->removeChild(this);
    // Children live on without a parent. They need no change mark: the parent count they see is
    // now 0, which differs from the one they kept, so their matrix is rebuilt on the next request.
    for (SceneNode* child : children)
        child->parent = nullptr;
    // Asked for by pointer, as a node may die while no overlay manager lives. Overlays list nodes
    // by pointer and must drop this one.
    if (OverlayManager* overlays = OverlayManager::getSingletonPtr())
        overlays->_notifyNodeDestroyed(this);
}

// The new turn is multiplied on the right, so it is about the node's own axes as already oriented.
// Normalising each time keeps rounding errors from building up over many small turns.
void SceneNode::rotate(const Quaternion& q)
{
    orientation = orientation * q;
    orientation.normalise();
    localChanged = true;
}

// The position is given in the parent's space, so it is scaled, then turned, then moved by the
// parent. With an unturned parent at (10, 0, 0) and scale 2, a child at (1, 0, 0) comes out at
// (12, 0, 0). Nothing is kept here: each call climbs to the root again, and does so separately for
// orientation, scale and position.
Vector3 SceneNode::_getDerivedPosition() const
{
    if (!parent)
        return position;
    return parent->_getDerivedOrientation() * (parent->_getDerivedScale() * position) + parent->_getDerivedPosition();
}

Quaternion SceneNode::_getDerivedOrientation() const
{
    return parent ? parent->_getDerivedOrientation() * orientation : orientation;
}

// Multiplies component by component and ignores rotation. Under an unevenly scaled parent a
// rotated child gets a skewed full matrix, which this vector cannot express.
Vector3 SceneNode::_getDerivedScale() const
{
    return parent ? parent->_getDerivedScale() * scale : scale;
}

// The matrix is rebuilt only when this node changed or its parent's matrix was rebuilt since. If
// the parent's count goes from 3 to 4, a child that kept 3 rebuilds once, keeps 4 and then returns
// its stored matrix. Though const, it writes to the node, so threads must not call it on one tree
// at the same time.
const Matrix4& SceneNode::fullTransform() const
{
    // The parent is brought up to date first, and its count is read after that; read earlier, the
    // count could be stale and a change higher up would be missed.
    const Matrix4* above = parent ? &parent->fullTransform() : nullptr;
    const unsigned long aboveMade = parent ? parent->fullMade : 0;
    // A node that leaves its parent finds no count (0, where a parent's is at least 1); one given another
    // parent is marked changed, as the new one may have the same count.
    if (localChanged || aboveMade != fullParentMade) {
        Matrix4 local;
        local.makeTransform(position, scale, orientation);
        full = above ? *above * local : local;
        fullParentMade = aboveMade;
        localChanged = false;
        // Raised on each rebuild, which is how the children notice. It also makes the count at
        // least 1 for any node that has been asked.
        ++fullMade;
    }
    return full;
}

void SceneNode::attachObject(MovableObject* object)
{
    if (!object)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Cannot attach a null object to scene node " + quoted(name));
    // An object hangs on one node at a time, so moving it means detaching it first.
    if (SceneNode* holder = object->getParentSceneNode())
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Object " + quoted(object->getName()) + " is attached to scene node " +
                                           quoted(holder->getName()) + " already");
    // Listed before it is notified: should the list fail to grow, the object still counts as
    // detached.
    objects.push_back(object);
    object->_notifyAttached(this);
}

void SceneNode::detachObject(MovableObject* object)
{
    // A null object is never in the list, since attachObject refuses it, so it ends in the error
    // below.
    auto it = std::find(objects.begin(), objects.end(), object);
    if (it == objects.end())
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "Object " + quoted(object ? object->getName() : String()) +
                                            " is not attached to scene node " + quoted(name));
    objects.erase(it);
    object->_notifyAttached(nullptr);
}

MovableObject* SceneNode::detachObject(const String& objectName)
{
    MovableObject* object = getAttachedObject(objectName);
    detachObject(object);
    return object;
}

void SceneNode::detachAllObjects()
{
    // Does not go through detachObject, which would erase from the list being walked.
    for (MovableObject* object : objects)
        object->_notifyAttached(nullptr);
    objects.clear();
}

MovableObject* SceneNode::getAttachedObject(std::size_t index) const
{
    if (index >= objects.size())
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Attached object index " + std::to_string(index) +
                                           " is out of range for scene node " + quoted(name) + " (" +
                                           std::to_string(objects.size()) + " objects)");
    return objects[index];
}

MovableObject* SceneNode::getAttachedObject(const String& objectName) const
{
    // Names need not be unique on a node; the object attached earliest wins.
    auto it = std::find_if(objects.begin(), objects.end(),
                           [&](const MovableObject* o) { return o->getName() == objectName; });
    if (it == objects.end())
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "No object '" + objectName + "' is attached to scene node " + quoted(name));
    return *it;
}

SceneNode* SceneNode::createChildSceneNode(const String& childName, const Vector3& translate, const Quaternion& rotate)
{
    if (!creator)
        TARN_EXCEPT(ERR_INVALID_STATE,
                    "Scene node " + quoted(name) + " has no scene manager to make child nodes through");
    // The child is made by the scene manager, which owns it and keeps it findable by name. An
    // empty name asks for a generated one.
    SceneNode* child = childName.empty() ? creator->createSceneNode() : creator->createSceneNode(childName);
    child->setPosition(translate);
    child->setOrientation(rotate);
    addChild(child);
    return child;
}

void SceneNode::addChild(SceneNode* child)
{
    if (!child)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Cannot add a null child to scene node " + quoted(name));
    // A child must be removed from its old parent before it is given a new one, or both would list
    // it.
    if (child->parent)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Scene node " + quoted(child->name) + " is a child of scene node " +
                                           quoted(child->parent->name) + " already");
    // A node under itself would make every derived transform recurse without end.
    for (const SceneNode* n = this; n; n = n->parent)
        if (n == child)
            TARN_EXCEPT(ERR_INVALIDPARAMS, "Scene node " + quoted(child->name) +
                                               " cannot become a child of its own descendant " + quoted(name));
    children.push_back(child);
    child->parent = this;
    // Its kept full transform is of the old parent, whose count the new one may have.
    child->localChanged = true;
}

// Only unlinks: the child and all below it stay alive and keep their local placement, which is now
// taken as world placement.
void SceneNode::removeChild(SceneNode* child)
{
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "Scene node " + quoted(child ? child->name : String()) +
                                            " is not a child of scene node " + quoted(name));
    children.erase(it);
    child->parent = nullptr;
}

SceneNode* SceneNode::getChild(std::size_t index) const
{
    if (index >= children.size())
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Child index " + std::to_string(index) + " is out of range for scene node " +
                                           quoted(name) + " (" + std::to_string(children.size()) + " children)");
    return children[index];
}

// A node has no visibility of its own; this sets the flag on the objects attached now. Objects or
// children added later keep their own setting.
void SceneNode::setVisible(bool visible, bool cascade)
{
    for (MovableObject* object : objects)
        object->setVisible(visible);
    if (cascade)
        for (SceneNode* child : children)
            child->setVisible(visible, true);
}

// ---------------------------------------------------------------------------------------------------------
// SceneManager

SceneManager::SceneManager(const String& name) : name(name), rootNode(std::make_unique<SceneNode>(this, name + "/Root"))
{
}

SceneManager::~SceneManager()
{
    // Objects first, so that no node outlives what hangs on it; children are orphaned before the root goes.
    entities.clear();
    billboardSets.clear();
    cameras.clear();
    // Every node it made goes, so their children are orphaned in one pass: a node leaving its parent
    // searches the parent's children, which made the teardown of a node with many children quadratic.
    // A child made elsewhere is left without a parent as the node's destructor would leave it.
    const auto orphanChildren = [](SceneNode& node) {
        for (SceneNode* child : node.children)
            child->parent = nullptr;
        node.children.clear();
    };
    // The root is not in the map, so it needs its own call.
    orphanChildren(*rootNode);
    for (const auto& entry : sceneNodes)
        orphanChildren(*entry.second);
    // The nodes no longer refer to one another, so the order in which the map destroys them does
    // not matter.
    sceneNodes.clear();
    rootNode.reset();
}

SceneNode* SceneManager::createSceneNode(const String& nodeName)
{
    checkFree(sceneNodes, nodeName, "Scene node", name);
    return sceneNodes.emplace(nodeName, std::make_unique<SceneNode>(this, nodeName)).first->second.get();
}

// The counter never goes back, so a destroyed node's number is not used again. Names taken by hand
// are skipped: with the counter at 4 and an "Unnamed_4" present, the node becomes "Unnamed_5" and
// the counter ends at 6.
SceneNode* SceneManager::createSceneNode()
{
    String fresh;
    do
        fresh = "Unnamed_" + std::to_string(nextAutoName++);
    while (sceneNodes.count(fresh));
    return createSceneNode(fresh);
}

// The root node is not found this way, nor can destroySceneNode reach it, as it is kept outside
// the map.
SceneNode* SceneManager::getSceneNode(const String& nodeName) const
{
    return &findOrThrow(sceneNodes, nodeName, "Scene node", name);
}

bool SceneManager::hasSceneNode(const String& nodeName) const
{
    return sceneNodes.count(nodeName) != 0;
}

// Destroys this node alone. Its children stay in the map as parentless nodes and its objects stay
// with their owners. The look-up is there for its error, since erasing an unknown name would do
// nothing.
void SceneManager::destroySceneNode(const String& nodeName)
{
    findOrThrow(sceneNodes, nodeName, "Scene node", name);
    sceneNodes.erase(nodeName);
}

Entity* SceneManager::createEntity(const String& entityName, const String& meshName)
{
    checkFree(entities, entityName, "Entity", name);
    MeshPtr mesh = MeshManager::getSingleton().getByName(meshName);
    if (!mesh)
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "Mesh '" + meshName + "' for entity '" + entityName + "' not found");
    // Held by an owning pointer at once, so a failing insertion does not leak it.
    std::unique_ptr<Entity> entity(new Entity(entityName, mesh, this));
    return entities.emplace(entityName, std::move(entity)).first->second.get();
}

Entity* SceneManager::getEntity(const String& entityName) const
{
    return &findOrThrow(entities, entityName, "Entity", name);
}

bool SceneManager::hasEntity(const String& entityName) const
{
    return entities.count(entityName) != 0;
}

void SceneManager::destroyEntity(const String& entityName)
{
    findOrThrow(entities, entityName, "Entity", name);
    entities.erase(entityName);
}

// For an entity being destroyed from outside the manager. The pointer is compared as well as the
// name, so that another entity registered under the same name is left alone, and the entry gives
// up ownership before it is erased, which prevents a second delete.
void SceneManager::_forgetEntity(const String& entityName, const Entity* entity)
{
    auto it = entities.find(entityName);
    if (it == entities.end() || it->second.get() != entity)
        return;
    (void)it->second.release(); // its owner is destroying it
    entities.erase(it);
}

Camera* SceneManager::createCamera(const String& cameraName)
{
    checkFree(cameras, cameraName, "Camera", name);
    return cameras.emplace(cameraName, std::make_unique<Camera>(cameraName, this)).first->second.get();
}

Camera* SceneManager::getCamera(const String& cameraName) const
{
    return &findOrThrow(cameras, cameraName, "Camera", name);
}

bool SceneManager::hasCamera(const String& cameraName) const
{
    return cameras.count(cameraName) != 0;
}

void SceneManager::destroyCamera(const String& cameraName)
{
    findOrThrow(cameras, cameraName, "Camera", name);
    cameras.erase(cameraName);
}

BillboardSet* SceneManager::createBillboardSet(const String& setName, unsigned int poolSize)
{
    checkFree(billboardSets, setName, "Billboard set", name);
    return billboardSets.emplace(setName, std::make_unique<BillboardSet>(setName, this, poolSize)).first->second.get();
}

BillboardSet* SceneManager::getBillboardSet(const String& setName) const
{
    return &findOrThrow(billboardSets, setName, "Billboard set", name);
}

bool SceneManager::hasBillboardSet(const String& setName) const
{
    return billboardSets.count(setName) != 0;
}

void SceneManager::destroyBillboardSet(const String& setName)
{
    findOrThrow(billboardSets, setName, "Billboard set", name);
    billboardSets.erase(setName);
}

// There is one directional light, so a second call replaces the first; the ambient colour is
// untouched. The direction is stored at unit length, whatever length is passed.
void SceneManager::setDirectionalLight(const Vector3& direction, const ColourValue& colour)
{
    lighting.hasDirectionalLight = true;
    lighting.lightDirection = direction.normalisedCopy();
    lighting.lightColour = colour;
}

} // namespace Tarn
