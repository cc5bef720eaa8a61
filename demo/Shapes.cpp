/*
 * Builds a box mesh and a plain coloured material through the engine's managers, under names the
 * caller picks. The box is made face by face: corners are computed in local arrays, copied into
 * the face's own hardware buffers and attached to its own sub-mesh, which is what lets faces
 * differ in material.
 */
#include "Shapes.h"

#include <algorithm>
#include <cstdint>

namespace Demo {

using namespace Tarn;

MeshPtr makeBoxMesh(const String& name, const Vector3& size, const std::vector<String>& faceMaterials)
{
    MeshPtr mesh = MeshManager::getSingleton().createManual(name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    const Vector3 half = size * 0.5f;
    // Each face: its normal and two tangents spanning it, counter-clockwise seen from outside.
    const Vector3 normals[6] = {Vector3::UNIT_X,          Vector3::NEGATIVE_UNIT_X, Vector3::UNIT_Y,
                                Vector3::NEGATIVE_UNIT_Y, Vector3::UNIT_Z,          Vector3::NEGATIVE_UNIT_Z};
    for (int face = 0; face < 6; ++face) {
        const Vector3 n = normals[face];
        // The helper axis must not be parallel to n, or the cross product would be zero: the Y
        // faces take Z, the others Y. For +X, u is (0, 0, -1) and v is (0, 1, 0), so u x v gives n
        // back and the corners run counter-clockwise from outside.
        const Vector3 u = (std::fabs(n.y) > 0.5f ? Vector3::UNIT_Z : Vector3::UNIT_Y).crossProduct(n);
        const Vector3 v = n.crossProduct(u);
        float vertices[4 * 6];
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int c = 0; c < 4; ++c) {
            const Vector3 p = (n + u * corners[c][0] + v * corners[c][1]) * half;
            const float out[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
            std::copy(out, out + 6, vertices + c * 6);
        }
        const std::uint16_t indexes[6] = {0, 1, 2, 0, 2, 3};

        SubMesh* sub = mesh->createSubMesh();
        // The empty list is handled first because size() - 1 would wrap round. With two names,
        // face 0 takes the first and faces 1 to 5 the second.
        sub->setMaterialName(faceMaterials.empty()
                                 ? String("BaseWhite")
                                 : faceMaterials[std::min<std::size_t>(face, faceMaterials.size() - 1)]);
        sub->operationType = RenderOperation::OT_TRIANGLE_LIST;
        VertexData& vd = *sub->vertexData;
        // Offsets and the 24-byte vertex size must match the six floats packed per corner above.
        vd.vertexDeclaration->addElement(0, 0, VET_FLOAT3, VES_POSITION);
        vd.vertexDeclaration->addElement(0, 12, VET_FLOAT3, VES_NORMAL);
        HardwareVertexBufferSharedPtr vb =
            HardwareBufferManager::getSingleton().createVertexBuffer(24, 4, HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        vb->writeData(0, sizeof vertices, vertices);
        vd.vertexBufferBinding->setBinding(0, vb);
        vd.vertexCount = 4;
        IndexData& id = *sub->indexData;
        id.indexBuffer = HardwareBufferManager::getSingleton().createIndexBuffer(HardwareIndexBuffer::IT_16BIT, 6,
                                                                                 HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        id.indexBuffer->writeData(0, sizeof indexes, indexes);
        id.indexCount = 6;
    }
    mesh->_setBounds(AxisAlignedBox(-half, half));
    // The corners lie farthest out: size (2, 4, 4) gives half (1, 2, 2) and radius 3.
    mesh->_setBoundingSphereRadius(half.length());
    return mesh;
}

MaterialPtr makeMaterial(const String& name, const ColourValue& diffuse, bool lit)
{
    MaterialPtr material = MaterialManager::getSingleton().create(name);
    Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setDiffuse(diffuse);
    pass->setAmbient(diffuse);
    pass->setLightingEnabled(lit);
    return material;
}

} // namespace Demo
