#include <Tarn/Mesh.h>

#include "SingletonSlot.h"

#include <Tarn/Exception.h>

namespace Tarn {

namespace {

SingletonSlot<MeshManager> slot("MeshManager");

} // namespace

const String ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME = "General";

ManualResourceLoader::~ManualResourceLoader() = default;

// ---- SubMesh ----

SubMesh::SubMesh(Mesh* parent)
    : vertexData(std::make_unique<VertexData>()), indexData(std::make_unique<IndexData>()), parent(parent)
{
}

void SubMesh::_getRenderOperation(RenderOperation& op) const
{
    op.vertexData = vertexData.get();
    op.operationType = operationType;
    op.useIndexes = indexData && indexData->indexBuffer && indexData->indexCount > 0;
    op.indexData = op.useIndexes ? indexData.get() : nullptr;
}

// ---- Mesh ----

Mesh::Mesh(const String& name, const String& group) : name(name), group(group) {}

SubMesh* Mesh::createSubMesh()
{
    subMeshes.push_back(std::make_unique<SubMesh>(this));
    return subMeshes.back().get();
}

SubMesh* Mesh::getSubMesh(unsigned short index) const
{
    if (index >= subMeshes.size()) {
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Sub-mesh " + std::to_string(index) + " of mesh '" + name +
                                           "' does not exist (" + std::to_string(subMeshes.size()) + " sub-meshes)");
    }
    return subMeshes[index].get();
}

// ---- MeshManager ----

MeshManager::MeshManager()
{
    slot.claim(this);
}

MeshManager::~MeshManager()
{
    slot.release();
}

MeshManager& MeshManager::getSingleton()
{
    return slot.get();
}

MeshManager* MeshManager::getSingletonPtr()
{
    return slot.getPtr();
}

MeshPtr MeshManager::createManual(const String& name, const String& group, ManualResourceLoader*)
{
    if (resourceExists(name)) {
        TARN_EXCEPT(ERR_DUPLICATE_ITEM, "A mesh named '" + name + "' exists already");
    }
    auto mesh = std::make_shared<Mesh>(name, group);
    meshes.emplace(name, mesh);
    return mesh;
}

MeshPtr MeshManager::getByName(const String& name) const
{
    const auto it = meshes.find(name);
    return it == meshes.end() ? MeshPtr() : it->second;
}

bool MeshManager::resourceExists(const String& name) const
{
    return meshes.find(name) != meshes.end();
}

void MeshManager::remove(const String& name)
{
    meshes.erase(name);
}

} // namespace Tarn
