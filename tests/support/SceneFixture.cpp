/*
 * Gives each test a freshly built world and small materials, meshes and entities to fill it with.
 * makeEntity builds its mesh through makeMesh and hangs the entity in the scene, which exists only
 * after SetUp; recorder then reads back what was drawn.
 */
#include "SceneFixture.h"

namespace TarnTest {

using namespace Tarn;

void SceneFixture::SetUp()
{
    Math::SeedRandom(12345);
    // The World base starts out empty and is assigned here because a virtual call from a base
    // constructor would miss a suite's override of makeRenderSystem.
    World::operator=(World(makeRenderSystem(), "main", 800, 600));
}

void SceneFixture::TearDown()
{
    root.reset();
}

MaterialPtr SceneFixture::makeMaterial(const String& name, const std::vector<unsigned short>& passesPerTechnique,
                                       const ColourValue& diffuse)
{
    MaterialPtr material = MaterialManager::getSingleton().create(name);
    // Clearing first makes the technique count exactly passesPerTechnique.size().
    material->removeAllTechniques();
    for (unsigned short passes : passesPerTechnique) {
        Technique* technique = material->createTechnique();
        for (unsigned short p = 0; p < passes; ++p)
            technique->createPass()->setDiffuse(diffuse);
    }
    return material;
}

MeshPtr SceneFixture::makeMesh(const String& name, unsigned short subMeshCount, const std::vector<String>& materials)
{
    MeshPtr mesh = MeshManager::getSingleton().createManual(name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (unsigned short i = 0; i < subMeshCount; ++i) {
        SubMesh* sub = mesh->createSubMesh();
        // The index is clamped to the last name: with two names, sub-mesh 2 takes materials[min(2,
        // 1)], the second.
        if (!materials.empty())
            sub->setMaterialName(materials[std::min<std::size_t>(i, materials.size() - 1)]);
        VertexData& vd = *sub->vertexData;
        vd.vertexDeclaration->addElement(0, 0, VET_FLOAT3, VES_POSITION);
        // Three vertices of three 4-byte floats: 12 bytes each, 36 in all, the size of positions.
        HardwareVertexBufferSharedPtr buffer =
            HardwareBufferManager::getSingleton().createVertexBuffer(12, 3, HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        buffer->writeData(0, sizeof positions, positions);
        vd.vertexBufferBinding->setBinding(0, buffer);
        vd.vertexCount = 3;
        sub->operationType = RenderOperation::OT_TRIANGLE_LIST;
    }
    // The bounds are stated by hand and must follow positions if those change; the farthest vertex
    // lies 1 from the origin.
    mesh->_setBounds(AxisAlignedBox(Vector3(0, 0, 0), Vector3(1, 1, 0)));
    mesh->_setBoundingSphereRadius(1);
    return mesh;
}

Entity* SceneFixture::makeEntity(const String& name, unsigned short subMeshCount, const std::vector<String>& materials)
{
    makeMesh(name, subMeshCount, materials);
    Entity* entity = scene->createEntity(name, name);
    scene->getRootSceneNode()->createChildSceneNode(name + "Node")->attachObject(entity);
    return entity;
}

RecordingRenderSystem& SceneFixture::recorder() const
{
    // A reference cast throws std::bad_cast when an override supplied some other render system.
    return dynamic_cast<RecordingRenderSystem&>(*root->getRenderSystem());
}

} // namespace TarnTest
