/*
 * Keeps meshes by name and builds simple box and plane meshes from flat faces. A shape request is
 * checked, its faces are gathered in memory, and the mesh is then registered and its data copied
 * into hardware buffers. If that copying fails, the registration is undone so that the name can be
 * used again. The manager and its callers share ownership of a mesh, while a mesh owns its
 * sub-meshes and hands out plain pointers to them.
 */
#include <Tarn/Mesh.h>

#include "SingletonSlot.h"

#include <Tarn/Exception.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace Tarn {

namespace {

SingletonSlot<MeshManager> slot("MeshManager");

// Flat faces of four corners each: position, normal, texture coordinates.
class ShapeBuilder {
public:
    // The face looks along normal; right and up span it from its centre to its edges.
    void face(const Vector3& centre, const Vector3& right, const Vector3& up, const Vector3& normal)
    {
        // Eight floats make one vertex, so this is the index of the face's first corner: 4 for the
        // second face. The cross product of right and up must point along normal, or the winding
        // below would disagree with it.
        const auto first = static_cast<std::uint16_t>(vertices.size() / 8);
        // Bottom left, bottom right, top right, top left: counter-clockwise seen from the front.
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            const Vector3 p = centre + right * c[0] + up * c[1];
            // The corner signs also give the texture coordinates: u runs from 0 at the left to 1
            // at the right, and v from 0 at the top to 1 at the bottom.
            vertices.insert(vertices.end(),
                            {p.x, p.y, p.z, normal.x, normal.y, normal.z, (c[0] + 1) / 2, (1 - c[1]) / 2});
        }
        // Two triangles share the diagonal from bottom left to top right. The second face yields
        // 4, 5, 6 and 4, 6, 7.
        for (const int corner : {0, 1, 2, 0, 2, 3})
            indexes.push_back(static_cast<std::uint16_t>(first + corner));
    }

    // A new mesh of these faces, bounded by the box of half sizes half; none when a step fails.
    MeshPtr make(MeshManager& manager, const String& name, const String& materialName, const Vector3& half) const
    {
        // Stays outside the try block: when the name is taken this throws, and the handler must
        // not remove the mesh that already has it.
        MeshPtr mesh = manager.createManual(name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        try {
            write(*mesh, materialName, half);
        } catch (...) {
            // The mesh is registered before it is filled, so a failed one must be taken out again
            // or getByName would return it half built.
            manager.remove(name);
            throw;
        }
        return mesh;
    }

private:
    void write(Mesh& mesh, const String& materialName, const Vector3& half) const
    {
        HardwareBufferManager& buffers = HardwareBufferManager::getSingleton();
        const std::size_t count = vertices.size() / 8;
        HardwareVertexBufferSharedPtr vertexBuffer =
            buffers.createVertexBuffer(8 * sizeof(float), count, HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        vertexBuffer->writeData(0, vertices.size() * sizeof(float), vertices.data(), true);
        HardwareIndexBufferSharedPtr indexBuffer = buffers.createIndexBuffer(
            HardwareIndexBuffer::IT_16BIT, indexes.size(), HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        indexBuffer->writeData(0, indexes.size() * sizeof(std::uint16_t), indexes.data(), true);

        SubMesh* sub = mesh.createSubMesh();
        sub->setMaterialName(materialName);
        VertexDeclaration& declaration = *sub->vertexData->vertexDeclaration;
        // Offsets follow the order in which face stores its floats: position at byte 0, normal at
        // 12, texture coordinates at 24, in a vertex of 32 bytes. Change both together.
        declaration.addElement(0, 0, VET_FLOAT3, VES_POSITION);
        declaration.addElement(0, 3 * sizeof(float), VET_FLOAT3, VES_NORMAL);
        declaration.addElement(0, 6 * sizeof(float), VET_FLOAT2, VES_TEXTURE_COORDINATES);
        // Binding 0 is the source that the three elements above name.
        sub->vertexData->vertexBufferBinding->setBinding(0, vertexBuffer);
        sub->vertexData->vertexCount = count;
        sub->indexData->indexBuffer = indexBuffer;
        sub->indexData->indexCount = indexes.size();
        mesh._setBounds(AxisAlignedBox(-half, half));
        // The distance from the centre to a corner, so the sphere encloses the whole box: half
        // sizes 1, 2, 2 give a radius of 3.
        mesh._setBoundingSphereRadius(half.length());
    }

    std::vector<float> vertices;
    std::vector<std::uint16_t> indexes;
};

void requirePositive(const String& mesh, const char* what, Real value)
{
    // Written as a negated comparison so that NaN is refused too; infinity passes that test and
    // needs the second one.
    if (!(value > 0) || !std::isfinite(value))
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Mesh '" + mesh + "' cannot be made: its " + what + " " + std::to_string(value) +
                                           " is not a positive number");
}

} // namespace

const String ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME = "General";

ManualResourceLoader::~ManualResourceLoader() = default;

// ---- SubMesh ----

SubMesh::SubMesh(Mesh* parent)
    : vertexData(std::make_unique<VertexData>()), indexData(std::make_unique<IndexData>()), parent(parent)
{
}

// Lends pointers to this sub-mesh's data, so the operation must not outlive it. Without an index
// buffer or with an index count of zero, it asks for a draw without indexes and carries no index
// data.
void SubMesh::_getRenderOperation(RenderOperation& op) const
{
    op.vertexData = vertexData.get();
    op.operationType = operationType;
    op.useIndexes = indexData && indexData->indexBuffer && indexData->indexCount > 0;
    op.indexData = op.useIndexes ? indexData.get() : nullptr;
}

// ---- Mesh ----

Mesh::Mesh(const String& name, const String& group) : name(name), group(group) {}

// The mesh keeps ownership. The returned pointer stays valid when more sub-meshes are added,
// because the list moves only the owning pointers.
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
    // Checked first because emplace would silently keep the old mesh and the caller would receive
    // one that nobody can look up.
    if (resourceExists(name)) {
        TARN_EXCEPT(ERR_DUPLICATE_ITEM, "A mesh named '" + name + "' exists already");
    }
    auto mesh = std::make_shared<Mesh>(name, group);
    meshes.emplace(name, mesh);
    return mesh;
}

MeshPtr MeshManager::createBox(const String& name, const Vector3& size, const String& materialName)
{
    // Sizes are checked before anything is registered, so a refused request leaves no trace.
    requirePositive(name, "width", size.x);
    requirePositive(name, "height", size.y);
    requirePositive(name, "depth", size.z);
    // Faces are built around the origin from half sizes: a size of (2, 4, 6) reaches from (-1, -2,
    // -3) to (1, 2, 3). The six faces share no vertices, since each corner needs a different
    // normal per face, which makes 24 vertices and 36 indexes.
    const Vector3 h = size * 0.5f;
    const Vector3 x(h.x, 0, 0), y(0, h.y, 0), z(0, 0, h.z);
    ShapeBuilder box;
    // Each side face has the top face above it; the top and bottom have the front (+z) below and above.
    box.face(x, -z, y, Vector3::UNIT_X);
    box.face(-x, z, y, Vector3::NEGATIVE_UNIT_X);
    box.face(y, x, -z, Vector3::UNIT_Y);
    box.face(-y, x, z, Vector3::NEGATIVE_UNIT_Y);
    box.face(z, x, y, Vector3::UNIT_Z);
    box.face(-z, -x, y, Vector3::NEGATIVE_UNIT_Z);
    return box.make(*this, name, materialName, h);
}

MeshPtr MeshManager::createPlane(const String& name, Real width, Real depth, const String& materialName)
{
    requirePositive(name, "width", width);
    requirePositive(name, "depth", depth);
    const Vector3 half(width / 2, 0, depth / 2);
    ShapeBuilder plane;
    // A single face at y = 0 looking up. Its up direction is -z, so the top of the texture lies at
    // the far edge; the bounds have no height.
    plane.face(Vector3::ZERO, Vector3(half.x, 0, 0), Vector3(0, 0, -half.z), Vector3::UNIT_Y);
    return plane.make(*this, name, materialName, half);
}

// Returns an empty pointer for an unknown name instead of throwing.
MeshPtr MeshManager::getByName(const String& name) const
{
    const auto it = meshes.find(name);
    return it == meshes.end() ? MeshPtr() : it->second;
}

bool MeshManager::resourceExists(const String& name) const
{
    return meshes.find(name) != meshes.end();
}

// Drops only the manager's share: a mesh still held elsewhere lives on, though its name is free
// again. An unknown name is ignored.
void MeshManager::remove(const String& name)
{
    meshes.erase(name);
}

} // namespace Tarn
