#include "ExpectTarnException.h"

#include <Tarn/Mesh.h>

#include <gtest/gtest.h>

namespace {

using namespace Tarn;
using TarnTest::throwsTarn;

class MeshTest : public ::testing::Test {
protected:
    MeshManager meshes;
    HardwareBufferManager buffers;
};

TEST_F(MeshTest, ManagerCreatesFindsAndRemovesByName)
{
    EXPECT_EQ(ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, "General");
    MeshPtr crate = meshes.createManual("crate", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    EXPECT_EQ(crate->getName(), "crate");
    EXPECT_EQ(crate->getGroup(), "General");
    EXPECT_EQ(crate->getNumSubMeshes(), 0);
    EXPECT_TRUE(crate->getBounds().isNull());
    EXPECT_EQ(meshes.getByName("crate"), crate);
    EXPECT_EQ(meshes.getByName("barrel"), nullptr);
    EXPECT_TRUE(meshes.resourceExists("crate"));

    EXPECT_TRUE(throwsTarn([&] { meshes.createManual("crate", "Other"); }, Exception::ERR_DUPLICATE_ITEM, {"'crate'"}));
    EXPECT_EQ(meshes.getByName("crate"), crate);
    EXPECT_EQ(meshes.getResourceCount(), 1u);

    meshes.remove("barrel");
    EXPECT_EQ(meshes.getResourceCount(), 1u);
    meshes.remove("crate");
    EXPECT_FALSE(meshes.resourceExists("crate"));
    EXPECT_EQ(crate->getName(), "crate"); // the holder keeps it
    EXPECT_NE(meshes.createManual("crate", "General"), crate);
}

TEST_F(MeshTest, SubMeshesStartEmptyAndBelongToTheirMesh)
{
    MeshPtr mesh = meshes.createManual("parts", "General");
    SubMesh* first = mesh->createSubMesh();
    SubMesh* second = mesh->createSubMesh();
    ASSERT_EQ(mesh->getNumSubMeshes(), 2);
    EXPECT_EQ(mesh->getSubMesh(0), first);
    EXPECT_EQ(mesh->getSubMesh(1), second);
    EXPECT_EQ(first->getParent(), mesh.get());
    EXPECT_TRUE(first->getMaterialName().empty());
    second->setMaterialName("BaseWhite");
    EXPECT_EQ(second->getMaterialName(), "BaseWhite");

    ASSERT_NE(first->vertexData, nullptr);
    ASSERT_NE(first->indexData, nullptr);
    EXPECT_EQ(first->vertexData->vertexCount, 0u);
    EXPECT_EQ(first->vertexData->vertexDeclaration->getElementCount(), 0u);
    EXPECT_EQ(first->vertexData->vertexBufferBinding->getBufferCount(), 0u);
    EXPECT_EQ(first->indexData->indexBuffer, nullptr);
    EXPECT_NE(first->vertexData, second->vertexData);

    EXPECT_TRUE(throwsTarn([&] { mesh->getSubMesh(2); }, Exception::ERR_INVALIDPARAMS, {"'parts'", "2"}));

    mesh->_setBounds(AxisAlignedBox(Vector3(-1, -1, -1), Vector3(1, 2, 3)));
    mesh->_setBoundingSphereRadius(3.5f);
    EXPECT_EQ(mesh->getBounds().getMaximum(), Vector3(1, 2, 3));
    EXPECT_EQ(mesh->getBoundingSphereRadius(), 3.5f);
}

TEST_F(MeshTest, RenderOperationIsIndexedOnlyWithIndexes)
{
    const struct {
        const char* what;
        bool buffer;
        std::size_t count;
        bool indexed;
    } cases[] = {
        {"no index buffer", false, 0, false},
        {"count without buffer", false, 6, false},
        {"buffer without count", true, 0, false},
        {"buffer and count", true, 6, true},
    };
    MeshPtr mesh = meshes.createManual("drawn", "General");
    for (const auto& c : cases) {
        SubMesh* sub = mesh->createSubMesh();
        sub->operationType = RenderOperation::OT_LINE_STRIP;
        sub->vertexData->vertexCount = 4;
        if (c.buffer)
            sub->indexData->indexBuffer =
                buffers.createIndexBuffer(HardwareIndexBuffer::IT_16BIT, 6, HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        sub->indexData->indexCount = c.count;

        // Start from what a previous draw left behind.
        RenderOperation op;
        IndexData stale;
        op.indexData = &stale;
        op.useIndexes = !c.indexed;
        sub->_getRenderOperation(op);
        EXPECT_EQ(op.vertexData, sub->vertexData.get()) << c.what;
        EXPECT_EQ(op.operationType, RenderOperation::OT_LINE_STRIP) << c.what;
        EXPECT_EQ(op.useIndexes, c.indexed) << c.what;
        EXPECT_EQ(op.indexData, c.indexed ? sub->indexData.get() : nullptr) << c.what;
    }
}

} // namespace
