/*
 * Checks how meshes are registered by name, filled with sub-meshes, turned into render operations
 * and built as ready-made boxes and planes. The shape tests read vertices and indexes back out of
 * the finished buffers, so they judge the stored geometry and not the numbers that went in.
 * Refused calls are checked for the error they raise and for leaving no mesh or buffer behind.
 * Each test gets managers of its own from the fixture.
 */
#include "ExpectTarnException.h"

#include <Tarn/Mesh.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace {

using namespace Tarn;
using TarnTest::throwsTarn;

// gtest builds a new fixture for every test, so mesh names and buffer counts start from nothing
// each time.
class MeshTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so this manager goes after the buffer manager, and
    // meshes still registered in it can outlive that one.
    MeshManager meshes;
    // The shape functions are not handed this manager, yet the test of refused sizes reads its
    // count of live buffers, so it has to exist while they run.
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
    // An unknown name yields null, not an exception.
    EXPECT_EQ(meshes.getByName("barrel"), nullptr);
    EXPECT_TRUE(meshes.resourceExists("crate"));

    // The group differs but the name is taken: names are unique across groups. The failed call
    // must leave the first mesh registered.
    EXPECT_TRUE(throwsTarn([&] { meshes.createManual("crate", "Other"); }, Exception::ERR_DUPLICATE_ITEM, {"'crate'"}));
    EXPECT_EQ(meshes.getByName("crate"), crate);
    EXPECT_EQ(meshes.getResourceCount(), 1u);

    // Removing a name that is not there does nothing.
    meshes.remove("barrel");
    EXPECT_EQ(meshes.getResourceCount(), 1u);
    meshes.remove("crate");
    EXPECT_FALSE(meshes.resourceExists("crate"));
    EXPECT_EQ(crate->getName(), "crate"); // the holder keeps it
    // The name is free again. The old mesh is still held here, so its address cannot be reused and
    // the comparison really tells two objects apart.
    EXPECT_NE(meshes.createManual("crate", "General"), crate);
}

TEST_F(MeshTest, SubMeshesStartEmptyAndBelongToTheirMesh)
{
    MeshPtr mesh = meshes.createManual("parts", "General");
    SubMesh* first = mesh->createSubMesh();
    SubMesh* second = mesh->createSubMesh();
    ASSERT_EQ(mesh->getNumSubMeshes(), 2);
    // The pointer taken before the second sub-mesh was added must still be the one the mesh hands
    // out.
    EXPECT_EQ(mesh->getSubMesh(0), first);
    EXPECT_EQ(mesh->getSubMesh(1), second);
    EXPECT_EQ(first->getParent(), mesh.get());
    EXPECT_TRUE(first->getMaterialName().empty());
    second->setMaterialName("BaseWhite");
    EXPECT_EQ(second->getMaterialName(), "BaseWhite");

    // ASSERT, because the lines below dereference both and would crash on null.
    ASSERT_NE(first->vertexData, nullptr);
    ASSERT_NE(first->indexData, nullptr);
    EXPECT_EQ(first->vertexData->vertexCount, 0u);
    EXPECT_EQ(first->vertexData->vertexDeclaration->getElementCount(), 0u);
    EXPECT_EQ(first->vertexData->vertexBufferBinding->getBufferCount(), 0u);
    EXPECT_EQ(first->indexData->indexBuffer, nullptr);
    EXPECT_NE(first->vertexData, second->vertexData);

    // With two sub-meshes the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_TRUE(throwsTarn([&] { mesh->getSubMesh(2); }, Exception::ERR_INVALIDPARAMS, {"'parts'", "2"}));

    // The mesh has no vertices at this point, so both values are stored as given and not worked
    // out from geometry.
    mesh->_setBounds(AxisAlignedBox(Vector3(-1, -1, -1), Vector3(1, 2, 3)));
    mesh->_setBoundingSphereRadius(3.5f);
    EXPECT_EQ(mesh->getBounds().getMaximum(), Vector3(1, 2, 3));
    EXPECT_EQ(mesh->getBoundingSphereRadius(), 3.5f);
}

TEST_F(MeshTest, RenderOperationIsIndexedOnlyWithIndexes)
{
    // Drawing with indexes needs a buffer and a count above zero. Either one alone must fall back
    // to drawing the vertices in order.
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
        // A new sub-mesh per row keeps the buffer or count of an earlier row from leaking into
        // this one.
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
        // Set to the opposite of the expected answer, so a call that leaves the flag untouched
        // fails in every row.
        op.useIndexes = !c.indexed;
        sub->_getRenderOperation(op);
        EXPECT_EQ(op.vertexData, sub->vertexData.get()) << c.what;
        EXPECT_EQ(op.operationType, RenderOperation::OT_LINE_STRIP) << c.what;
        EXPECT_EQ(op.useIndexes, c.indexed) << c.what;
        // Without indexes the pointer must be cleared too, or the operation would keep pointing at
        // the index data of an earlier draw.
        EXPECT_EQ(op.indexData, c.indexed ? sub->indexData.get() : nullptr) << c.what;
    }
}

// One vertex of a ready-made shape as its buffer holds it.
struct ShapeVertex {
    // Filled by copying 12 raw bytes each, which needs Vector3 to begin with three packed floats.
    // The fields are copied one by one, so this struct need not match the layout of the buffer.
    Vector3 position, normal;
    float u, v;
};

// The vertices and the indexes of a ready-made shape's one sub-mesh, read back through its buffers.
struct ShapeContents {
    std::vector<ShapeVertex> vertices;
    std::vector<std::uint16_t> indexes;
};

// Finds each element by its meaning and reads it at its declared offset, so the shapes may reorder
// their vertex layout without breaking the tests. If an element is absent it records a failure and
// returns empty contents, which the callers' size checks then stop on.
ShapeContents readShape(const SubMesh& sub)
{
    const VertexDeclaration& declaration = *sub.vertexData->vertexDeclaration;
    const VertexElement* position = declaration.findElementBySemantic(VES_POSITION);
    const VertexElement* normal = declaration.findElementBySemantic(VES_NORMAL);
    const VertexElement* uv = declaration.findElementBySemantic(VES_TEXTURE_COORDINATES);
    // gtest's ASSERT macros work just in functions returning void, hence EXPECT followed by an
    // explicit return.
    EXPECT_TRUE(position && normal && uv);
    if (!position || !normal || !uv)
        return {};
    EXPECT_EQ(position->getType(), VET_FLOAT3);
    EXPECT_EQ(normal->getType(), VET_FLOAT3);
    EXPECT_EQ(uv->getType(), VET_FLOAT2);
    // Reads binding 0 alone, so position, normal and texture coordinates must all be interleaved
    // in that buffer.
    const HardwareVertexBuffer& buffer = *sub.vertexData->vertexBufferBinding->getBuffer(0);
    ShapeContents out;
    for (std::size_t i = 0; i < sub.vertexData->vertexCount; ++i) {
        // The step is the buffer's own vertex size. With three, three and two floats packed into
        // 32 bytes, vertex 2 starts at byte 64.
        const unsigned char* at = buffer.data() + i * buffer.getVertexSize();
        ShapeVertex vertex{};
        std::memcpy(&vertex.position, at + position->getOffset(), 12);
        std::memcpy(&vertex.normal, at + normal->getOffset(), 12);
        std::memcpy(&vertex.u, at + uv->getOffset(), 4);
        std::memcpy(&vertex.v, at + uv->getOffset() + 4, 4);
        out.vertices.push_back(vertex);
    }
    EXPECT_EQ(sub.indexData->indexBuffer->getType(), HardwareIndexBuffer::IT_16BIT);
    // The vector must have its full length before the read, which copies straight into it. The
    // length passed is in bytes, two per index: 72 for the 36 indexes of a box.
    out.indexes.resize(sub.indexData->indexCount);
    sub.indexData->indexBuffer->readData(0, out.indexes.size() * 2, out.indexes.data());
    return out;
}

// The box and the plane: one indexed triangle list within their bounds, every triangle flat on a face,
// counter-clockwise seen from the side its normals look to, texture coordinates 0, 0 at the face's top left.
TEST_F(MeshTest, ReadyMadeShapesFaceOutwardsWithinTheirBounds)
{
    // half is half the size passed in, as the shapes are centred on the origin: 2 by 4 by 6 gives
    // (1, 2, 3). The plane lies in x and z, so its y is 0. The box names no material and must
    // receive BaseWhite.
    const struct {
        const char* what;
        MeshPtr mesh;
        Vector3 half;
        String material;
        std::size_t faces;
    } cases[] = {
        {"box", meshes.createBox("box", Vector3(2, 4, 6)), Vector3(1, 2, 3), "BaseWhite", 6},
        {"plane", meshes.createPlane("plane", 3, 5, "Floor"), Vector3(1.5f, 0, 2.5f), "Floor", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(meshes.getByName(c.what), c.mesh);
        ASSERT_EQ(c.mesh->getNumSubMeshes(), 1);
        const SubMesh& sub = *c.mesh->getSubMesh(0);
        EXPECT_EQ(sub.getMaterialName(), c.material);
        EXPECT_EQ(sub.operationType, RenderOperation::OT_TRIANGLE_LIST);
        EXPECT_EQ(c.mesh->getBounds().getMinimum(), -c.half);
        EXPECT_EQ(c.mesh->getBounds().getMaximum(), c.half);
        // The sphere reaches the corners, so its radius is half the diagonal: sqrt(1 + 4 + 9),
        // about 3.74, for the box.
        EXPECT_FLOAT_EQ(c.mesh->getBoundingSphereRadius(), c.half.length());

        const ShapeContents shape = readShape(sub);
        // Faces share no vertices, because a corner needs a different normal on each face it
        // touches. A box thus has 24 vertices and 36 indexes, not 8 corners.
        ASSERT_EQ(shape.vertices.size(), 4 * c.faces);
        ASSERT_EQ(shape.indexes.size(), 6 * c.faces);
        std::set<std::array<float, 3>> normals;
        for (const ShapeVertex& vertex : shape.vertices) {
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_LE(std::fabs(vertex.position[axis]), c.half[axis]);
            EXPECT_FLOAT_EQ(vertex.normal.length(), 1);
            normals.insert({vertex.normal.x, vertex.normal.y, vertex.normal.z});
            EXPECT_TRUE(vertex.u == 0 || vertex.u == 1) << vertex.u;
            EXPECT_TRUE(vertex.v == 0 || vertex.v == 1) << vertex.v;
        }
        EXPECT_EQ(normals.size(), c.faces);
        for (std::size_t t = 0; t < shape.indexes.size(); t += 3) {
            // at() throws on an index beyond the vertices, where [] would read outside the vector.
            const ShapeVertex& a = shape.vertices.at(shape.indexes[t]);
            const ShapeVertex& b = shape.vertices.at(shape.indexes[t + 1]);
            const ShapeVertex& d = shape.vertices.at(shape.indexes[t + 2]);
            // Counter-clockwise seen from the front: the corners turn round the normal.
            const Vector3 turn = (b.position - a.position).crossProduct(d.position - a.position);
            // The length is twice the triangle's area, so zero would mean a triangle collapsed to
            // a line or point.
            EXPECT_GT(turn.length(), 0) << "triangle " << t / 3;
            // Along its normal, each corner must lie at the full half size. For the box's normal
            // (-1, 0, 0) a corner has x = -1, and the product is 1, the same as half.x; a face
            // pushed inwards or facing the wrong way gives less.
            for (const ShapeVertex* corner : {&a, &b, &d}) {
                EXPECT_EQ(corner->normal, a.normal) << "triangle " << t / 3;
                EXPECT_GT(turn.dotProduct(corner->normal), 0) << "triangle " << t / 3;
                // The face lies on the side of the bounds its normal looks to.
                EXPECT_FLOAT_EQ(
                    corner->position.dotProduct(a.normal),
                    c.half.dotProduct(Vector3(std::fabs(a.normal.x), std::fabs(a.normal.y), std::fabs(a.normal.z))));
            }
            // Texture coordinates run right and down the face seen from the front: with v growing
            // downwards, a triangle counter-clockwise on the face turns clockwise in (u, v).
            const float du1 = b.u - a.u, dv1 = b.v - a.v, du2 = d.u - a.u, dv2 = d.v - a.v;
            // This is twice the signed area in (u, v). Corners at (0, 0), (0, 1), (1, 1) give 0 *
            // 1 - 1 * 1 = -1. A mirrored texture would give +1.
            EXPECT_LT(du1 * dv2 - dv1 * du2, 0) << "triangle " << t / 3;
        }
    }
}

// Seen from above, the plane's far left corner (at -x, -z) is its texture's top left.
TEST_F(MeshTest, PlaneTextureStartsAtItsFarLeftCorner)
{
    const ShapeContents plane = readShape(*meshes.createPlane("plane", 4, 2)->getSubMesh(0));
    // Besides the count, this keeps the loop below from passing without checking anything if the
    // read came back empty.
    ASSERT_EQ(plane.vertices.size(), 4u);
    for (const ShapeVertex& vertex : plane.vertices) {
        EXPECT_EQ(vertex.normal, Vector3::UNIT_Y);
        EXPECT_EQ(vertex.position.y, 0);
        // A plane of 4 by 2 has its corners at x = -2 or 2 and z = -1 or 1, so the sign picks the
        // edge: (-2, 0, -1) must carry (0, 0).
        EXPECT_EQ(vertex.u, vertex.position.x > 0 ? 1 : 0);
        EXPECT_EQ(vertex.v, vertex.position.z > 0 ? 1 : 0);
    }
}

TEST_F(MeshTest, ReadyMadeShapesRefuseBadSizesAndTakenNames)
{
    // NaN and infinity get past simple checks: NaN is not "less than or equal to zero", since
    // comparisons with it are false, and infinity is greater than zero.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* what;
        std::function<void()> make;
    } refused[] = {
        {"zero width", [&] { meshes.createBox("bad", Vector3(0, 1, 1)); }},
        {"negative height", [&] { meshes.createBox("bad", Vector3(1, -1, 1)); }},
        {"depth not a number", [&] { meshes.createBox("bad", Vector3(1, 1, nan)); }},
        {"infinite plane", [&] { meshes.createPlane("bad", inf, 1); }},
        {"plane of no depth", [&] { meshes.createPlane("bad", 1, 0); }},
    };
    for (const auto& c : refused) {
        EXPECT_TRUE(throwsTarn(c.make, Exception::ERR_INVALIDPARAMS, {"'bad'"})) << c.what;
        // The name must stay free after a refusal, or a later call with a good size would be
        // turned away as a duplicate.
        EXPECT_FALSE(meshes.resourceExists("bad")) << c.what;
    }
    // Checked once after all the refusals, so a buffer left alive by any of them shows up here.
    EXPECT_EQ(buffers.getBuffersAlive(), 0u);

    // The sizes are valid from here on, so the name is the sole reason to refuse. Boxes and planes
    // share one set of names, and the first mesh must survive the attempt.
    MeshPtr first = meshes.createBox("taken", Vector3(1, 1, 1));
    EXPECT_TRUE(throwsTarn([&] { meshes.createPlane("taken", 1, 1); }, Exception::ERR_DUPLICATE_ITEM, {"'taken'"}));
    EXPECT_EQ(meshes.getByName("taken"), first);
}

} // namespace
