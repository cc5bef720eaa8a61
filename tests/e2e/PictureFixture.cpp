/*
 * Gives each picture test a newly built engine world with a fixed camera, light and base
 * materials, and judges what the test renders. A test adds its meshes and entities after SetUp,
 * renders a frame, and then reads single pixels or compares the whole picture with a stored PNG.
 * Both ways of checking read the target's colour buffer and take it to be WIDTH by HEIGHT.
 * Projection uses the camera as it stands at the call, so it has to be asked before the camera
 * moves on from the rendered frame.
 */
#include "PictureFixture.h"

#include <Tarn/Image.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

namespace TarnTest {

using namespace Tarn;

const ColourValue PictureFixture::BACKGROUND(0.1f, 0.12f, 0.18f);

void PictureFixture::SetUp()
{
    // A test without a parameter has a null value_param, and GetParam may not be called in it.
    // Such a test runs on the software renderer.
    const bool parameterised = ::testing::UnitTest::GetInstance()->current_test_info()->value_param() != nullptr;
    kind = parameterised ? GetParam() : Renderer::SOFTWARE;
    requireRenderer(kind);
    if (IsSkipped() || HasFatalFailure())
        return;
    // A fixed seed makes whatever draws on the engine's random numbers repeat from run to run,
    // which the golden pictures need.
    Math::SeedRandom(12345);
    // The qualified call assigns only the World part of the fixture and leaves the members of
    // derived fixtures alone. It also lets a test call TearDown and SetUp again to get a second,
    // new world.
    World::operator=(World(makeRenderSystem(kind), "picture", WIDTH, HEIGHT));
    camera->setFarClipDistance(2000);
    camera->setPosition(0, 0, 300);
    camera->lookAt(Vector3::ZERO);
    viewport->setBackgroundColour(BACKGROUND);
    scene->setAmbientLight(ColourValue(0.3f, 0.3f, 0.3f));
    scene->setDirectionalLight(Vector3(-1, -2, -1.5f), ColourValue(0.8f, 0.8f, 0.8f));

    // What a host application's resources would supply.
    MaterialManager::getSingleton().create("BaseWhite");
    makeColourMaterial("BaseWhiteNoLighting", ColourValue::White);
    makeColourMaterial("Examples/Compass", ColourValue::White);
}

void PictureFixture::TearDown()
{
    // Also runs after a skipped SetUp, when there is no root and the reset does nothing.
    root.reset();
}

std::array<int, 4> PictureFixture::pixel(int x, int y) const
{
    // Rows follow each other from the top, four bytes a pixel: pixel(2, 1) starts at byte (WIDTH +
    // 2) * 4. The coordinates are not checked, so they must lie inside the picture. A test that
    // resizes the target needs its own indexing, as the row length here is fixed.
    const unsigned char* p = &target->getColourBuffer()[(static_cast<std::size_t>(y) * WIDTH + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::pair<float, float> PictureFixture::project(const Vector3& world) const
{
    const Matrix4 toClip = camera->getProjectionMatrix() * camera->getViewMatrix();
    const float in[4] = {world.x, world.y, world.z, 1};
    float clip[4];
    toClip.transform4(in, clip);
    // Dividing by w gives -1 to 1 across the view, which is then scaled to pixels with y turned to
    // run downwards: (-1, 1) becomes the top-left corner (0, 0), and (0, 0) the middle of the
    // picture. The point must be in front of the camera, since w is zero in the eye's own plane.
    // The result keeps its fraction, and callers cut it to a whole pixel.
    return {(clip[0] / clip[3] + 1) * 0.5f * WIDTH, (1 - clip[1] / clip[3]) * 0.5f * HEIGHT};
}

MaterialPtr PictureFixture::makeColourMaterial(const String& name, const ColourValue& colour, bool lit)
{
    MaterialPtr material = MaterialManager::getSingleton().create(name);
    Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setDiffuse(colour);
    // Ambient and diffuse are the same, so a lit surface keeps its hue in shade and only gets
    // darker.
    pass->setAmbient(colour);
    pass->setLightingEnabled(lit);
    return material;
}

namespace {

// Positions and normals, interleaved, into a new sub-mesh with 16-bit indexes.
void fillSubMesh(Mesh& mesh, const std::vector<float>& vertices, const std::vector<std::uint16_t>& indexes,
                 const String& material)
{
    SubMesh* sub = mesh.createSubMesh();
    sub->setMaterialName(material);
    VertexData& vd = *sub->vertexData;
    vd.vertexDeclaration->addElement(0, 0, VET_FLOAT3, VES_POSITION);
    vd.vertexDeclaration->addElement(0, 12, VET_FLOAT3, VES_NORMAL);
    // Six floats make a vertex: the position at byte 0 and the normal at byte 12, 24 bytes in all.
    // A box has 144 floats, hence 24 vertices and 576 bytes. The declaration, the stride and this
    // divisor must change together.
    const std::size_t count = vertices.size() / 6;
    HardwareVertexBufferSharedPtr buffer =
        HardwareBufferManager::getSingleton().createVertexBuffer(24, count, HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    buffer->writeData(0, vertices.size() * sizeof(float), vertices.data());
    vd.vertexBufferBinding->setBinding(0, buffer);
    vd.vertexCount = count;
    sub->indexData->indexBuffer = HardwareBufferManager::getSingleton().createIndexBuffer(
        HardwareIndexBuffer::IT_16BIT, indexes.size(), HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    sub->indexData->indexBuffer->writeData(0, indexes.size() * 2, indexes.data());
    sub->indexData->indexCount = indexes.size();
    sub->operationType = RenderOperation::OT_TRIANGLE_LIST;
}

} // namespace

// Takes half extents: 40 gives a box 80 wide. Corners are not shared between faces, because each
// face needs its own normal for flat lighting.
MeshPtr PictureFixture::makeBoxMesh(const String& name, const Vector3& half, const String& material)
{
    MeshPtr mesh = MeshManager::getSingleton().createManual(name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    std::vector<float> vertices;
    std::vector<std::uint16_t> indexes;
    // Each face: the axis of its normal, then the two axes across it.
    const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    // Even faces look along the positive axis and odd ones along the negative. The two axes across
    // are swapped between them, which keeps the corners counter-clockwise seen from outside;
    // another order would turn a face inside out.
    for (int face = 0; face < 6; ++face) {
        const int n = axes[face][0], u = axes[face][1], v = axes[face][2];
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        // The number of the face's first vertex, taken before its corners are added. Face 2 starts
        // at 8, and its triangles are 8, 9, 10 and 8, 10, 11.
        const auto base = static_cast<std::uint16_t>(vertices.size() / 6);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            Vector3 p, normal;
            // For half (70, 10, 50), face 3 has n = 1, u = 0 and v = 2, so its first corner is
            // (-70, -10, -50) with normal (0, -1, 0). The normal's other two components are not
            // set here and rely on Vector3 starting at zero.
            p[n] = sign * half[n];
            p[u] = c[0] * half[u];
            p[v] = c[1] * half[v];
            normal[n] = sign;
            vertices.insert(vertices.end(), {p.x, p.y, p.z, normal.x, normal.y, normal.z});
        }
        indexes.insert(indexes.end(),
                       {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2), base,
                        static_cast<std::uint16_t>(base + 2), static_cast<std::uint16_t>(base + 3)});
    }
    fillSubMesh(*mesh, vertices, indexes, material);
    // The bounds are given by hand and must enclose the vertices. The sphere reaches to the
    // corners: half (40, 40, 40) gives a radius of about 69.3.
    mesh->_setBounds(AxisAlignedBox(-half, half));
    mesh->_setBoundingSphereRadius(half.length());
    return mesh;
}

MeshPtr PictureFixture::makeSquareMesh(const String& name, Real half, const String& material)
{
    MeshPtr mesh = MeshManager::getSingleton().createManual(name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    // Four corners in the plane z = 0, counter-clockwise seen from +z, which is also where the
    // normals point.
    fillSubMesh(*mesh,
                {-half, -half, 0, 0, 0, 1, half, -half, 0, 0, 0, 1, half, half, 0, 0, 0, 1, -half, half, 0, 0, 0, 1},
                {0, 1, 2, 0, 2, 3}, material);
    mesh->_setBounds(AxisAlignedBox(Vector3(-half, -half, 0), Vector3(half, half, 0)));
    mesh->_setBoundingSphereRadius(half * std::sqrt(2.0f));
    return mesh;
}

Entity* PictureFixture::addEntity(const String& name, const String& mesh, const Vector3& position,
                                  const Quaternion& orientation)
{
    Entity* entity = scene->createEntity(name, mesh);
    SceneNode* node = scene->getRootSceneNode()->createChildSceneNode(name + "Node", position, orientation);
    node->attachObject(entity);
    return entity;
}

::testing::AssertionResult PictureFixture::matchesGolden(const String& name, PictureTolerance tolerance) const
{
    // The OpenGL picture is held against the software renderer's golden within the parity tolerance.
    const bool gl = kind == Renderer::GL;
    // The tolerance is only ever widened, so a caller who already allows more than PARITY keeps
    // the larger value.
    if (gl) {
        tolerance.maxChannel = std::max(tolerance.maxChannel, PARITY.maxChannel);
        tolerance.meanChannel = std::max(tolerance.meanChannel, PARITY.meanChannel);
        tolerance.shift = std::max(tolerance.shift, PARITY.shift);
    }
    const String golden = String(TARN_E2E_GOLDEN_DIR) + "/" + name + ".png";
    const String folder = TARN_E2E_OUTPUT_DIR;
    const String actualPath = folder + "/" + name + (gl ? ".gl" : "") + ".actual.png";
    const String diffPath = folder + "/" + name + (gl ? ".gl" : "") + ".diff.png";
    const std::vector<unsigned char>& actual = target->getColourBuffer();
    // The writing and comparing below read WIDTH * HEIGHT * 4 bytes, so a buffer of another size,
    // empty or resized, has to stop here.
    if (actual.size() != std::size_t(WIDTH) * HEIGHT * 4)
        return ::testing::AssertionFailure() << "the target holds no picture: was a frame rendered?";

    const char* update = std::getenv("TARN_UPDATE_GOLDEN");
    // Only the exact value 1 rewrites goldens, and only on the software renderer. An OpenGL run
    // with the variable set still compares, so it cannot replace the reference it is measured
    // against.
    if (update && std::strcmp(update, "1") == 0 && !gl) {
        writePng(golden, WIDTH, HEIGHT, actual.data());
        return ::testing::AssertionSuccess() << "wrote " << golden;
    }
    std::filesystem::create_directories(folder);
    if (!std::filesystem::exists(golden)) {
        writePng(actualPath, WIDTH, HEIGHT, actual.data());
        return ::testing::AssertionFailure() << "no golden picture " << golden << "; the actual picture is "
                                             << actualPath << " (TARN_UPDATE_GOLDEN=1 makes the golden)";
    }
    const Image expected = readPng(golden);
    // The comparison gets one width and height for both pictures, so a golden of another size must
    // be turned away first.
    if (expected.width != unsigned(WIDTH) || expected.height != unsigned(HEIGHT)) {
        writePng(actualPath, WIDTH, HEIGHT, actual.data());
        return ::testing::AssertionFailure()
               << "golden " << golden << " is " << expected.width << " x " << expected.height << ", the actual picture "
               << actualPath << " is " << WIDTH << " x " << HEIGHT;
    }

    const PictureDifference difference =
        comparePictures(actual.data(), expected.pixels.data(), WIDTH, HEIGHT, tolerance);
    if (difference.within(tolerance))
        return ::testing::AssertionSuccess();
    writePng(actualPath, WIDTH, HEIGHT, actual.data());
    writePng(diffPath, WIDTH, HEIGHT, difference.diff.data());
    return ::testing::AssertionFailure() << "picture differs from " << golden << ": largest channel difference "
                                         << difference.largest << " (allowed " << tolerance.maxChannel << "), mean "
                                         << difference.mean << " (allowed " << tolerance.meanChannel << "); actual "
                                         << actualPath << ", difference " << diffPath;
}

std::array<int, 4> bytesOf(const ColourValue& colour)
{
    // Clamps before scaling, so 1.5 gives 255 and not an overflow, and rounds to the nearest: 0.12
    // is 30.6 and becomes 31.
    const auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return {byte(colour.r), byte(colour.g), byte(colour.b), byte(colour.a)};
}

::testing::AssertionResult near(const std::array<int, 4>& actual, const std::array<int, 4>& expected, int tolerance)
{
    // Alpha is left out: only red, green and blue are compared. A difference equal to the
    // tolerance still passes.
    for (int i = 0; i < 3; ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2] << ") is not within "
                   << tolerance << " of (" << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
    return ::testing::AssertionSuccess();
}

} // namespace TarnTest
