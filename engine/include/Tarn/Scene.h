// The scene graph: nodes with transforms, movable objects hung on them, entities made from meshes, and the
// scene manager that names and owns what it makes.
#pragma once

#include <Tarn/Iterator.h>
#include <Tarn/Mesh.h>
#include <Tarn/Render.h>

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace Tarn {

class TARN_ENGINE_EXPORT MovableObject {
public:
    explicit MovableObject(const String& name = String(), SceneManager* creator = nullptr);
    // Copies name, creator and visibility; the copy is attached to no node.
    MovableObject(const MovableObject& other);
    MovableObject& operator=(const MovableObject& other);
    // Detaches from the parent node, if any.
    virtual ~MovableObject(); // NOLINT(bugprone-exception-escape): see the definition

    const String& getName() const { return name; }
    SceneManager* _getCreator() const { return creator; }
    // Expires when this object is destroyed, so that whoever keeps a plain pointer to it (an entity, a
    // camera) can tell that it is gone without touching it. A copy has a lifetime of its own; an assignment
    // keeps the target's.
    std::weak_ptr<const void> getLifetime() const { return lifetime; }
    SceneNode* getParentSceneNode() const { return parentNode; }
    bool isAttached() const { return parentNode != nullptr; }

    virtual void setVisible(bool visible) { this->visible = visible; }
    bool getVisible() const { return visible; }
    // Visible and attached.
    bool isVisible() const { return visible && parentNode != nullptr; }

    virtual const String& getMovableType() const = 0;
    // Bounds in the object's own space.
    virtual const AxisAlignedBox& getBoundingBox() const = 0;
    virtual Real getBoundingRadius() const = 0;
    // Called before a camera renders the object.
    virtual void _notifyCurrentCamera(Camera* camera);
    // Queues what the object draws.
    virtual void _updateRenderQueue(RenderQueue* queue) = 0;
    // Called by SceneNode::attachObject and detachObject.
    virtual void _notifyAttached(SceneNode* parent);

    // The parent node's full transform, or identity when unattached.
    Matrix4 _getParentNodeFullTransform() const;

protected:
    String name;
    SceneManager* creator;
    SceneNode* parentNode = nullptr;
    bool visible = true;

private:
    std::shared_ptr<const bool> lifetime = std::make_shared<const bool>(true);
};

class TARN_ENGINE_EXPORT SceneNode {
public:
    // A node made outside a scene manager belongs to whoever made it.
    explicit SceneNode(SceneManager* creator);
    SceneNode(SceneManager* creator, const String& name);
    // Detaches its objects, leaves its parent, orphans its children.
    virtual ~SceneNode(); // NOLINT(bugprone-exception-escape): see the definition
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    const String& getName() const { return name; }
    SceneManager* getCreator() const { return creator; }
    SceneNode* getParentSceneNode() const { return parent; }

    void setPosition(const Vector3& pos)
    {
        position = pos;
        localChanged = true;
    }
    void setPosition(Real x, Real y, Real z) { setPosition(Vector3(x, y, z)); }
    const Vector3& getPosition() const { return position; }
    void setOrientation(const Quaternion& q)
    {
        orientation = q;
        localChanged = true;
    }
    const Quaternion& getOrientation() const { return orientation; }
    void setScale(const Vector3& s)
    {
        scale = s;
        localChanged = true;
    }
    void setScale(Real x, Real y, Real z) { setScale(Vector3(x, y, z)); }
    const Vector3& getScale() const { return scale; }
    void translate(const Vector3& d) { setPosition(position + d); }
    void rotate(const Quaternion& q);

    // Derived through the parents, computed on each call.
    Vector3 _getDerivedPosition() const;
    Quaternion _getDerivedOrientation() const;
    Vector3 _getDerivedScale() const;
    // Derived through the parents; made again only when this node or one of its parents has changed since.
    Matrix4 _getFullTransform() const { return fullTransform(); }

    // Throws ERR_INVALIDPARAMS naming the object when it is attached to a node already.
    void attachObject(MovableObject* object);
    // Throws ERR_ITEM_NOT_FOUND naming the object when it is not attached to this node.
    void detachObject(MovableObject* object);
    // Throws ERR_ITEM_NOT_FOUND naming the object when none of that name is attached.
    MovableObject* detachObject(const String& name);
    void detachAllObjects();
    std::size_t numAttachedObjects() const { return objects.size(); }
    // Throws ERR_INVALIDPARAMS when index is not below numAttachedObjects().
    MovableObject* getAttachedObject(std::size_t index) const;
    // Throws ERR_ITEM_NOT_FOUND naming the object when none of that name is attached.
    MovableObject* getAttachedObject(const String& name) const;

    // Makes the child through the creator. Throws ERR_INVALID_STATE when the node has no creator.
    SceneNode* createChildSceneNode(const String& name = String(), const Vector3& translate = Vector3::ZERO,
                                    const Quaternion& rotate = Quaternion::IDENTITY);
    // Throws ERR_INVALIDPARAMS when the child has a parent already or is this node or one of its parents.
    void addChild(SceneNode* child);
    // Throws ERR_ITEM_NOT_FOUND when it is not a child of this node.
    void removeChild(SceneNode* child);
    std::size_t numChildren() const { return children.size(); }
    // Throws ERR_INVALIDPARAMS when index is not below numChildren().
    SceneNode* getChild(std::size_t index) const;

    // Sets the visibility of every attached object, and of the children's (all the way down) when cascade is true.
    void setVisible(bool visible, bool cascade = true);

private:
    // A manager being destroyed cuts the links among its own nodes at once.
    friend class SceneManager;

    // The kept full transform, brought up to date: every frame asks it of every node with a drawn object,
    // twice (culling, then queueing), and most nodes do not move between frames.
    const Matrix4& fullTransform() const;

    SceneManager* creator;
    String name;
    SceneNode* parent = nullptr;
    std::vector<SceneNode*> children;
    std::vector<MovableObject*> objects;
    Vector3 position = Vector3::ZERO;
    Quaternion orientation = Quaternion::IDENTITY;
    Vector3 scale = Vector3::UNIT_SCALE;
    // Whether position, orientation or scale changed since the full transform was made.
    mutable bool localChanged = true;
    mutable Matrix4 full;
    // The parent's count of full transforms made when this one was made from it.
    mutable unsigned long fullParentMade = 0;
    // Full transforms made so far, which tells a child whether its own is still of this one.
    mutable unsigned long fullMade = 0;
};

class TARN_ENGINE_EXPORT SubEntity : public Renderable {
public:
    SubEntity(Entity* parent, SubMesh* subMesh);
    SubEntity(const SubEntity&) = delete;
    SubEntity& operator=(const SubEntity&) = delete;

    Entity* getParent() const { return parent; }
    SubMesh* getSubMesh() const { return subMesh; }
    // Any name: the material manager's material of that name is drawn, nothing when it has none.
    void setMaterialName(const String& name);
    const String& getMaterialName() const { return materialName; }
    void setVisible(bool v) { visible = v; }
    bool isVisible() const { return visible; }
    // Expires when this sub-entity is destroyed: with its entity, or when an assignment to the entity
    // replaces its sub-entities.
    std::weak_ptr<const void> getLifetime() const { return lifetime; }

    const MaterialPtr& getMaterial() const override { return material; }
    void getRenderOperation(RenderOperation& op) override;
    void getWorldTransforms(Matrix4* xform) const override;
    Real getSquaredViewDepth(const Camera* camera) const override;
    const Quaternion& getWorldOrientation() const override;
    const Vector3& getWorldPosition() const override;

private:
    friend class Entity;
    Entity* parent;
    SubMesh* subMesh;
    String materialName;
    MaterialPtr material;
    bool visible = true;
    mutable Vector3 worldPosition;
    mutable Quaternion worldOrientation;
    std::shared_ptr<const bool> lifetime = std::make_shared<const bool>(true);
};

class TARN_ENGINE_EXPORT Entity : public MovableObject {
public:
    // A copy shows the same mesh with the same materials; its sub-entities are its own; attached to no node.
    Entity(const Entity& other);
    Entity& operator=(const Entity& other);
    ~Entity() override;

    const MeshPtr& getMesh() const { return mesh; }
    unsigned int getNumSubEntities() const { return static_cast<unsigned int>(subEntities.size()); }
    // Throws ERR_INVALIDPARAMS naming the entity when index is not below getNumSubEntities().
    SubEntity* getSubEntity(unsigned int index) const;
    // Every sub-entity gets that material name.
    void setMaterialName(const String& name);

    const String& getMovableType() const override;
    const AxisAlignedBox& getBoundingBox() const override;
    Real getBoundingRadius() const override;
    void _updateRenderQueue(RenderQueue* queue) override;

protected:
    friend class SceneManager;
    Entity();
    // One sub-entity per sub-mesh, each showing its sub-mesh's material.
    Entity(const String& name, MeshPtr& mesh, SceneManager* creator);

private:
    void buildSubEntities(const Entity* materialsFrom);

    MeshPtr mesh;
    std::vector<std::unique_ptr<SubEntity>> subEntities;
};

// A movable object that is its own renderable: one render operation, one material, a box.
class TARN_ENGINE_EXPORT SimpleRenderable : public MovableObject, public Renderable {
public:
    SimpleRenderable();
    explicit SimpleRenderable(const String& name);

    // Any name: the material of that name is drawn, nothing when the manager has none.
    void setMaterial(const String& materialName);
    const String& getMaterialName() const { return materialName; }
    const MaterialPtr& getMaterial() const override { return material; }

    void setRenderOperation(const RenderOperation& op) { renderOperation = op; }
    void getRenderOperation(RenderOperation& op) override { op = renderOperation; }
    void setBoundingBox(const AxisAlignedBox& box) { boundingBox = box; }
    const AxisAlignedBox& getBoundingBox() const override { return boundingBox; }
    void getWorldTransforms(Matrix4* xform) const override;

    const String& getMovableType() const override;
    void _updateRenderQueue(RenderQueue* queue) override;

protected:
    RenderOperation renderOperation;
    AxisAlignedBox boundingBox;
    String materialName;
    MaterialPtr material;
};

class TARN_ENGINE_EXPORT SceneManager {
public:
    using EntityMap = std::map<String, std::unique_ptr<Entity>>;

    explicit SceneManager(const String& name);
    virtual ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    const String& getName() const { return name; }
    SceneNode* getRootSceneNode() const { return rootNode.get(); }
    // Expires when this scene manager is destroyed, so that whoever keeps plain pointers to what it made
    // can tell that they are gone without touching it (a new manager at the same address is another one).
    std::weak_ptr<const void> getLifetime() const { return lifetime; }

    // Named nodes, linked to no parent. Throws ERR_DUPLICATE_ITEM naming the node when it is taken.
    SceneNode* createSceneNode(const String& name);
    // A node under a fresh name.
    SceneNode* createSceneNode();
    // Throws ERR_ITEM_NOT_FOUND naming the node.
    SceneNode* getSceneNode(const String& name) const;
    bool hasSceneNode(const String& name) const;
    // Throws ERR_ITEM_NOT_FOUND naming the node. Its children are orphaned, its objects detached.
    void destroySceneNode(const String& name);

    // Throws ERR_DUPLICATE_ITEM naming the entity, ERR_ITEM_NOT_FOUND naming the mesh.
    Entity* createEntity(const String& entityName, const String& meshName);
    // Throws ERR_ITEM_NOT_FOUND naming the entity.
    Entity* getEntity(const String& name) const;
    bool hasEntity(const String& name) const;
    // Every entity it made, in name order.
    MapIterator<EntityMap> getEntityIterator() const { return {entities.begin(), entities.end()}; }
    // Throws ERR_ITEM_NOT_FOUND naming the entity.
    void destroyEntity(const String& name);
    // Forgets what it records under that name when it records that very entity, destroying nothing:
    // for entities that are being destroyed by their owner.
    void _forgetEntity(const String& name, const Entity* entity);

    // Throws ERR_DUPLICATE_ITEM naming the camera.
    Camera* createCamera(const String& name);
    // Throws ERR_ITEM_NOT_FOUND naming the camera.
    Camera* getCamera(const String& name) const;
    bool hasCamera(const String& name) const;
    // Throws ERR_ITEM_NOT_FOUND naming the camera.
    void destroyCamera(const String& name);

    // Throws ERR_DUPLICATE_ITEM naming the set.
    BillboardSet* createBillboardSet(const String& name, unsigned int poolSize = 20);
    // Throws ERR_ITEM_NOT_FOUND naming the set.
    BillboardSet* getBillboardSet(const String& name) const;
    bool hasBillboardSet(const String& name) const;
    // Throws ERR_ITEM_NOT_FOUND naming the set.
    void destroyBillboardSet(const String& name);

    void setAmbientLight(const ColourValue& c) { lighting.ambient = c; }
    const ColourValue& getAmbientLight() const { return lighting.ambient; }
    // direction: the way the light travels.
    void setDirectionalLight(const Vector3& direction, const ColourValue& colour);
    void removeDirectionalLight() { lighting.hasDirectionalLight = false; }
    const SceneLighting& getLighting() const { return lighting; }

    // Renders the scene for one camera into one viewport: notifications, culling, queue, draws.
    void _renderScene(Camera* camera, Viewport* viewport);

private:
    String name;
    std::unique_ptr<SceneNode> rootNode;
    std::map<String, std::unique_ptr<SceneNode>> sceneNodes;
    EntityMap entities;
    std::map<String, std::unique_ptr<Camera>> cameras;
    std::map<String, std::unique_ptr<BillboardSet>> billboardSets;
    SceneLighting lighting;
    RenderQueue queue;
    unsigned long nextAutoName = 0;
    std::shared_ptr<const bool> lifetime = std::make_shared<const bool>(true);
};

} // namespace Tarn
