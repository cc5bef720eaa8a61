// Meshes: sub-meshes with their own vertices, indexes and material names, and the manager that names them.
#pragma once

#include <Tarn/Buffer.h>
#include <Tarn/Math.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace Tarn {

class TARN_ENGINE_EXPORT ResourceGroupManager {
public:
    static const String DEFAULT_RESOURCE_GROUP_NAME;
};

// Fills a manual mesh on demand; the engine stand-in loads nothing, so it is only passed along.
class TARN_ENGINE_EXPORT ManualResourceLoader {
public:
    virtual ~ManualResourceLoader();
};

class TARN_ENGINE_EXPORT SubMesh {
public:
    explicit SubMesh(Mesh* parent);

    Mesh* getParent() const { return parent; }
    void setMaterialName(const String& name) { materialName = name; }
    const String& getMaterialName() const { return materialName; }

    // Owned; made empty with the sub-mesh.
    std::unique_ptr<VertexData> vertexData;
    std::unique_ptr<IndexData> indexData;
    RenderOperation::OperationType operationType = RenderOperation::OT_TRIANGLE_LIST;

    // The draw of this sub-mesh: its vertex and index data, indexed when it has indexes.
    void _getRenderOperation(RenderOperation& op) const;

private:
    Mesh* parent;
    String materialName;
};

class TARN_ENGINE_EXPORT Mesh {
public:
    using SubMeshList = std::vector<std::unique_ptr<SubMesh>>;

    Mesh(const String& name, const String& group);
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    const String& getName() const { return name; }
    const String& getGroup() const { return group; }

    SubMesh* createSubMesh();
    // Throws ERR_INVALIDPARAMS naming the mesh when index is not below getNumSubMeshes().
    SubMesh* getSubMesh(unsigned short index) const;
    unsigned short getNumSubMeshes() const { return static_cast<unsigned short>(subMeshes.size()); }

    void _setBounds(const AxisAlignedBox& box) { bounds = box; }
    const AxisAlignedBox& getBounds() const { return bounds; }
    void _setBoundingSphereRadius(Real radius) { boundingRadius = radius; }
    Real getBoundingSphereRadius() const { return boundingRadius; }

private:
    String name;
    String group;
    SubMeshList subMeshes;
    AxisAlignedBox bounds;
    Real boundingRadius = 0;
};

class TARN_ENGINE_EXPORT MeshManager {
public:
    MeshManager();
    ~MeshManager();
    MeshManager(const MeshManager&) = delete;
    MeshManager& operator=(const MeshManager&) = delete;

    static MeshManager& getSingleton();
    static MeshManager* getSingletonPtr();

    // An empty mesh under that name. Throws ERR_DUPLICATE_ITEM naming the mesh when it is taken.
    MeshPtr createManual(const String& name, const String& group, ManualResourceLoader* loader = nullptr);
    // Ready-made shapes for a first scene: one sub-mesh showing the material, a triangle list with 16-bit
    // indexes over positions, normals and texture coordinates (0, 0 at the top left of each face),
    // counter-clockwise seen from the front, with bounds. Throws ERR_INVALIDPARAMS naming the mesh when
    // a size is not a positive number, ERR_DUPLICATE_ITEM when the name is taken; then nothing is made.
    //
    // A box of that size round the origin, its faces looking out.
    MeshPtr createBox(const String& name, const Vector3& size, const String& materialName = "BaseWhite");
    // A rectangle of width along x and depth along z round the origin, looking up +y.
    MeshPtr createPlane(const String& name, Real width, Real depth, const String& materialName = "BaseWhite");
    // The mesh of that name, or an empty handle.
    MeshPtr getByName(const String& name) const;
    bool resourceExists(const String& name) const;
    // Forgets the mesh of that name; an unknown name does nothing.
    void remove(const String& name);
    std::size_t getResourceCount() const { return meshes.size(); }

private:
    std::unordered_map<String, MeshPtr> meshes;
};

} // namespace Tarn
