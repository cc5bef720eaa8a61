// The OpenGL render system on llvmpipe: a demo frame beside the software render system's, with one
// llvmpipe thread and with its default; the per-frame data paths with their upload into GL buffer objects
// beside a memcpy and a glBufferSubData of the same bytes; and frames of many boxes and of one large static
// mesh beside a hand-written GL loop that draws the same with the engine's own program, vertex array,
// buffers and framebuffer.
#include "BenchSupport.h"

#include <TarnExtension/Line3D.h>
#include <TarnExtension/QuickStreamOperation.h>

#include <Tarn/GLRenderSystem.h>
#include <Tarn/HeadlessGLContext.h>
#include <Tarn/SoftwareRenderSystem.h>
#include <Tarn/Tarn.h>

#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace TarnBench {
namespace {

using namespace Tarn;

// A headless context made with llvmpipe's thread count as given (null: its default), or why there is none.
std::unique_ptr<HeadlessGLContext> makeContext(benchmark::State& state, const char* threads)
{
    // llvmpipe reads the count when its screen is made, which each context's display does afresh.
    if (threads)
        setenv("LP_NUM_THREADS", threads, 1);
    else
        unsetenv("LP_NUM_THREADS");
    try {
        // A failure here becomes a skipped benchmark instead of an exception that ends the
        // program. Callers must test for null and return before they use GL or start a Meter.
        return std::make_unique<HeadlessGLContext>();
    } catch (const Exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

// The demo's frames through GL, in a context of its own.
void renderGLFrames(benchmark::State& state, const char* threads)
{
    // Held here for the whole run: renderDemoFrames owns the render system and destroys it before
    // returning, while the context still exists.
    const std::unique_ptr<HeadlessGLContext> context = makeContext(state, threads);
    if (context)
        renderDemoFrames(state, std::make_unique<GLRenderSystem>());
}

// A GL render system in its own context over a Root, for the data paths.
struct GLWorld {
    explicit GLWorld(benchmark::State& state) : context(makeContext(state, nullptr))
    {
        // Without a context root stays empty, and gl() may not be called; users of this struct
        // test context first.
        if (context)
            root.emplace(std::make_unique<GLRenderSystem>());
    }
    // The cast holds because the constructor gives the Root a GLRenderSystem and nothing else.
    GLRenderSystem& gl() const { return static_cast<GLRenderSystem&>(*root->getRenderSystem()); }

    // Declared before root, so destroyed after it: the render system still has its context when it
    // is torn down.
    std::unique_ptr<HeadlessGLContext> context;
    std::optional<Root> root;
};

// The anchor's side: a GL buffer of the given size, of the usage the engine's write-only buffers get, and
// host memory to copy into first.
struct PlainBuffer {
    // Needs a current context, as does the destructor, so a PlainBuffer is declared after the
    // GLWorld and goes before it.
    explicit PlainBuffer(std::size_t bytes) : host(bytes)
    {
        glGenBuffers(1, &name);
        glBindBuffer(GL_ARRAY_BUFFER, name);
        // Reserves the storage once without filling it; copy then only overwrites it, and may not
        // be given more bytes than this.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STATIC_DRAW);
    }
    ~PlainBuffer() { glDeleteBuffers(1, &name); }
    PlainBuffer(const PlainBuffer&) = delete;
    PlainBuffer& operator=(const PlainBuffer&) = delete;

    // Moves the bytes twice, into host memory and from there into GL, so that the anchor pays for
    // a plain memory copy and an upload, like the path it is set beside.
    void copy(const void* source, std::size_t bytes)
    {
        std::memcpy(host.data(), source, bytes);
        glBindBuffer(GL_ARRAY_BUFFER, name);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), host.data());
    }

    std::vector<unsigned char> host;
    GLuint name = 0;
};

// Measures rewriting a line's points and uploading the result. Everything that happens once, such
// as building the line and the first upload of its buffer, comes before the meter.
void updateLine(benchmark::State& state, std::size_t n)
{
    GLWorld world(state);
    if (!world.context)
        return;
    const std::vector<float> v = values(3 * n, 7);
    std::vector<Vector3> points;
    // Takes three consecutive floats a point, so point 2 is made of v[6], v[7] and v[8].
    for (std::size_t i = 0; i < n; ++i)
        points.emplace_back(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    MaterialManager::getSingleton().create("BaseWhiteNoLighting");
    Line3D line;
    for (const Vector3& p : points)
        line.addPoint(p);
    line.drawLines();
    RenderOperation op;
    line.getRenderOperation(op);
    // Looked up once and used in every iteration, which relies on updateLine writing into the
    // buffer drawLines set up and not replacing it.
    HardwareVertexBuffer& buffer = *op.vertexData->vertexBufferBinding->getBuffer(0);
    world.gl()._updateBuffer(buffer);
    Meter meter(state, static_cast<std::int64_t>(n * sizeof(Vector3)));
    for ([[maybe_unused]] auto _ : state) {
        line.updateLine(points.data());
        // Part of the measured work: updateLine alone would leave out the upload that the anchor's
        // glBufferSubData is compared with.
        world.gl()._updateBuffer(buffer);
    }
}

// Copies the same number of bytes from the same seeded values as updateLine. Reading n *
// sizeof(Vector3) bytes from 3 * n floats relies on a Vector3 being exactly three floats.
void copyLine(benchmark::State& state, std::size_t n)
{
    GLWorld world(state);
    if (!world.context)
        return;
    const std::vector<float> v = values(3 * n, 7);
    PlainBuffer plain(n * sizeof(Vector3));
    Meter meter(state, static_cast<std::int64_t>(n * sizeof(Vector3)));
    for ([[maybe_unused]] auto _ : state)
        plain.copy(v.data(), n * sizeof(Vector3));
}

// The steady stream set of Geometry.cpp: positions, normals, texture coordinates and 3 16-bit indexes a vertex.
struct Streams {
    // The arrays differ in seed, so positions and normals do not hold the same numbers.
    explicit Streams(unsigned int n)
        : n(n), positions(values(3 * n, 1)), normals(values(3 * n, 2)), uvs(values(2 * n, 3)), indexes(3 * n)
    {
        // The cast keeps the low 16 bits, so with 100000 vertices an index of 70000 is stored as
        // 4464. These streams are uploaded and never drawn, so only the number of bytes matters.
        for (std::size_t i = 0; i < indexes.size(); ++i)
            indexes[i] = static_cast<std::uint16_t>(i % n);
    }

    // Returns pointers into the vectors, valid only while this object lives and its vectors are
    // not resized. The result is a fixed array, so calling it in a measured loop does not touch
    // the heap.
    std::array<std::pair<const void*, std::size_t>, 4> arrays() const
    {
        return {{{positions.data(), positions.size() * sizeof(float)},
                 {normals.data(), normals.size() * sizeof(float)},
                 {uvs.data(), uvs.size() * sizeof(float)},
                 {indexes.data(), indexes.size() * sizeof(std::uint16_t)}}};
    }
    // A vertex takes 12 + 12 + 8 bytes of floats and 6 of indexes, 38 in all, so 10000 vertices
    // make 380000 bytes.
    std::int64_t bytes() const
    {
        std::size_t total = 0;
        for (const auto& a : arrays())
            total += a.second;
        return static_cast<std::int64_t>(total);
    }

    unsigned int n;
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indexes;
};

// Measures sending a whole stream set again when its size has not changed. One set and one upload
// before the meter let the buffers come into being outside the measurement.
void streamSet(benchmark::State& state, unsigned int n)
{
    GLWorld world(state);
    if (!world.context)
        return;
    Streams data(n);
    QuickStreamOperation stream;
    stream.PrepareForDevice();
    const auto set = [&] {
        stream.StartStream();
        stream.AddNewStream(QSS_POSITION, data.positions.data(), n);
        stream.AddNewStream(QSS_NORMAL, data.normals.data(), n);
        stream.AddNewStream(QSS_TEXCOORD0, data.uvs.data(), n);
        stream.AddIndexStream(HardwareIndexBuffer::IT_16BIT, data.indexes.data(), 3 * n);
        stream.EndStram();
    };
    set();
    RenderOperation op;
    // Gives access to the buffers behind the streams, so it has to follow the first complete set.
    stream.MakeRenderOperation(op);
    // Bindings 0 to 2 are the three vertex streams, and the last entry holds the indexes. The
    // plain pointers own nothing and are reused in each iteration, so later sets of the same size
    // must keep these buffers.
    std::array<HardwareBuffer*, 4> buffers{};
    for (unsigned short i = 0; i < 3; ++i)
        buffers[i] = op.vertexData->vertexBufferBinding->getBuffer(i).get();
    buffers[3] = op.indexData->indexBuffer.get();
    for (HardwareBuffer* b : buffers)
        world.gl()._updateBuffer(*b);
    {
        // The inner block ends the meter before ReleaseForDevice, so what releasing the stream
        // does is not counted.
        Meter meter(state, data.bytes());
        for ([[maybe_unused]] auto _ : state) {
            set();
            for (HardwareBuffer* b : buffers)
                world.gl()._updateBuffer(*b);
        }
    }
    stream.ReleaseForDevice();
}

// The anchor of streamSet: four buffers of the same sizes, each filled by one host copy and one
// upload.
void copyStreams(benchmark::State& state, unsigned int n)
{
    GLWorld world(state);
    if (!world.context)
        return;
    Streams data(n);
    // PlainBuffer can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<PlainBuffer>> plain;
    for (const auto& a : data.arrays())
        plain.push_back(std::make_unique<PlainBuffer>(a.second));
    Meter meter(state, data.bytes());
    for ([[maybe_unused]] auto _ : state) {
        const auto arrays = data.arrays();
        for (std::size_t i = 0; i < arrays.size(); ++i)
            plain[i]->copy(arrays[i].first, arrays[i].second);
    }
}

// A GL root drawing one camera's view of a scene manager into an 800 x 600 target read back each frame: an
// ambient colour, one light and one lit material for everything drawn.
struct GLStage {
    static constexpr unsigned int WIDTH = 800, HEIGHT = 600;

    explicit GLStage(benchmark::State& state) : context(makeContext(state, nullptr))
    {
        // Leaves root empty and the pointers null. A derived constructor still runs after this
        // return, so it has to test context itself before touching the scene.
        if (!context)
            return;
        root.emplace(std::make_unique<GLRenderSystem>());
        target = root->createRenderTarget("stage", WIDTH, HEIGHT);
        scene = root->createSceneManager("stage");
        scene->setAmbientLight(ColourValue(0.3f, 0.3f, 0.3f));
        scene->setDirectionalLight(Vector3(-0.3f, -0.5f, -1.0f), ColourValue(0.8f, 0.8f, 0.8f));
        camera = scene->createCamera("stage");
        camera->setNearClipDistance(1);
        camera->setFarClipDistance(10000);
        // The cast comes before the division: as integers 800 / 600 would be 1 instead of 1.333.
        camera->setAspectRatio(static_cast<Real>(WIDTH) / HEIGHT);
        target->addViewport(camera)->setBackgroundColour(ColourValue(0.1f, 0.1f, 0.2f));
        // The derived stages name this material in their meshes, so it is created here, before
        // their constructors run.
        material = MaterialManager::getSingleton().create("stage");
        material->getTechnique(0)->getPass(0)->setDiffuse(ColourValue(0.9f, 0.6f, 0.3f));
    }

    // The order of these members matters as in GLWorld: the material is released first, then the
    // root, and the context last.
    std::unique_ptr<HeadlessGLContext> context;
    std::optional<Root> root;
    RenderTarget* target = nullptr;
    SceneManager* scene = nullptr;
    Camera* camera = nullptr;
    MaterialPtr material;
};

// The least a frame of the stage's draws needs, written by hand against the GL objects the engine made in
// the frame it drew last: its program, vertex array, buffers and framebuffer; the state and the colours once
// a frame, then each draw's two matrices and the draw; the picture read back.
class HandDrawn {
public:
    // Reads whatever is bound at this moment, so it must run directly after a frame of the engine,
    // before other code binds another program, vertex array or framebuffer.
    HandDrawn(GLStage& stage, const SubMesh& mesh) : stage(stage), indexCount(mesh.indexData->indexCount)
    {
        GLint name = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &name);
        program = static_cast<GLuint>(name);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &name);
        vertexArray = static_cast<GLuint>(name);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
        framebuffer = static_cast<GLuint>(name);
        auto& gl = static_cast<GLRenderSystem&>(*stage.root->getRenderSystem());
        // Gives the GL name of the engine's own buffer, so both sides draw from the same memory.
        vertices = gl._updateBuffer(*mesh.vertexData->vertexBufferBinding->getBuffer(0));
        indexes = gl._updateBuffer(*mesh.indexData->indexBuffer);
        indexType = mesh.indexData->indexBuffer->getType() == HardwareIndexBuffer::IT_16BIT ? GL_UNSIGNED_SHORT
                                                                                            : GL_UNSIGNED_INT;
        // Looked up once because they are set for each draw; the uniforms set once a frame are
        // looked up in frame.
        toClip = glGetUniformLocation(program, "toClip");
        normalMatrix = glGetUniformLocation(program, "normalMatrix");
        pixels.resize(std::size_t(GLStage::WIDTH) * GLStage::HEIGHT * 4);
    }

    // Draws the mesh once for each world matrix and reads the picture back. State is set anew
    // instead of being assumed, except what is left as the engine's frame had it, such as whether
    // depth test and blending are enabled.
    void frame(const std::vector<Matrix4>& worlds)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, GLStage::WIDTH, GLStage::HEIGHT);
        glScissor(0, 0, GLStage::WIDTH, GLStage::HEIGHT);
        glClearColor(0.1f, 0.1f, 0.2f, 1);
        // glClear leaves the depth buffer alone while depth writes are off, so this comes first.
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        glUseProgram(program);
        glBindVertexArray(vertexArray);
        // With a buffer bound, GL takes the pointer argument as a byte offset into it.
        const auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); }; // NOLINT
        // A vertex is 32 bytes: position at 0, normal at 12 and texture coordinates at 24. A mesh
        // given to this class must have this layout.
        const GLsizei stride = 8 * sizeof(float);
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(0));
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(3 * sizeof(float)));
        glEnableVertexAttribArray(1);
        // The meshes have no data for attribute 2. With its array off, every vertex gets the
        // constant set on the next line, all ones.
        glDisableVertexAttribArray(2);
        glVertexAttrib4f(2, 1, 1, 1, 1);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, at(6 * sizeof(float)));
        glEnableVertexAttribArray(3);
        // This binding is stored in the vertex array object, so it has to follow
        // glBindVertexArray.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexes);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDepthFunc(GL_LEQUAL);
        glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

        const SceneLighting& light = stage.scene->getLighting();
        const Pass& pass = *stage.material->getTechnique(0)->getPass(0);
        // Negated, so it points from the surface towards the light, while lightDirection is the
        // way the light travels.
        const Vector3 towards = -light.lightDirection.normalisedCopy();
        ColourValue constant = pass.getSelfIllumination() + pass.getAmbient() * light.ambient;
        // Material and light colours are multiplied here once, not in each draw: 0.9, 0.6, 0.3
        // under a light of 0.8 gives 0.72, 0.48, 0.24.
        const ColourValue diffuse = pass.getDiffuse() * light.lightColour;
        glUniform3f(glGetUniformLocation(program, "towardsLight"), towards.x, towards.y, towards.z);
        glUniform4f(glGetUniformLocation(program, "constantColour"), constant.r, constant.g, constant.b,
                    pass.getDiffuse().a);
        glUniform4f(glGetUniformLocation(program, "diffuseColour"), diffuse.r, diffuse.g, diffuse.b, 0);

        // Read from right to left: a point goes through the view first and the projection second.
        // The product is the same for all draws, so it stays outside the loop.
        const Matrix4 viewProjection = stage.camera->getProjectionMatrix() * stage.camera->getViewMatrix();
        for (const Matrix4& world : worlds) {
            const Matrix4 clip = viewProjection * world;
            Matrix3 linear;
            world.extract3x3Matrix(linear);
            // The inverse transpose keeps normals perpendicular to their surface even under uneven
            // scaling. It needs a world matrix whose linear part can be inverted, so no scale of
            // zero.
            const Matrix3 normals = linear.Inverse().Transpose();
            // GL_TRUE has GL transpose the matrix, which is stored row by row here, where GL
            // expects columns.
            glUniformMatrix4fv(toClip, 1, GL_TRUE, clip[0]);
            glUniformMatrix3fv(normalMatrix, 1, GL_TRUE, normals[0]);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), indexType, nullptr);
        }
        // Reading into host memory waits until the drawing is done, so a measured frame includes
        // the rendering and not just the issuing of commands.
        glReadPixels(0, 0, GLStage::WIDTH, GLStage::HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }

    // Whether the last frame's picture is the engine's (whose rows go top to bottom), byte for byte.
    bool sameAsEngine() const
    {
        const std::vector<unsigned char>& engine = stage.target->getColourBuffer();
        const std::size_t row = std::size_t(GLStage::WIDTH) * 4;
        // A different size already means a different picture, and it keeps the row comparison
        // inside both buffers.
        if (engine.size() != pixels.size())
            return false;
        // glReadPixels delivers the bottom row first, so the engine's row 0 is compared with row
        // 599 here.
        for (std::size_t y = 0; y < GLStage::HEIGHT; ++y)
            if (std::memcmp(&engine[y * row], &pixels[(GLStage::HEIGHT - 1 - y) * row], row) != 0)
                return false;
        return true;
    }

private:
    // Only a reference, so the stage must outlive this object.
    GLStage& stage;
    std::size_t indexCount;
    GLuint program = 0, vertexArray = 0, framebuffer = 0, vertices = 0, indexes = 0;
    GLenum indexType = GL_UNSIGNED_SHORT;
    GLint toClip = -1, normalMatrix = -1;
    std::vector<unsigned char> pixels;
};

// n boxes of one mesh on a square grid that fills the view, each on a node of its own, turned a little.
struct BoxStage : GLStage {
    // Builds the scene for the engine and, in worlds, the same placements as matrices for
    // HandDrawn. The two must agree exactly, since drawByHand compares the pictures byte for byte.
    BoxStage(benchmark::State& state, std::size_t n) : GLStage(state)
    {
        if (!context)
            return;
        MeshManager::getSingleton().createBox("box", Vector3(0.6f, 0.6f, 0.6f), "stage");
        // The smallest square that holds all boxes: 1000 boxes give a side of 32, with 31 full
        // rows and 8 boxes in the last.
        const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
        const Real half = static_cast<Real>(side) / 2;
        SceneNode* rootNode = scene->getRootSceneNode();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t row = i / side; // whole rows below this box
            // Boxes stand one unit apart and are 0.6 wide, which leaves gaps. With a side of 32
            // the coordinates run from -16 to 15.
            const Vector3 at(static_cast<Real>(i % side) - half, static_cast<Real>(row) - half, 0);
            SceneNode* node = rootNode->createChildSceneNode("", at, Quaternion(Radian(0.4f), Vector3(1, 1, 0)));
            node->attachObject(scene->createEntity("box" + std::to_string(i), "box"));
            Matrix4 world;
            // Takes the orientation back from the node, so the matrix starts from the same numbers
            // as the engine's own.
            world.makeTransform(at, Vector3::UNIT_SCALE, node->getOrientation());
            worlds.push_back(world);
        }
        // The grid's height fills the view, whose field of view is the camera's default.
        camera->setPosition(0, 0, half / std::tan(camera->getFOVy().valueRadians() / 2) + 1);
        camera->lookAt(Vector3::ZERO);
    }

    // Finds the mesh by its name, so it may be called only on a stage that has a context.
    const SubMesh& mesh() const { return *MeshManager::getSingleton().getByName("box")->getSubMesh(0); }

    std::vector<Matrix4> worlds;
};

// The frame before the meter lets the engine create its GL objects and grow its storage, so that
// the loop measures steady frames.
void drawBoxes(benchmark::State& state, std::size_t n)
{
    BoxStage stage(state, n);
    if (!stage.context)
        return;
    stage.root->renderOneFrame();
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state)
        stage.root->renderOneFrame();
}

// One static mesh of a grid of quads, 4 * 10^6 32-bit indexes, facing the camera and filling its view:
// positions, normals and texture coordinates as the ready-made shapes have them.
struct MeshStage : GLStage {
    static constexpr std::size_t QUADS = 817; // a side: 817^2 quads of 6 indexes each, 4.0 * 10^6
    static constexpr Real SIZE = 100;

    explicit MeshStage(benchmark::State& state) : GLStage(state)
    {
        if (!context)
            return;
        // A row of 817 quads needs 818 vertices, and 818 * 818 = 669124 vertices are too many for
        // 16-bit indexes.
        constexpr std::size_t side = QUADS + 1;
        std::vector<float> vertices;
        vertices.reserve(side * side * 8);
        for (std::size_t y = 0; y < side; ++y) {
            for (std::size_t x = 0; x < side; ++x) {
                const float u = static_cast<float>(x) / QUADS, v = static_cast<float>(y) / QUADS;
                // The grid lies in the plane z = 0, from -50 to 50 both ways, with normals along
                // +z towards the camera. The second texture coordinate is flipped, so it is 0 at
                // the top edge.
                vertices.insert(vertices.end(), {(u - 0.5f) * SIZE, (v - 0.5f) * SIZE, 0, 0, 0, 1, u, 1 - v});
            }
        }
        std::vector<std::uint32_t> indexes;
        indexes.reserve(QUADS * QUADS * 6);
        for (std::size_t y = 0; y < QUADS; ++y) {
            for (std::size_t x = 0; x < QUADS; ++x) {
                const auto at = static_cast<std::uint32_t>(y * side + x);
                // The vertex directly above: one row further on, since rows run upwards in y.
                const auto up = static_cast<std::uint32_t>(at + side);
                // Both triangles run counter-clockwise as seen from +z; the other way round,
                // back-face culling would drop them. The first quad gives 0, 1, 819 and 0, 819,
                // 818.
                indexes.insert(indexes.end(), {at, at + 1, up + 1, at, up + 1, up});
            }
        }
        HardwareBufferManager& buffers = HardwareBufferManager::getSingleton();
        MeshPtr mesh =
            MeshManager::getSingleton().createManual("grid", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        SubMesh* sub = mesh->createSubMesh();
        sub->setMaterialName("stage");
        HardwareVertexBufferSharedPtr vertexBuffer =
            buffers.createVertexBuffer(8 * sizeof(float), side * side, HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        vertexBuffer->writeData(0, vertices.size() * sizeof(float), vertices.data(), true);
        HardwareIndexBufferSharedPtr indexBuffer = buffers.createIndexBuffer(
            HardwareIndexBuffer::IT_32BIT, indexes.size(), HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        indexBuffer->writeData(0, indexes.size() * sizeof(std::uint32_t), indexes.data(), true);
        VertexDeclaration& declaration = *sub->vertexData->vertexDeclaration;
        // These offsets describe the 8 floats pushed above and must stay in step with them and
        // with the attribute pointers in HandDrawn::frame.
        declaration.addElement(0, 0, VET_FLOAT3, VES_POSITION);
        declaration.addElement(0, 3 * sizeof(float), VET_FLOAT3, VES_NORMAL);
        declaration.addElement(0, 6 * sizeof(float), VET_FLOAT2, VES_TEXTURE_COORDINATES);
        sub->vertexData->vertexBufferBinding->setBinding(0, vertexBuffer);
        sub->vertexData->vertexCount = side * side;
        sub->indexData->indexBuffer = indexBuffer;
        sub->indexData->indexCount = indexes.size();
        const Vector3 half(SIZE / 2, SIZE / 2, 0);
        // The mesh is filled by hand, so its bounds are stated by hand too: a flat box, and a
        // radius from the centre to a corner, about 70.7.
        mesh->_setBounds(AxisAlignedBox(-half, half));
        mesh->_setBoundingSphereRadius(half.length());
        scene->getRootSceneNode()->createChildSceneNode()->attachObject(scene->createEntity("grid", "grid"));
        // The distance at which 100 units just fill the height of the view; a field of view of 45
        // degrees would give about 120.7.
        camera->setPosition(0, 0, SIZE / 2 / std::tan(camera->getFOVy().valueRadians() / 2));
        camera->lookAt(Vector3::ZERO);
        // The grid's node is created without any transform, so its world matrix is the identity.
        worlds.push_back(Matrix4::IDENTITY);
    }

    const SubMesh& mesh() const { return *MeshManager::getSingleton().getByName("grid")->getSubMesh(0); }

    std::vector<Matrix4> worlds;
};

void drawStaticMesh(benchmark::State& state)
{
    MeshStage stage(state);
    if (!stage.context)
        return;
    stage.root->renderOneFrame();
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state)
        stage.root->renderOneFrame();
}

// The engine's frame first, for its GL objects and its picture, which the hand-written drawing's must equal.
template <typename Stage, typename... Size>
void drawByHand(benchmark::State& state, Size... size)
{
    // The sizes are passed on to the stage: one for BoxStage, none for MeshStage.
    Stage stage(state, size...);
    if (!stage.context)
        return;
    stage.root->renderOneFrame();
    HandDrawn hand(stage, stage.mesh());
    hand.frame(stage.worlds);
    // A drawing that left something out would be an unfairly fast anchor, so a differing picture
    // skips the benchmark. The check comes before the meter and costs no measured time.
    if (!hand.sameAsEngine()) {
        state.SkipWithError("the hand-written drawing's picture differs from the engine's");
        return;
    }
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state)
        hand.frame(stage.worlds);
}

} // namespace

void registerGL()
{
    // registerFrame has already used this name when main gets here, so pair keeps that
    // registration; this one counts only if the name is still free.
    const auto software = [](benchmark::State& s) { renderDemoFrames(s, std::make_unique<SoftwareRenderSystem>()); };
    // A largest ratio of 0 sets no time goal, so the verdict depends on allocations alone.
    pair("Root::renderOneFrame/demo scene/gl, LP_NUM_THREADS=1", [](benchmark::State& s) { renderGLFrames(s, "1"); },
         "Root::renderOneFrame/demo scene/software", software, {0, true});
    pair("Root::renderOneFrame/demo scene/gl, llvmpipe's default threads",
         [](benchmark::State& s) { renderGLFrames(s, nullptr); }, "Root::renderOneFrame/demo scene/software", software,
         {0, true});
    // The goal of 1.1 allows the engine a tenth more time than the bare copy: 110 us beside 100 us
    // still meets it.
    for (std::size_t n : {10000, 100000, 1000000}) {
        const std::string tag = std::to_string(n);
        pair(
            "Line3D::updateLine+GL upload/" + tag, [=](benchmark::State& s) { updateLine(s, n); },
            "memcpy+glBufferSubData/line/" + tag, [=](benchmark::State& s) { copyLine(s, n); }, {1.1, true});
    }
    for (unsigned int n : {10000u, 100000u}) {
        const std::string tag = std::to_string(n);
        pair(
            "QuickStreamOperation/steady+GL upload/" + tag, [=](benchmark::State& s) { streamSet(s, n); },
            "memcpy+glBufferSubData/streams/" + tag, [=](benchmark::State& s) { copyStreams(s, n); }, {1.1, true});
    }
    // With 100 boxes only freedom from allocation is asked for; from 1000 on the engine may also
    // take at most 1.15 times as long as the hand-written loop.
    for (std::size_t n : {100, 1000, 10000, 30000}) {
        const std::string tag = std::to_string(n);
        pair(
            "Root::renderOneFrame/gl boxes/" + tag, [=](benchmark::State& s) { drawBoxes(s, n); },
            "hand-written GL loop/boxes/" + tag, [=](benchmark::State& s) { drawByHand<BoxStage>(s, n); },
            {n < 1000 ? 0 : 1.15, true});
    }
    // Nearly all of this frame is a single large draw, so the engine's own work should hardly
    // show, and the goal is tighter than for the boxes.
    pair("Root::renderOneFrame/gl static mesh/4M indexes", drawStaticMesh, "glDrawElements/static mesh/4M indexes",
         drawByHand<MeshStage>, {1.02, true});
}

} // namespace TarnBench
