/*
 * Collects vertices and triangles in main memory and turns them into hardware buffers hung on one
 * new sub-mesh. Vertices come first, since a triangle may name only vertices already added. The
 * default box and normals are computed from what is there when they are asked for, so they belong
 * after the last addition and before write. write leaves the description unchanged, so it can be
 * written again or to another mesh.
 */
#include <meshwriter/SuperMesh.h>

#include <Tarn/Exception.h>

#include <algorithm>
#include <limits>
#include <type_traits>

static_assert(sizeof(Tarn::Vector3) == 12 && std::is_trivially_copyable<Tarn::Vector3>::value,
              "positions and normals go into the buffers as packed floats");

std::uint32_t SuperMesh::addVertex(const Tarn::Vector3& position, const Tarn::ColourValue& colour,
                                   const Tarn::Vector3& normal)
{
    vertices.push_back({position, normal, colour});
    return static_cast<std::uint32_t>(vertices.size() - 1);
}

void SuperMesh::addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    // All three are checked before the push, so a refused triangle leaves the list as it was. With
    // 3 vertices, 0 to 2 pass and 3 throws. No method removes vertices, so the unchecked lookups
    // elsewhere can rest on this test.
    for (std::uint32_t index : {a, b, c}) {
        if (index >= vertices.size())
            TARN_EXCEPT(ERR_INVALIDPARAMS, "SuperMesh triangle index " + std::to_string(index) +
                                               " is not below the vertex count " + std::to_string(vertices.size()));
    }
    triangles.push_back({a, b, c});
}

void SuperMesh::calculateDefaultBox()
{
    box.setNull();
    for (const Vertex& v : vertices)
        box.merge(v.position);
}

void SuperMesh::calculateDefaultNormals()
{
    // Starting from zero drops normals given to addVertex or left by an earlier call, which would
    // otherwise be added into the sums.
    for (Vertex& v : vertices)
        v.normal = Tarn::Vector3::ZERO;
    // The cross product's length is twice the triangle's area: summing it weights each face by its area.
    for (const Triangle& t : triangles) {
        const Tarn::Vector3& p0 = vertices[t[0]].position;
        // Corners (0,0,0), (2,0,0), (0,2,0) give (0,0,4) for an area of 2, pointing to the side
        // from which they run counter-clockwise.
        const Tarn::Vector3 face = (vertices[t[1]].position - p0).crossProduct(vertices[t[2]].position - p0);
        for (std::uint32_t index : t)
            vertices[index].normal += face;
    }
    for (Vertex& v : vertices)
        v.normal.normalise();
}

namespace {

template <typename Value, typename Field>
Tarn::HardwareVertexBufferSharedPtr makeBuffer(const std::vector<SuperMesh::Vertex>& vertices, Field field,
                                               Tarn::HardwareBuffer::Usage usage)
{
    // Vertex interleaves its three attributes, so the one wanted is first gathered into a
    // contiguous array that can be written in one go.
    std::vector<Value> values;
    values.reserve(vertices.size());
    for (const SuperMesh::Vertex& v : vertices)
        values.push_back(field(v));
    Tarn::HardwareVertexBufferSharedPtr buffer =
        Tarn::HardwareBufferManager::getSingleton().createVertexBuffer(sizeof(Value), values.size(), usage);
    buffer->writeData(0, values.size() * sizeof(Value), values.data(), true);
    return buffer;
}

template <typename Index>
Tarn::HardwareIndexBufferSharedPtr makeIndexBuffer(const std::vector<SuperMesh::Triangle>& triangles,
                                                   Tarn::HardwareIndexBuffer::IndexType type,
                                                   Tarn::HardwareBuffer::Usage usage)
{
    // Index must have the width that type names: the buffer is created by type, the write is sized
    // by sizeof(Index).
    std::vector<Index> indexes;
    indexes.reserve(triangles.size() * 3);
    for (const SuperMesh::Triangle& t : triangles)
        for (std::uint32_t index : t)
            indexes.push_back(static_cast<Index>(index));
    Tarn::HardwareIndexBufferSharedPtr buffer =
        Tarn::HardwareBufferManager::getSingleton().createIndexBuffer(type, indexes.size(), usage);
    buffer->writeData(0, indexes.size() * sizeof(Index), indexes.data(), true);
    return buffer;
}

} // namespace

bool SuperMesh::write(Tarn::Mesh* mesh, bool dynamic) const
{
    // A triangle implies at least one vertex, so past this check vertices.size() - 1 cannot wrap
    // around.
    if (!mesh || triangles.empty())
        return false;
    const Tarn::HardwareBuffer::Usage usage =
        dynamic ? Tarn::HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY : Tarn::HardwareBuffer::HBU_STATIC_WRITE_ONLY;

    // Everything is made before the mesh is touched, so that a failure leaves it as it was.
    const Tarn::HardwareVertexBufferSharedPtr positions = makeBuffer<Tarn::Vector3>(
        vertices, [](const Vertex& v) { return v.position; }, usage);
    const Tarn::HardwareVertexBufferSharedPtr normals = makeBuffer<Tarn::Vector3>(
        vertices, [](const Vertex& v) { return v.normal; }, usage);
    const Tarn::HardwareVertexBufferSharedPtr colours = makeBuffer<std::uint32_t>(
        vertices, [](const Vertex& v) { return v.colour.getAsRGBA(); }, usage);
    // The highest index decides, not the count: 65536 vertices end at index 65535 and still take
    // 16 bits, 65537 take 32.
    const bool shortIndexes = vertices.size() - 1 <= std::numeric_limits<std::uint16_t>::max();
    const Tarn::HardwareIndexBufferSharedPtr indexes =
        shortIndexes ? makeIndexBuffer<std::uint16_t>(triangles, Tarn::HardwareIndexBuffer::IT_16BIT, usage)
                     : makeIndexBuffer<std::uint32_t>(triangles, Tarn::HardwareIndexBuffer::IT_32BIT, usage);
    Tarn::Real radius = 0;
    // Measured from the mesh's origin, not from the box's centre: a lone vertex at (3,4,0) gives
    // 5.
    for (const Vertex& v : vertices)
        radius = std::max(radius, v.position.length());

    Tarn::SubMesh* sub = mesh->createSubMesh();
    sub->setMaterialName(materialName);
    sub->operationType = Tarn::RenderOperation::OT_TRIANGLE_LIST;
    Tarn::VertexData& vertexData = *sub->vertexData;
    // Each attribute has a buffer to itself, hence three sources, each at offset 0; the source
    // numbers must match the bindings below.
    vertexData.vertexDeclaration->addElement(0, 0, Tarn::VET_FLOAT3, Tarn::VES_POSITION);
    vertexData.vertexDeclaration->addElement(1, 0, Tarn::VET_FLOAT3, Tarn::VES_NORMAL);
    vertexData.vertexDeclaration->addElement(2, 0, Tarn::VET_COLOUR, Tarn::VES_DIFFUSE);
    vertexData.vertexBufferBinding->setBinding(0, positions);
    vertexData.vertexBufferBinding->setBinding(1, normals);
    vertexData.vertexBufferBinding->setBinding(2, colours);
    vertexData.vertexStart = 0;
    vertexData.vertexCount = vertices.size();
    sub->indexData->indexBuffer = indexes;
    sub->indexData->indexStart = 0;
    sub->indexData->indexCount = triangles.size() * 3;
    mesh->_setBounds(box);
    mesh->_setBoundingSphereRadius(radius);
    return true;
}
