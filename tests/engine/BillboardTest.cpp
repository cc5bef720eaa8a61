// Billboard sets: bounds that grow by themselves or are set, the point list they hand the render system.
#include "ExpectNear.h"
#include "ExpectTarnException.h"
#include "SceneFixture.h"

#include <cmath>
#include <cstring>

namespace {

using namespace Tarn;
using TarnTest::expectNear;
using TarnTest::throwsTarn;

// One vertex as read back from the buffer, field by field at the declaration's offsets.
struct ReadVertex {
    float position[3];
    // Red, green, blue, alpha in that order: the red billboard below is expected as 255, 0, 0,
    // 255.
    unsigned char colour[4];
    float size[2];
    float texcoords[4];
};

// Copies the vertices of source 0 out of the buffer, starting at its first byte. The declaration
// must list position, colour, size and texture coordinates as elements 0 to 3, because the fields
// are picked by element index and not by semantic.
std::vector<ReadVertex> readVertices(const RenderOperation& op)
{
    const VertexDeclaration& decl = *op.vertexData->vertexDeclaration;
    const HardwareVertexBuffer& buffer = *op.vertexData->vertexBufferBinding->getBuffer(0);
    const std::size_t stride = decl.getVertexSize(0);
    // Sized by the vertex count and not by the buffer, which may have room for more vertices than
    // are in use.
    std::vector<unsigned char> bytes(op.vertexData->vertexCount * stride);
    buffer.readData(0, bytes.size(), bytes.data());
    std::vector<ReadVertex> out(op.vertexData->vertexCount);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char* v = bytes.data() + i * stride;
        // The offset comes from the declaration, and memcpy is used because a position within a
        // byte array need not be aligned for a float.
        std::memcpy(out[i].position, v + decl.getElement(0).getOffset(), sizeof out[i].position);
        std::memcpy(out[i].colour, v + decl.getElement(1).getOffset(), sizeof out[i].colour);
        std::memcpy(out[i].size, v + decl.getElement(2).getOffset(), sizeof out[i].size);
        std::memcpy(out[i].texcoords, v + decl.getElement(3).getOffset(), sizeof out[i].texcoords);
    }
    return out;
}

class BillboardTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it prepares the scene that the next line uses.
        SceneFixture::SetUp();
        // The name matters to a later test, which looks for it in the text of an exception.
        set = scene->createBillboardSet("signs");
    }

    // Made by the scene, so the fixture holds a plain pointer and does not delete it.
    BillboardSet* set = nullptr;
};

TEST_F(BillboardTest, AutoextendGrowsTheBoundsAroundEveryBillboard)
{
    set->setDefaultDimensions(6, 8);
    // For 6 x 8 this is 0.5 * sqrt(36 + 64) = 5.
    const Real reach = 0.5f * std::sqrt(6.0f * 6 + 8 * 8); // half the diagonal: the quad may face any way
    EXPECT_TRUE(set->getAutoextend());
    EXPECT_TRUE(set->getBoundingBox().isNull());

    set->createBillboard(Vector3(0, 0, 0));
    // One billboard at the origin gives a cube from -5 to 5, with depth too, although the quad
    // itself is flat.
    expectNear(set->getBoundingBox().getMinimum(), Vector3(-reach, -reach, -reach));
    expectNear(set->getBoundingBox().getMaximum(), Vector3(reach, reach, reach));
    EXPECT_NEAR(set->getBoundingRadius(), reach, 1e-5f);

    set->createBillboard(Vector3(10, -2, 0));
    set->createBillboard(Vector3(3, 4, 12));
    // Each axis takes its own extreme centre and then the reach: the minimum is (-5, -7, -5) and
    // the maximum (15, 9, 17).
    expectNear(set->getBoundingBox().getMinimum(), Vector3(-reach, -2 - reach, -reach));
    expectNear(set->getBoundingBox().getMaximum(), Vector3(10 + reach, 4 + reach, 12 + reach));
    // The radius is measured from the set's origin to the farthest centre, plus the reach: 13 + 5
    // = 18. The billboard at (10, -2, 0) is only about 10.2 away and does not count.
    EXPECT_NEAR(set->getBoundingRadius(), 13 + reach, 1e-4f); // |(3, 4, 12)| = 13
}

TEST_F(BillboardTest, WithoutAutoextendOnlySetBoundsChangesTheBounds)
{
    set->createBillboard(Vector3(1, 1, 1));
    const AxisAlignedBox grown = set->getBoundingBox();
    const Real grownRadius = set->getBoundingRadius();

    set->setAutoextend(false);
    EXPECT_FALSE(set->getAutoextend());
    // Far outside the grown box, so any growth would show in the exact comparisons that follow.
    set->createBillboard(Vector3(500, 0, 0));
    EXPECT_EQ(set->getBoundingBox(), grown);
    EXPECT_EQ(set->getBoundingRadius(), grownRadius);

    // The box holds none of the billboards and the radius does not fit it, which shows that both
    // values are taken as given and not worked out from the contents.
    const AxisAlignedBox box(Vector3(790, -10, -10), Vector3(810, 10, 10));
    set->setBounds(box, 2000);
    EXPECT_EQ(set->getBoundingBox(), box);
    EXPECT_EQ(set->getBoundingRadius(), 2000);
    set->createBillboard(Vector3(-900, 0, 0));
    EXPECT_EQ(set->getBoundingBox(), box);
    EXPECT_EQ(set->getBoundingRadius(), 2000);

    // A fresh set that never extends starts with empty bounds.
    BillboardSet* fixed = scene->createBillboardSet("fixed");
    // Has to come before the billboard is made; a set extends by default, and the bounds would
    // already have grown.
    fixed->setAutoextend(false);
    fixed->createBillboard(Vector3(1, 2, 3));
    EXPECT_TRUE(fixed->getBoundingBox().isNull());
    EXPECT_EQ(fixed->getBoundingRadius(), 0);
}

TEST_F(BillboardTest, RenderOperationIsAPointListOfTheBillboardsBytes)
{
    set->setDefaultDimensions(30, 40);
    set->createBillboard(Vector3(1, 2, 3), ColourValue::Red);
    // This billboard gets its own size and texture rectangle, so a vertex filled from the set's
    // defaults would be noticed.
    Billboard* b = set->createBillboard(Vector3(-4, 5, -6), ColourValue(0, 1, 0, 0.5f));
    b->width = 7;
    b->height = 9;
    b->texcoords[0] = 0.25f;
    b->texcoords[1] = 0.5f;
    b->texcoords[2] = 0.75f;
    b->texcoords[3] = 1;
    Billboard* c = set->createBillboard(Vector3(0, 0, 0));
    c->height = 11; // width falls back to the default alone

    RenderOperation op;
    set->getRenderOperation(op);
    EXPECT_EQ(op.operationType, RenderOperation::OT_POINT_LIST);
    EXPECT_FALSE(op.useIndexes);
    EXPECT_EQ(op.indexData, nullptr);
    ASSERT_NE(op.vertexData, nullptr);
    EXPECT_EQ(op.vertexData->vertexStart, 0u);
    EXPECT_EQ(op.vertexData->vertexCount, 3u);

    const VertexDeclaration& decl = *op.vertexData->vertexDeclaration;
    ASSERT_EQ(decl.getElementCount(), 4u);
    const struct {
        VertexElementType type;
        VertexElementSemantic semantic;
        // Tells the two texture coordinate elements apart: set 0 carries width and height, set 1
        // the texture rectangle.
        unsigned short index;
    } elements[] = {{VET_FLOAT3, VES_POSITION, 0},
                    {VET_COLOUR, VES_DIFFUSE, 0},
                    {VET_FLOAT2, VES_TEXTURE_COORDINATES, 0},
                    {VET_FLOAT4, VES_TEXTURE_COORDINATES, 1}};
    // Running sum of the element sizes, which proves there are no gaps: offsets 0, 12, 16 and 24,
    // then 24 + 16 = 40 for the whole vertex.
    std::size_t offset = 0;
    for (unsigned short i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const VertexElement& e = decl.getElement(i);
        EXPECT_EQ(e.getSource(), 0);
        EXPECT_EQ(e.getOffset(), offset);
        EXPECT_EQ(e.getType(), elements[i].type);
        EXPECT_EQ(e.getSemantic(), elements[i].semantic);
        EXPECT_EQ(e.getIndex(), elements[i].index);
        offset += e.getSize();
    }
    EXPECT_EQ(decl.getVertexSize(0), 40u);

    const std::vector<ReadVertex> v = readVertices(op);
    // One row per billboard in order of creation. An alpha of 0.5 becomes 128, as 127.5 is rounded
    // up, and a billboard without its own texture rectangle gets 0, 0, 1, 1.
    const struct {
        float position[3];
        unsigned char colour[4];
        float size[2];
        float texcoords[4];
    } expected[] = {
        {{1, 2, 3}, {255, 0, 0, 255}, {30, 40}, {0, 0, 1, 1}},
        {{-4, 5, -6}, {0, 255, 0, 128}, {7, 9}, {0.25f, 0.5f, 0.75f, 1}},
        {{0, 0, 0}, {255, 255, 255, 255}, {30, 11}, {0, 0, 1, 1}},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(v[i].position[k], expected[i].position[k]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(v[i].colour[k], expected[i].colour[k]);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(v[i].size[k], expected[i].size[k]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(v[i].texcoords[k], expected[i].texcoords[k]);
    }
}

TEST_F(BillboardTest, BufferIsKeptWhileTheCountHoldsAndGrowsWithIt)
{
    HardwareBufferManager& buffers = HardwareBufferManager::getSingleton();
    Billboard* first = set->createBillboard(Vector3(1, 0, 0));
    set->createBillboard(Vector3(2, 0, 0));
    RenderOperation op;
    set->getRenderOperation(op);
    // Kept as a raw pointer, for comparing identity only. A copy of the smart pointer would hold
    // the old buffer alive and upset the count of living buffers further down.
    const HardwareVertexBuffer* buffer = op.vertexData->vertexBufferBinding->getBuffer(0).get();
    const std::size_t made = buffers.getBuffersCreated();

    // Same count: same buffer, fresh contents.
    first->position = Vector3(9, 8, 7);
    // The changed position reaches the buffer through this call, so it has to be repeated before
    // the vertices are read back.
    set->getRenderOperation(op);
    EXPECT_EQ(buffers.getBuffersCreated(), made);
    EXPECT_EQ(op.vertexData->vertexBufferBinding->getBuffer(0).get(), buffer);
    EXPECT_EQ(readVertices(op)[0].position[0], 9);
    EXPECT_EQ(readVertices(op)[0].position[2], 7);

    // More billboards: a bigger buffer, and the old one is let go.
    const std::size_t alive = buffers.getBuffersAlive();
    for (int i = 0; i < 5; ++i)
        set->createBillboard(Vector3(0, static_cast<Real>(i), 0));
    set->getRenderOperation(op);
    EXPECT_EQ(buffers.getBuffersCreated(), made + 1);
    // One more buffer was created, yet as many are alive as before, so the outgrown one must have
    // been released.
    EXPECT_EQ(buffers.getBuffersAlive(), alive);
    EXPECT_EQ(op.vertexData->vertexCount, 7u);
    // At least 7, not exactly 7: the set is free to reserve spare room.
    EXPECT_GE(op.vertexData->vertexBufferBinding->getBuffer(0)->getNumVertices(), 7u);
    // Vertex 6 is the last of the five new ones, made with i = 4.
    EXPECT_EQ(readVertices(op)[6].position[1], 4);

    // Fewer: the larger buffer serves, only the count drops.
    set->clear();
    set->createBillboard(Vector3(3, 3, 3));
    set->getRenderOperation(op);
    EXPECT_EQ(buffers.getBuffersCreated(), made + 1);
    EXPECT_EQ(op.vertexData->vertexCount, 1u);
    EXPECT_EQ(readVertices(op)[0].position[0], 3);
}

TEST_F(BillboardTest, BillboardsStayPutAsMoreAreMade)
{
    Billboard* first = set->createBillboard(Vector3(1, 2, 3), ColourValue::Blue);
    // Enough additions that storage which moves its elements as it grows would leave the first
    // pointer dangling.
    for (int i = 0; i < 200; ++i)
        set->createBillboard(Vector3(static_cast<Real>(i), 0, 0));
    EXPECT_EQ(set->getNumBillboards(), 201u);
    EXPECT_EQ(set->getBillboard(0), first);
    EXPECT_EQ(first->position, Vector3(1, 2, 3));
    EXPECT_EQ(first->colour, ColourValue::Blue);
    EXPECT_EQ(set->getBillboard(200)->position, Vector3(199, 0, 0));
    // Valid indices run from 0 to 200, so 201 is the first one out of range; the message must name
    // both the set and the index.
    EXPECT_TRUE(throwsTarn([&] { set->getBillboard(201); }, Exception::ERR_INVALIDPARAMS, {"signs", "201"}));
}

TEST_F(BillboardTest, DrawsInAFrameOnlyWithAKnownMaterialAndBillboards)
{
    makeMaterial("SignMaterial");
    SceneNode* node = scene->getRootSceneNode()->createChildSceneNode("node", Vector3(0, 0, -500));
    node->attachObject(set);
    EXPECT_EQ(set->getMovableType(), "BillboardSet");

    set->setMaterialName("SignMaterial");
    EXPECT_EQ(set->getMaterialName(), "SignMaterial");
    EXPECT_EQ(set->getMaterial(), MaterialManager::getSingleton().getByName("SignMaterial"));
    root->renderOneFrame();
    EXPECT_TRUE(recorder().getDraws().empty()) << "no billboards yet";

    set->createBillboard(Vector3(0, 0, 0));
    set->createBillboard(Vector3(50, 0, 0));
    root->renderOneFrame();
    ASSERT_EQ(recorder().getDraws().size(), 1u);
    EXPECT_EQ(recorder().getDraws()[0].renderable, set);
    EXPECT_EQ(recorder().getDraws()[0].operation.operationType, RenderOperation::OT_POINT_LIST);
    // Both billboards go out in a single draw, one vertex each.
    EXPECT_EQ(recorder().getDraws()[0].vertexCount, 2u);

    // The billboards are still there, so only the missing material can account for the empty
    // frame.
    set->setMaterialName("NoSuchMaterial");
    EXPECT_FALSE(set->getMaterial());
    root->renderOneFrame();
    EXPECT_TRUE(recorder().getDraws().empty());
}

TEST_F(BillboardTest, PlacementFollowsTheNode)
{
    Matrix4 world;
    // Not attached to a node yet, so the set reports the identity and the origin.
    set->getWorldTransforms(&world);
    EXPECT_EQ(world, Matrix4::IDENTITY);
    expectNear(set->getWorldPosition(), Vector3::ZERO);

    SceneNode* node = scene->getRootSceneNode()->createChildSceneNode("node", Vector3(3, 0, -4));
    node->setOrientation(Quaternion(Radian(Math::HALF_PI), Vector3::UNIT_Z));
    node->attachObject(set);
    set->getWorldTransforms(&world);
    EXPECT_EQ(world, node->_getFullTransform());
    // The node's quarter turn leaves the position alone, since the set sits at the node's own
    // origin.
    expectNear(set->getWorldPosition(), Vector3(3, 0, -4));
    EXPECT_TRUE(set->getWorldOrientation().equals(node->getOrientation(), 1e-6f));
    // The squared distance is 3 * 3 + 4 * 4 = 25, with no square root taken.
    EXPECT_NEAR(set->getSquaredViewDepth(camera), 25, 1e-4f);
}

} // namespace
