#include <TarnExtension/AnchoredCompass.h>

#include <AllocationCounter.h>
#include <SceneFixture.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Tarn;

namespace {

const struct PartCase {
    ViewAxis view;
    const char* suffix;
} partCases[] = {
    {ViewAxis::PositiveX, "xcompassNameAxis"}, {ViewAxis::NegativeX, "NegativeXHandle"},
    {ViewAxis::PositiveY, "ycompassNameAxis"}, {ViewAxis::NegativeY, "NegativeYHandle"},
    {ViewAxis::PositiveZ, "zcompassNameAxis"}, {ViewAxis::NegativeZ, "NegativeZHandle"},
};

using Bytes = std::vector<unsigned char>;

const HardwareVertexBufferSharedPtr& vertexBufferOf(const Entity& part)
{
    return part.getMesh()->getSubMesh(0)->vertexData->vertexBufferBinding->getBuffer(0);
}

Bytes bytesOf(const Entity& part)
{
    const HardwareVertexBuffer& buffer = *vertexBufferOf(part);
    return Bytes(buffer.data(), buffer.data() + buffer.getSizeInBytes());
}

class CompassHighlightTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        makeMaterial("Examples/Compass");
    }

    // Built in that scene manager and through its first frame, which hangs the handles.
    void build(AnchoredCompass& compass, const String& name, SceneManager* in = nullptr)
    {
        compass.setSceneManager(in ? in : scene);
        compass.setCamera(camera);
        compass.setScreenDepth(600);
        compass.create(name);
        root->renderOneFrame();
    }

    static Entity& partOf(SceneManager& in, const String& name, ViewAxis view)
    {
        for (const PartCase& c : partCases)
            if (c.view == view)
                return *in.getEntity(name + c.suffix);
        throw std::logic_error("no such part");
    }

    // The bytes of every part's vertex buffer, by view.
    std::map<ViewAxis, Bytes> snapshot(const String& name) const
    {
        std::map<ViewAxis, Bytes> parts;
        for (const PartCase& c : partCases)
            parts[c.view] = bytesOf(*scene->getEntity(name + c.suffix));
        return parts;
    }

    // The bytes as a highlight should make them of those: each vertex colour's red, green and blue mixed
    // toward white, everything else as it was.
    static Bytes brightened(const Entity& part, Bytes bytes)
    {
        const HardwareVertexBuffer& buffer = *vertexBufferOf(part);
        const std::size_t offset = part.getMesh()
                                       ->getSubMesh(0)
                                       ->vertexData->vertexDeclaration->findElementBySemantic(VES_DIFFUSE)
                                       ->getOffset();
        for (std::size_t v = 0; v < buffer.getNumVertices(); ++v)
            for (std::size_t c = 0; c < 3; ++c) {
                unsigned char& channel = bytes[v * buffer.getVertexSize() + offset + c];
                channel =
                    static_cast<unsigned char>(std::lround(channel + (255 - channel) * AnchoredCompass::highlightMix));
            }
        return bytes;
    }

    // Every part but the one of that view (none for no view) holds the bytes it had.
    void expectOthersUntouched(const std::map<ViewAxis, Bytes>& before, std::optional<ViewAxis> lit,
                               const String& name) const
    {
        for (const PartCase& c : partCases) {
            if (!lit || c.view != *lit) {
                EXPECT_EQ(bytesOf(*scene->getEntity(name + c.suffix)), before.at(c.view)) << c.suffix;
            }
        }
    }
};

// Each view brightens its own part only, and none gives every part its bytes back.
TEST_F(CompassHighlightTest, AViewBrightensItsPartOnlyAndNoneRestoresTheBytes)
{
    AnchoredCompass compass;
    build(compass, "hover");
    const std::map<ViewAxis, Bytes> before = snapshot("hover");
    for (const PartCase& c : partCases) {
        SCOPED_TRACE(c.suffix);
        Entity& part = partOf(*scene, "hover", c.view);
        compass.setHighlight(c.view);
        EXPECT_EQ(compass.getHighlight(), c.view);
        EXPECT_NE(bytesOf(part), before.at(c.view));
        EXPECT_EQ(bytesOf(part), brightened(part, before.at(c.view)));
        expectOthersUntouched(before, c.view, "hover");

        compass.setHighlight(std::nullopt);
        EXPECT_EQ(compass.getHighlight(), std::nullopt);
        expectOthersUntouched(before, std::nullopt, "hover");
    }
}

// Going from one part to another gives the first its exact bytes back; the same view again brightens
// nothing twice.
TEST_F(CompassHighlightTest, AnotherViewRestoresThePartBefore)
{
    AnchoredCompass compass;
    build(compass, "hover");
    const std::map<ViewAxis, Bytes> before = snapshot("hover");
    compass.setHighlight(ViewAxis::PositiveX);
    compass.setHighlight(ViewAxis::PositiveX);
    compass.setHighlight(ViewAxis::NegativeY);
    Entity& handle = partOf(*scene, "hover", ViewAxis::NegativeY);
    EXPECT_EQ(bytesOf(handle), brightened(handle, before.at(ViewAxis::NegativeY)));
    expectOthersUntouched(before, ViewAxis::NegativeY, "hover");
    vertexBufferOf(handle)->takeChanges();
    compass.setHighlight(ViewAxis::NegativeY);
    EXPECT_TRUE(vertexBufferOf(handle)->takeChanges().empty()) << "the same view again writes nothing";
    EXPECT_EQ(bytesOf(handle), brightened(handle, before.at(ViewAxis::NegativeY)));
    compass.setHighlight(ViewAxis::PositiveZ);
    Entity& arrow = partOf(*scene, "hover", ViewAxis::PositiveZ);
    EXPECT_EQ(bytesOf(arrow), brightened(arrow, before.at(ViewAxis::PositiveZ)));
    expectOthersUntouched(before, ViewAxis::PositiveZ, "hover");
}

// Alpha is kept: a part given translucent vertex colours keeps their alpha lit, and has it back after.
TEST_F(CompassHighlightTest, AlphaIsKept)
{
    AnchoredCompass compass;
    build(compass, "hover");
    Entity& arrow = partOf(*scene, "hover", ViewAxis::PositiveX);
    const HardwareVertexBufferSharedPtr& buffer = vertexBufferOf(arrow);
    const std::size_t alpha =
        arrow.getMesh()->getSubMesh(0)->vertexData->vertexDeclaration->findElementBySemantic(VES_DIFFUSE)->getOffset() +
        3;
    const unsigned char translucent = 100;
    for (std::size_t v = 0; v < buffer->getNumVertices(); ++v)
        buffer->writeData(v * buffer->getVertexSize() + alpha, 1, &translucent);
    const Bytes before = bytesOf(arrow);
    compass.setHighlight(ViewAxis::PositiveX);
    EXPECT_EQ(bytesOf(arrow), brightened(arrow, before));
    compass.setHighlight(std::nullopt);
    EXPECT_EQ(bytesOf(arrow), before);
}

// Frames neither write nor allocate for a highlight: it was written when it changed.
TEST_F(CompassHighlightTest, FramesLeaveTheHighlightAlone)
{
    AnchoredCompass compass;
    build(compass, "hover");
    compass.setHighlight(ViewAxis::NegativeZ);
    const Bytes lit = bytesOf(partOf(*scene, "hover", ViewAxis::NegativeZ));
    const FrameEvent event;
    compass.frameStarted(event);
    const std::size_t before = TarnTest::allocationCount();
    for (int i = 0; i < 5; ++i)
        compass.frameStarted(event);
    EXPECT_EQ(TarnTest::allocationCount() - before, 0u);
    EXPECT_EQ(bytesOf(partOf(*scene, "hover", ViewAxis::NegativeZ)), lit);
}

// A handle asked for before the first frame is brightened once that frame hangs it.
TEST_F(CompassHighlightTest, AHandleAskedForBeforeTheFirstFrameLightsWhenHung)
{
    AnchoredCompass compass;
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setHighlight(ViewAxis::NegativeX);
    compass.create("early");
    EXPECT_FALSE(scene->hasEntity("earlyNegativeXHandle"));
    root->renderOneFrame();
    AnchoredCompass plain;
    build(plain, "plain");
    Entity& lit = partOf(*scene, "early", ViewAxis::NegativeX);
    EXPECT_EQ(bytesOf(lit), brightened(lit, bytesOf(partOf(*scene, "plain", ViewAxis::NegativeX))));
    EXPECT_EQ(bytesOf(partOf(*scene, "early", ViewAxis::PositiveX)),
              bytesOf(partOf(*scene, "plain", ViewAxis::PositiveX)));
}

// A part whose entity (and with it the handle's mesh) is destroyed is neither written nor given back.
TEST_F(CompassHighlightTest, ADestroyedPartIsLeftAlone)
{
    auto compass = std::make_unique<AnchoredCompass>();
    build(*compass, "hover");
    compass->setHighlight(ViewAxis::NegativeX);
    const std::weak_ptr<Mesh> mesh = partOf(*scene, "hover", ViewAxis::NegativeX).getMesh();
    scene->destroyEntity("hoverNegativeXHandle");
    ASSERT_TRUE(mesh.expired());
    const Bytes y = bytesOf(partOf(*scene, "hover", ViewAxis::PositiveY));
    compass->setHighlight(ViewAxis::PositiveY);
    EXPECT_NE(bytesOf(partOf(*scene, "hover", ViewAxis::PositiveY)), y);
    compass->setHighlight(ViewAxis::NegativeX);
    EXPECT_EQ(bytesOf(partOf(*scene, "hover", ViewAxis::PositiveY)), y);
    compass->setHighlight(std::nullopt);
    compass->setHighlight(ViewAxis::NegativeY);
    compass.reset();
}

// With its scene manager gone, a highlighted compass is told another view and destroyed safely.
TEST_F(CompassHighlightTest, TheSceneManagerGoingLeavesItSafe)
{
    SceneManager* elsewhere = root->createSceneManager("elsewhere");
    auto compass = std::make_unique<AnchoredCompass>();
    build(*compass, "away", elsewhere);
    compass->setHighlight(ViewAxis::NegativeZ);
    const std::weak_ptr<Mesh> mesh = partOf(*elsewhere, "away", ViewAxis::NegativeZ).getMesh();
    root->destroySceneManager(elsewhere);
    ASSERT_TRUE(mesh.expired());
    compass->setHighlight(ViewAxis::PositiveX);
    EXPECT_EQ(compass->getHighlight(), ViewAxis::PositiveX);
    compass->setHighlight(std::nullopt);
    compass->setHighlight(ViewAxis::NegativeZ);
    compass.reset();
}

// After destory the view is kept and no part changes; the detached handles stay as they are.
TEST_F(CompassHighlightTest, AfterDestoryNoPartChanges)
{
    AnchoredCompass compass;
    build(compass, "hover");
    const Bytes handle = bytesOf(partOf(*scene, "hover", ViewAxis::NegativeY));
    compass.setHighlight(ViewAxis::PositiveX);
    compass.destory();
    compass.setHighlight(ViewAxis::NegativeY);
    EXPECT_EQ(compass.getHighlight(), ViewAxis::NegativeY);
    EXPECT_EQ(bytesOf(partOf(*scene, "hover", ViewAxis::NegativeY)), handle);
}

// A copy starts with no highlight and gives back none of the original's; a compass destroyed, or
// assigned to, gives back its own.
TEST_F(CompassHighlightTest, CopiesKeepTheirOwnHighlight)
{
    AnchoredCompass compass;
    build(compass, "hover");
    const std::map<ViewAxis, Bytes> before = snapshot("hover");
    compass.setHighlight(ViewAxis::PositiveY);
    Entity& y = partOf(*scene, "hover", ViewAxis::PositiveY);
    const Bytes lit = bytesOf(y);
    {
        AnchoredCompass copy(compass);
        EXPECT_EQ(copy.getHighlight(), std::nullopt);
        copy.setHighlight(std::nullopt);
        EXPECT_EQ(bytesOf(y), lit);
        copy.setHighlight(ViewAxis::NegativeZ);
        EXPECT_NE(bytesOf(partOf(*scene, "hover", ViewAxis::NegativeZ)), before.at(ViewAxis::NegativeZ));
    }
    EXPECT_EQ(bytesOf(partOf(*scene, "hover", ViewAxis::NegativeZ)), before.at(ViewAxis::NegativeZ));
    EXPECT_EQ(bytesOf(y), lit);

    AnchoredCompass other(compass);
    other.setHighlight(ViewAxis::NegativeX);
    other = compass;
    EXPECT_EQ(other.getHighlight(), std::nullopt);
    EXPECT_EQ(bytesOf(partOf(*scene, "hover", ViewAxis::NegativeX)), before.at(ViewAxis::NegativeX));
    EXPECT_EQ(bytesOf(y), lit);
}

} // namespace
