/*
 * Makes a mesh drawable by splitting it into sub-entities, each with its own material and
 * visibility flag. Construction, copying and assignment all go through buildSubEntities, which
 * ties each new piece to the entity that owns it. Pieces take their transform from that entity's
 * scene node when asked, so moving the node moves them all. Each frame's drawing starts in
 * _updateRenderQueue, which hands over the pieces that can be shown.
 */
#include <Tarn/Scene.h>

#include <Tarn/Camera.h>
#include <Tarn/Exception.h>

namespace Tarn {

// ---------------------------------------------------------------------------------------------------------
// SubEntity

SubEntity::SubEntity(Entity* parent, SubMesh* subMesh) : parent(parent), subMesh(subMesh) {}

// The name is kept even when no material has it; the lookup then leaves the pointer empty.
void SubEntity::setMaterialName(const String& name)
{
    materialName = name;
    material = MaterialManager::getSingleton().getByName(name);
}

void SubEntity::getRenderOperation(RenderOperation& op)
{
    subMesh->_getRenderOperation(op);
}

void SubEntity::getWorldTransforms(Matrix4* xform) const
{
    *xform = parent->_getParentNodeFullTransform();
}

// Squared distance sorts the same as distance and spares a square root: an offset of (3, 0, 4)
// gives 25. Pieces of one entity share a node, so they tie.
Real SubEntity::getSquaredViewDepth(const Camera* camera) const
{
    return (camera->getDerivedPosition() - getWorldPosition()).squaredLength();
}

// The reference is to a member that the next call overwrites; copy the value to keep it.
const Quaternion& SubEntity::getWorldOrientation() const
{
    const SceneNode* node = parent->getParentSceneNode();
    worldOrientation = node ? node->_getDerivedOrientation() : Quaternion::IDENTITY;
    return worldOrientation;
}

const Vector3& SubEntity::getWorldPosition() const
{
    const SceneNode* node = parent->getParentSceneNode();
    worldPosition = node ? node->_getDerivedPosition() : Vector3::ZERO;
    return worldPosition;
}

// ---------------------------------------------------------------------------------------------------------
// Entity

Entity::Entity() = default;

Entity::Entity(const String& name, MeshPtr& mesh, SceneManager* creator) : MovableObject(name, creator), mesh(mesh)
{
    buildSubEntities(nullptr);
}

// Sub-entities point back at their owner, so a copy builds its own instead of sharing them.
Entity::Entity(const Entity& other) : MovableObject(other), mesh(other.mesh)
{
    buildSubEntities(&other);
}

Entity& Entity::operator=(const Entity& other)
{
    if (this != &other) {
        MovableObject::operator=(other);
        mesh = other.mesh;
        buildSubEntities(&other);
    }
    return *this;
}

Entity::~Entity() = default;

void Entity::buildSubEntities(const Entity* materialsFrom)
{
    std::vector<std::unique_ptr<SubEntity>> built;
    if (materialsFrom) {
        for (const auto& source : materialsFrom->subEntities) {
            built.push_back(std::make_unique<SubEntity>(this, source->subMesh));
            // Looks the material up again by name, so a copy gets none if the manager no longer
            // lists it.
            built.back()->setMaterialName(source->materialName);
            built.back()->visible = source->visible;
        }
    } else if (mesh) {
        for (unsigned short i = 0; i < mesh->getNumSubMeshes(); ++i) {
            SubMesh* subMesh = mesh->getSubMesh(i);
            built.push_back(std::make_unique<SubEntity>(this, subMesh));
            built.back()->setMaterialName(subMesh->getMaterialName());
        }
    }
    // Pointers handed out earlier by getSubEntity die here.
    subEntities = std::move(built);
}

SubEntity* Entity::getSubEntity(unsigned int index) const
{
    if (index >= subEntities.size())
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Sub-entity index " + std::to_string(index) + " is out of range for entity '" +
                                           name + "' (" + std::to_string(subEntities.size()) + " sub-entities)");
    return subEntities[index].get();
}

void Entity::setMaterialName(const String& materialName)
{
    for (const auto& sub : subEntities)
        sub->setMaterialName(materialName);
}

const String& Entity::getMovableType() const
{
    static const String type = "Entity";
    return type;
}

const AxisAlignedBox& Entity::getBoundingBox() const
{
    static const AxisAlignedBox none;
    return mesh ? mesh->getBounds() : none;
}

Real Entity::getBoundingRadius() const
{
    return mesh ? mesh->getBoundingSphereRadius() : 0;
}

// The queue gets raw pointers, so the entity must outlive their use.
void Entity::_updateRenderQueue(RenderQueue* queue)
{
    for (const auto& sub : subEntities)
        if (sub->isVisible() && sub->getMaterial())
            queue->addRenderable(sub.get());
}

} // namespace Tarn
