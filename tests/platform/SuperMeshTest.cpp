/*
 * Checks how a SuperMesh gathers vertices and triangles, derives a box and normals from them, and
 * writes itself into a manual mesh. The description is filled first, then its default box and
 * normals are calculated where a test needs them, and write comes last. What was written is read
 * back from the hardware buffers with the TarnTest readers and compared with the description. One
 * test also renders an entity of the written mesh and looks at the recorded draw.
 */
#include <meshwriter/SuperMesh.h>

#include "MeshReading.h"

#include <SceneFixture.h>

using namespace Tarn;

namespace {

using SuperMeshTest = TarnTest::SceneFixture;

// A unit square in the xy plane at z = 1, facing +z, and a triangle below it.
SuperMesh makeDescription()
{
    SuperMesh mesh;
    mesh.addVertex(Vector3(0, 0, 1), ColourValue::Red);
    mesh.addVertex(Vector3(1, 0, 1), ColourValue::Green);
    mesh.addVertex(Vector3(1, 1, 1), ColourValue::Blue);
    mesh.addVertex(Vector3(0, 1, 1), ColourValue(0.5f, 0.25f, 1, 0.5f));
    // The far corner: it alone gives the box its minimum, and at sqrt(4 + 9 + 16), about 5.39 from
    // the origin, it sets the bounding radius.
    mesh.addVertex(Vector3(-2, -3, -4), ColourValue::White, Vector3(0, 1, 0));
    mesh.addTriangle(0, 1, 2);
    mesh.addTriangle(0, 2, 3);
    mesh.addTriangle(0, 4, 1);
    return mesh;
}

TEST_F(SuperMeshTest, KeepsVerticesAndRefusesTrianglesOutOfRange)
{
    SuperMesh mesh;
    EXPECT_EQ(mesh.addVertex(Vector3(1, 2, 3)), 0u);
    EXPECT_EQ(mesh.addVertex(Vector3(4, 5, 6), ColourValue::Red, Vector3::UNIT_Z), 1u);
    ASSERT_EQ(mesh.getVertices().size(), 2u);
    EXPECT_EQ(mesh.getVertices()[0].colour, ColourValue::White);
    EXPECT_EQ(mesh.getVertices()[0].normal, Vector3::ZERO);
    EXPECT_EQ(mesh.getVertices()[1].normal, Vector3::UNIT_Z);
    mesh.addVertex(Vector3(7, 8, 9));
    mesh.addTriangle(0, 1, 2);

    try {
        // Index 3 equals the vertex count, so it is the first value out of range; 0, 1 and 2 exist
        // by now.
        mesh.addTriangle(0, 3, 1);
        FAIL() << "an index past the vertices was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getNumber(), Exception::ERR_INVALIDPARAMS);
        EXPECT_NE(e.getDescription().find("index 3"), String::npos) << e.getDescription();
    }
    // The refused triangle must leave no trace, so the list still holds the one added before it.
    ASSERT_EQ(mesh.getTriangles().size(), 1u);
    EXPECT_EQ(mesh.getTriangles()[0], (SuperMesh::Triangle{0, 1, 2}));
}

TEST_F(SuperMeshTest, DefaultBoxHoldsEveryVertex)
{
    SuperMesh mesh = makeDescription();
    // Adding vertices does not grow the box; it stays null until it is calculated.
    EXPECT_TRUE(mesh.getBox().isNull());
    mesh.calculateDefaultBox();
    EXPECT_EQ(mesh.getBox(), AxisAlignedBox(Vector3(-2, -3, -4), Vector3(1, 1, 1)));

    // With no vertices there is nothing to enclose, and the box stays null instead of collapsing
    // to a point at the origin.
    SuperMesh empty;
    empty.calculateDefaultBox();
    EXPECT_TRUE(empty.getBox().isNull());
}

TEST_F(SuperMeshTest, DefaultNormalsWeighEachTriangleByItsArea)
{
    // Vertex 0 is shared by a triangle of area 2 facing +z and one of area 0.5 facing +x.
    SuperMesh mesh;
    mesh.addVertex(Vector3(0, 0, 0));
    mesh.addVertex(Vector3(2, 0, 0));
    mesh.addVertex(Vector3(0, 2, 0));
    mesh.addVertex(Vector3(0, 1, 0));
    mesh.addVertex(Vector3(0, 0, 1));
    mesh.addVertex(Vector3(5, 5, 5), ColourValue::White, Vector3::UNIT_X); // on no triangle
    mesh.addVertex(Vector3(6, 6, 6));
    mesh.addVertex(Vector3(7, 7, 7)); // with 5 and 6: a degenerate triangle
    mesh.addTriangle(0, 1, 2);
    mesh.addTriangle(0, 3, 4);
    mesh.addTriangle(5, 6, 7);
    // Replaces every normal, including the one vertex 5 was given.
    mesh.calculateDefaultNormals();

    const std::vector<SuperMesh::Vertex>& v = mesh.getVertices();
    // The sum is (0.5, 0, 2), of length about 2.06, so the normal is about (0.243, 0, 0.970).
    // Counting both triangles equally would give 0.707 for x and z instead.
    const Vector3 shared = (Vector3(0, 0, 2) + Vector3(0.5f, 0, 0)).normalisedCopy();
    EXPECT_NEAR(v[0].normal.x, shared.x, 1e-6f);
    EXPECT_NEAR(v[0].normal.y, shared.y, 1e-6f);
    EXPECT_NEAR(v[0].normal.z, shared.z, 1e-6f);
    EXPECT_EQ(v[1].normal, Vector3::UNIT_Z);
    EXPECT_EQ(v[2].normal, Vector3::UNIT_Z);
    EXPECT_EQ(v[3].normal, Vector3::UNIT_X);
    EXPECT_EQ(v[4].normal, Vector3::UNIT_X);
    // The three points lie on one line, so the edges (1, 1, 1) and (2, 2, 2) have a zero cross
    // product. The normals must come out as zero, not as the result of a division by zero length.
    for (int i : {5, 6, 7})
        EXPECT_EQ(v[i].normal, Vector3::ZERO) << i;
}

TEST_F(SuperMeshTest, WritesOneSubMeshAnEntityCanShow)
{
    for (bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic ? "dynamic" : "static");
        // Each pass needs a name of its own, since the mesh of the first pass is looked up by name
        // after the loop.
        const String meshName = dynamic ? "dynamicMesh" : "staticMesh";
        SuperMesh description = makeDescription();
        description.setMaterialName("Shown");
        // Box and normals are calculated before the write, because the checks below expect the
        // mesh to carry the calculated values.
        description.calculateDefaultBox();
        description.calculateDefaultNormals();
        MeshPtr mesh =
            MeshManager::getSingleton().createManual(meshName, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        ASSERT_TRUE(description.write(mesh.get(), dynamic));

        ASSERT_EQ(mesh->getNumSubMeshes(), 1);
        const SubMesh& sub = *mesh->getSubMesh(0);
        EXPECT_EQ(sub.getMaterialName(), "Shown");
        EXPECT_EQ(sub.operationType, RenderOperation::OT_TRIANGLE_LIST);
        const VertexData& vertices = *sub.vertexData;
        ASSERT_EQ(vertices.vertexCount, 5u);
        const auto usage = dynamic ? HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY : HardwareBuffer::HBU_STATIC_WRITE_ONLY;
        // The vertex data is spread over three buffers, and each must have the usage that was
        // asked for.
        for (unsigned short source = 0; source < 3; ++source)
            EXPECT_EQ(vertices.vertexBufferBinding->getBuffer(source)->getUsage(), usage) << source;
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(testing::Message() << "vertex " << i);
            const SuperMesh::Vertex& v = description.getVertices()[i];
            EXPECT_EQ(TarnTest::readVector(vertices, VES_POSITION, i), v.position);
            EXPECT_EQ(TarnTest::readVector(vertices, VES_NORMAL, i), v.normal);
            // Compared in packed form because the buffer keeps 8 bits a channel: 0.5 falls between
            // 127/255 and 128/255, so the floats read back would not equal the original.
            EXPECT_EQ(TarnTest::readColour(vertices, i).getAsRGBA(), v.colour.getAsRGBA());
        }
        EXPECT_EQ(sub.indexData->indexBuffer->getType(), HardwareIndexBuffer::IT_16BIT);
        // Three triangles of three indexes, in the order they were added and with their winding
        // kept.
        EXPECT_EQ(TarnTest::readIndexes(*sub.indexData), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 4, 1}));
        EXPECT_EQ(mesh->getBounds(), description.getBox());
        // The radius is measured from the origin of the mesh, not from the centre of its box.
        EXPECT_FLOAT_EQ(mesh->getBoundingSphereRadius(), Vector3(-2, -3, -4).length());
    }

    // The entity draws the whole sub-mesh.
    makeMaterial("Shown");
    // Uses the static mesh from the first pass, whose material name is the one just made.
    Entity* entity = scene->createEntity("shown", "staticMesh");
    scene->getRootSceneNode()->createChildSceneNode("shownNode", Vector3(0, 0, -20))->attachObject(entity);
    root->renderOneFrame();
    // Must stop the test on a mismatch, since the next checks read the first draw.
    ASSERT_EQ(recorder().getDraws().size(), 1u);
    EXPECT_EQ(recorder().getDraws()[0].renderable, entity->getSubEntity(0));
    EXPECT_EQ(recorder().getDraws()[0].indexCount, 9u);
}

TEST_F(SuperMeshTest, IndexesWidenWhenAVertexIndexPassesSixteenBits)
{
    // The highest index decides, not the count: 65536 vertices end at index 65535, the largest a
    // 16-bit index holds, while 65537 end at 65536, which needs 17 bits.
    const struct {
        std::uint32_t vertices;
        HardwareIndexBuffer::IndexType type;
    } cases[] = {{65536, HardwareIndexBuffer::IT_16BIT}, {65537, HardwareIndexBuffer::IT_32BIT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertices << " vertices");
        SuperMesh description;
        for (std::uint32_t i = 0; i < c.vertices; ++i)
            description.addVertex(Vector3(static_cast<float>(i), 0, 0));
        const std::uint32_t last = c.vertices - 1;
        // Puts the highest index to use; cut to 16 bits, 65536 would read back as 0.
        description.addTriangle(last, 0, last - 1);
        MeshPtr mesh = MeshManager::getSingleton().createManual("wide" + std::to_string(c.vertices),
                                                                ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        ASSERT_TRUE(description.write(mesh.get(), false));
        const IndexData& indexes = *mesh->getSubMesh(0)->indexData;
        EXPECT_EQ(indexes.indexBuffer->getType(), c.type);
        EXPECT_EQ(TarnTest::readIndexes(indexes), (std::vector<std::uint32_t>{last, 0, last - 1}));
    }
}

TEST_F(SuperMeshTest, WritesNothingForNoMeshOrNoTriangles)
{
    MeshPtr mesh =
        MeshManager::getSingleton().createManual("untouched", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    // Counted after the mesh exists, so that a difference at the end can come from the writes
    // alone.
    const std::size_t buffers = HardwareBufferManager::getSingleton().getBuffersCreated();
    SuperMesh vertexOnly;
    vertexOnly.addVertex(Vector3::UNIT_X);
    // Vertices without triangles, an empty description and a null target are each refused with
    // false.
    EXPECT_FALSE(vertexOnly.write(mesh.get(), false));
    EXPECT_FALSE(SuperMesh().write(mesh.get(), false));
    EXPECT_FALSE(makeDescription().write(nullptr, false));
    EXPECT_EQ(mesh->getNumSubMeshes(), 0);
    EXPECT_EQ(HardwareBufferManager::getSingleton().getBuffersCreated(), buffers);
}

} // namespace
