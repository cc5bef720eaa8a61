#include <TarnExtension/AnchoredCompass.h>

#include <MeshReading.h>
#include <SceneFixture.h>

#include <Tarn/Billboard.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Tarn;

namespace {

const struct HandleCase {
    const char* suffix;
    Vector3 axis;
    ColourValue pale;
} handleCases[] = {
    {"NegativeXHandle", Vector3::UNIT_X, ColourValue(1, 0.5f, 0.5f)},
    {"NegativeYHandle", Vector3::UNIT_Y, ColourValue(0.5f, 1, 0.5f)},
    {"NegativeZHandle", Vector3::UNIT_Z, ColourValue(0.5f, 0.5f, 1)},
};

class CompassHandleTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        makeMaterial("Examples/Compass");
    }

    void build(Compass& compass, const String& name)
    {
        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.setScreenDepth(600);
        compass.create(name);
    }

    // The handles of the compass of that name that the scene manager holds, in the order X, Y, Z.
    std::vector<Entity*> handlesOf(const String& name) const
    {
        std::vector<Entity*> handles;
        for (const HandleCase& c : handleCases)
            if (scene->hasEntity(name + c.suffix))
                handles.push_back(scene->getEntity(name + c.suffix));
        return handles;
    }

    // The meshes the handles show, which go with them.
    std::vector<std::weak_ptr<Mesh>> meshesOf(const std::vector<Entity*>& handles) const
    {
        std::vector<std::weak_ptr<Mesh>> meshes;
        meshes.reserve(handles.size());
        for (const Entity* handle : handles)
            meshes.push_back(handle->getMesh());
        return meshes;
    }

    static bool allExpired(const std::vector<std::weak_ptr<Mesh>>& meshes)
    {
        return std::all_of(meshes.begin(), meshes.end(), [](const std::weak_ptr<Mesh>& m) { return m.expired(); });
    }
};

// Hung in the first frame: a pale cone from a third of the way back to the end of each negative axis,
// narrower than the arrows' heads, with the arrows' material, on the node and listed with the arrows.
TEST_F(CompassHandleTest, TheFirstFrameHangsAPaleHandleAtEachNegativeEnd)
{
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::BottomRight, 80, 80});
    build(compass, "north");
    EXPECT_TRUE(handlesOf("north").empty());
    EXPECT_EQ(compass.getEntities().size(), 3u);
    root->renderOneFrame();

    SceneNode* node = compass.getSceneNode();
    const std::vector<Entity*> handles = handlesOf("north");
    ASSERT_EQ(handles.size(), 3u);
    const std::vector<Entity*> listed = compass.getEntities();
    EXPECT_EQ(listed.size(), 6u);
    for (std::size_t h = 0; h < 3; ++h) {
        const HandleCase& c = handleCases[h];
        SCOPED_TRACE(c.suffix);
        Entity& handle = *handles[h];
        EXPECT_EQ(handle.getParentSceneNode(), node);
        EXPECT_NE(std::find(listed.begin(), listed.end(), &handle), listed.end());
        ASSERT_EQ(handle.getNumSubEntities(), 1u);
        EXPECT_EQ(handle.getSubEntity(0)->getMaterialName(), "Examples/Compass");
        EXPECT_NE(handle.getSubEntity(0)->getMaterial(), nullptr);

        RenderOperation op;
        handle.getSubEntity(0)->getRenderOperation(op);
        ASSERT_NE(op.vertexData, nullptr);
        ASSERT_GT(op.vertexData->vertexCount, 0u);
        Real nearest = 0, farthest = -1000, widest = 0;
        for (std::size_t v = 0; v < op.vertexData->vertexCount; ++v) {
            const Vector3 p = TarnTest::readVector(*op.vertexData, VES_POSITION, v);
            const Real along = p.dotProduct(c.axis);
            const Real across = (p - c.axis * along).length();
            nearest = std::min(nearest, along);
            farthest = std::max(farthest, along);
            widest = std::max(widest, across);
            // The tip, where the cone narrows to a point.
            if (along < -499) {
                EXPECT_LT(across, 1e-3f);
            }
            const ColourValue colour = TarnTest::readColour(*op.vertexData, v);
            EXPECT_NEAR(colour.r, c.pale.r, 1 / 255.0);
            EXPECT_NEAR(colour.g, c.pale.g, 1 / 255.0);
            EXPECT_NEAR(colour.b, c.pale.b, 1 / 255.0);
        }
        EXPECT_NEAR(nearest, -500, 1e-3);
        EXPECT_NEAR(farthest, -300, 1e-3);
        EXPECT_NEAR(widest, 60, 1e-3);
    }

    // Later frames hang no more.
    root->renderOneFrame();
    EXPECT_EQ(compass.getEntities().size(), 6u);
}

// A plain Compass and a compass of the caller's mesh get none.
TEST_F(CompassHandleTest, OnlyAnAnchoredCompassBuiltByCreateGetsHandles)
{
    Compass plain;
    build(plain, "plain");
    SuperMesh mesh;
    mesh.setMaterialName("Examples/Compass");
    mesh.addVertex(Vector3(0, 0, 0));
    mesh.addVertex(Vector3(100, 0, 0));
    mesh.addVertex(Vector3(0, 100, 0));
    mesh.addTriangle(0, 1, 2);
    AnchoredCompass own;
    own.setSceneManager(scene);
    own.setCamera(camera);
    own.createbyMesh("own", mesh);
    root->renderOneFrame();
    EXPECT_EQ(plain.getSceneNode()->numAttachedObjects(), 6u);
    EXPECT_TRUE(handlesOf("plain").empty());
    EXPECT_EQ(own.getEntities().size(), 1u);
    EXPECT_TRUE(handlesOf("own").empty());
}

// With nothing else on the node, the handles alone decide the sized compass's scale: the sphere that holds
// them reaches the radius.
TEST_F(CompassHandleTest, TheHandlesCountInTheSizedRadius)
{
    // In the middle of the viewport, where the radius on the screen is the sphere's over the distance.
    AnchoredCompass compass(ScreenAnchor{ScreenCorner::TopLeft, 400, 300});
    build(compass, "bare");
    SceneNode& node = *compass.getSceneNode();
    compass.frameStarted(FrameEvent());
    // Every object but the handles is taken off before the first sized frame, which measures.
    for (std::size_t i = node.numAttachedObjects(); i-- > 0;)
        if (node.getAttachedObject(i)->getName().find("Handle") == String::npos)
            node.detachObject(node.getAttachedObject(i));
    compass.setPixelSize(40);
    compass.frameStarted(FrameEvent());
    const std::vector<Entity*> handles = handlesOf("bare");
    ASSERT_EQ(handles.size(), 3u);
    ASSERT_EQ(node.numAttachedObjects(), 3u);
    const Real reach = handles[0]->getBoundingRadius();
    EXPECT_GE(reach, 500);
    const Real t = std::tan(camera->getFOVy().valueRadians() / 2);
    const Real pixels = reach * node.getScale().x / (-node.getPosition().z * t) * 300;
    EXPECT_NEAR(pixels, 40, 0.5);
}

// Destroying the compass takes its handles and their meshes down; a copy takes none of them, and an
// explicit destory leaves them, detached, for the compass's end.
TEST_F(CompassHandleTest, TheHandlesGoWithTheCompassThatHungThem)
{
    auto compass = std::make_unique<AnchoredCompass>();
    build(*compass, "north");
    root->renderOneFrame();
    const std::vector<Entity*> handles = handlesOf("north");
    ASSERT_EQ(handles.size(), 3u);
    const std::vector<std::weak_ptr<Mesh>> meshes = meshesOf(handles);
    EXPECT_FALSE(allExpired(meshes));

    auto copy = std::make_unique<AnchoredCompass>(*compass);
    copy->frameStarted(FrameEvent());
    copy.reset();
    EXPECT_EQ(handlesOf("north").size(), 3u);

    compass->destory();
    EXPECT_EQ(handlesOf("north").size(), 3u);
    for (const Entity* handle : handlesOf("north"))
        EXPECT_FALSE(handle->isAttached());
    compass.reset();
    EXPECT_TRUE(handlesOf("north").empty());
    EXPECT_TRUE(allExpired(meshes));

    // Standing until its end, the compass takes them down then too.
    auto standing = std::make_unique<AnchoredCompass>();
    build(*standing, "south");
    root->renderOneFrame();
    const std::vector<std::weak_ptr<Mesh>> standingMeshes = meshesOf(handlesOf("south"));
    ASSERT_EQ(standingMeshes.size(), 3u);
    standing.reset();
    EXPECT_TRUE(handlesOf("south").empty());
    EXPECT_TRUE(allExpired(standingMeshes));
    EXPECT_FALSE(scene->hasSceneNode("south"));
}

// The scene manager takes the handles and their meshes along; the compass's end touches none of them
// (which shows under AddressSanitizer).
TEST_F(CompassHandleTest, TheHandlesGoWithTheirSceneManager)
{
    SceneManager* elsewhere = root->createSceneManager("elsewhere");
    auto compass = std::make_unique<AnchoredCompass>();
    compass->setSceneManager(elsewhere);
    compass->setCamera(camera);
    compass->create("north");
    root->renderOneFrame();
    std::vector<std::weak_ptr<Mesh>> meshes;
    for (const HandleCase& c : handleCases) {
        ASSERT_TRUE(elsewhere->hasEntity(String("north") + c.suffix));
        meshes.push_back(elsewhere->getEntity(String("north") + c.suffix)->getMesh());
    }
    root->destroySceneManager(elsewhere);
    EXPECT_TRUE(allExpired(meshes));
    root->renderOneFrame();
    EXPECT_NO_THROW(compass.reset());
}

} // namespace
