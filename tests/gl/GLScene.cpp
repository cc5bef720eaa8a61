/*
 * Gives the GL tests a scene that either the software or the GL render system can draw, and a way
 * to hold one against the other. A Shape fills its hardware buffers in its constructor and keeps a
 * render operation that points at them. GLScene owns the shapes it is given, hangs each on a node
 * and returns the target's pixels after a frame. sameOnBoth runs the same callbacks on a software
 * world first, keeps those pictures, then compares the GL frames as they are drawn.
 */
#include "GLScene.h"

#include <cmath>
#include <cstring>

namespace TarnTest {

using namespace Tarn;

Shape::Shape(const std::vector<ShapeVertex>& vertices, RenderOperation::OperationType type, Indexes indexes,
             const std::vector<std::uint32_t>& indexValues)
    : vertexData(std::make_unique<VertexData>())
{
    VertexDeclaration& d = *vertexData->vertexDeclaration;
    // The offsets follow ShapeVertex: position in bytes 0 to 11, normal 12 to 23, colour 24 to 27,
    // texture coordinate 28 to 35. Reordering the struct needs a change here too; the size check
    // below would not notice it.
    d.addElement(0, 0, VET_FLOAT3, VES_POSITION);
    d.addElement(0, 12, VET_FLOAT3, VES_NORMAL);
    d.addElement(0, 24, VET_COLOUR, VES_DIFFUSE);
    d.addElement(0, 28, VET_FLOAT2, VES_TEXTURE_COORDINATES);
    static_assert(sizeof(ShapeVertex) == 36, "a shape vertex is 36 bytes");
    HardwareVertexBufferSharedPtr buffer = HardwareBufferManager::getSingleton().createVertexBuffer(
        sizeof(ShapeVertex), vertices.size(), HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    buffer->writeData(0, vertices.size() * sizeof(ShapeVertex), vertices.data());
    vertexData->vertexBufferBinding->setBinding(0, buffer);
    vertexData->vertexCount = vertices.size();
    // The operation holds raw pointers into vertexData and indexData, so neither may be replaced
    // without updating it.
    renderOperation.vertexData = vertexData.get();
    renderOperation.operationType = type;
    renderOperation.useIndexes = indexes != NONE;
    if (indexes != NONE) {
        indexData = std::make_unique<IndexData>();
        const bool wide = indexes == BITS32;
        indexData->indexBuffer = HardwareBufferManager::getSingleton().createIndexBuffer(
            wide ? HardwareIndexBuffer::IT_32BIT : HardwareIndexBuffer::IT_16BIT, indexValues.size(),
            HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        for (std::size_t i = 0; i < indexValues.size(); ++i) {
            if (wide) {
                indexData->indexBuffer->writeData(i * 4, 4, &indexValues[i]);
            } else {
                // With BITS16 the values must fit in 16 bits: 65535 is kept, but 65536 would
                // become 0.
                const auto narrow = static_cast<std::uint16_t>(indexValues[i]);
                indexData->indexBuffer->writeData(i * 2, 2, &narrow);
            }
        }
        indexData->indexCount = indexValues.size();
        renderOperation.indexData = indexData.get();
    }
}

Shape::~Shape() = default;

Real Shape::getSquaredViewDepth(const Camera* camera) const
{
    // Needs a parent node, so the shape must be attached before it is drawn or sorted.
    return (camera->getDerivedPosition() - getParentSceneNode()->_getDerivedPosition()).squaredLength();
}

const Vector3& Shape::getWorldPosition() const
{
    // The caller gets a reference, so the value is stored in a mutable member; the next call
    // overwrites what an earlier reference shows.
    position = getParentSceneNode()->_getDerivedPosition();
    return position;
}

const HardwareVertexBufferSharedPtr& Shape::vertexBuffer() const
{
    return vertexData->vertexBufferBinding->getBuffer(0);
}

GLScene::GLScene(Renderer renderer) : World(makeRenderSystem(renderer), "gl", WIDTH, HEIGHT)
{
    camera->setPosition(0, 0, 100);
    camera->lookAt(Vector3::ZERO);
    viewport->setBackgroundColour(ColourValue(0.1f, 0.2f, 0.3f));
    scene->setAmbientLight(ColourValue(0.25f, 0.25f, 0.25f));
    scene->setDirectionalLight(Vector3(-1, -1, -2), ColourValue(0.9f, 0.8f, 0.7f));
}

GLScene::~GLScene()
{
    // Shapes go before the scene manager that holds their nodes.
    for (const std::unique_ptr<Shape>& shape : shapes)
        if (shape->getParentSceneNode())
            shape->getParentSceneNode()->detachObject(shape.get());
    // The shapes' buffers are released here, while root still exists.
    shapes.clear();
    root.reset();
}

// Takes ownership and returns a pointer that survives later calls: when the vector grows it moves
// the unique_ptrs, not the shapes. The position is relative to the parent node.
Shape* GLScene::add(std::unique_ptr<Shape> shape, const String& material, const Vector3& position, SceneNode* parent)
{
    shape->setMaterial(material);
    (parent ? parent : scene->getRootSceneNode())->createChildSceneNode(String(), position)->attachObject(shape.get());
    shapes.push_back(std::move(shape));
    return shapes.back().get();
}

std::vector<unsigned char> GLScene::render()
{
    root->renderOneFrame();
    return target->getColourBuffer();
}

GLRenderSystem* GLScene::gl() const
{
    // Null when the world draws with another render system, so callers can tell which kind they
    // have.
    return dynamic_cast<GLRenderSystem*>(root->getRenderSystem());
}

TextureRegistry& GLScene::textures() const
{
    return root->getTextures();
}

namespace {
// Calls of sameOnBoth so far, to tell their pictures apart.
int comparisons = 0;
} // namespace

::testing::AssertionResult sameOnBoth(const std::function<void(GLScene&)>& build,
                                      const std::function<void(GLScene&, int)>& step, int frames)
{
    // Outlives the software world, whose scope ends before the GL world is built; the two never
    // exist side by side.
    std::vector<std::vector<unsigned char>> software;
    {
        GLScene world(Renderer::SOFTWARE);
        build(world);
        for (int f = 0; f < frames; ++f) {
            if (step)
                step(world, f);
            software.push_back(world.render());
        }
    }
    GLScene world(Renderer::GL);
    build(world);
    // Null outside a running test, so sameOnBoth must be called from within one.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const String name = String(TARN_GL_TEST_OUTPUT_DIR) + "/" + test->test_suite_name() + "." + test->name() + "." +
                        std::to_string(++comparisons) + ".";
    for (int f = 0; f < frames; ++f) {
        if (step)
            step(world, f);
        const std::vector<unsigned char> gl = world.render();
        // Stops at the first frame that differs; later frames are not drawn.
        if (::testing::AssertionResult same = glMatchesSoftware(gl.data(), software[f].data(), GLScene::WIDTH,
                                                                GLScene::HEIGHT, PARITY, name + std::to_string(f));
            !same)
            return same << " (frame " << f << ")";
    }
    return ::testing::AssertionSuccess();
}

std::vector<ShapeVertex> ring(int n, float r, float z)
{
    std::vector<ShapeVertex> v;
    for (int i = 0; i < n; ++i) {
        // Angles run counter-clockwise from +x and the first vertex is not repeated: n = 4 and r =
        // 10 give about (10, 0), (0, 10), (-10, 0), (0, -10).
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
        const ColourValue c(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::cos(a + 2.1f),
                            0.5f + 0.5f * std::cos(a + 4.2f), 1);
        // The normal has unit length, since 0.6 squared plus 0.8 squared is 1. Texture coordinates
        // map the ring into 0 to 1, so angle 0 gives (1, 0.5).
        v.push_back({r * std::cos(a), r * std::sin(a), z, std::cos(a) * 0.6f, std::sin(a) * 0.6f, 0.8f, c.getAsRGBA(),
                     std::cos(a) * 0.5f + 0.5f, std::sin(a) * 0.5f + 0.5f});
    }
    return v;
}

} // namespace TarnTest
