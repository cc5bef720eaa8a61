// The OpenGL render system's own promises: GL objects that live and die with the engine objects they
// belong to, uploads of only what changed, GL errors as engine exceptions, shaders compiled once per pass
// state, and steady frames that allocate nothing.
#include "AllocationCounter.h"
#include "ExpectTarnException.h"
#include "GLContext.h"
#include "GLScene.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>

using namespace Tarn;
using namespace TarnTest;

namespace {

class GLRenderSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TARN_REQUIRE_GL();
        world = std::make_unique<GLScene>(Renderer::GL);
        MaterialPtr flat = MaterialManager::getSingleton().create("flat");
        flat->getTechnique(0)->getPass(0)->setLightingEnabled(false);
    }
    void TearDown() override { world.reset(); }

    GLRenderSystem& gl() const { return *world->gl(); }

    Shape* addSquare(const String& material = "flat", Shape::Indexes indexes = Shape::BITS16,
                     const Vector3& at = Vector3::ZERO)
    {
        const std::uint32_t white = 0xFFFFFFFFu;
        const std::vector<ShapeVertex> corners{{-10, -10, 0, 0, 0, 1, white, 0, 1},
                                               {10, -10, 0, 0, 0, 1, white, 1, 1},
                                               {10, 10, 0, 0, 0, 1, white, 1, 0},
                                               {-10, 10, 0, 0, 0, 1, white, 0, 0}};
        return world->add(std::make_unique<Shape>(corners, RenderOperation::OT_TRIANGLE_LIST, indexes,
                                                  std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}),
                          material, at);
    }

    // The pixel where the camera sees the origin.
    std::array<int, 4> centre() const
    {
        const unsigned char* p =
            &world->target
                 ->getColourBuffer()[(std::size_t(GLScene::HEIGHT / 2) * GLScene::WIDTH + GLScene::WIDTH / 2) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    std::unique_ptr<GLScene> world;
};

} // namespace

// Each hardware buffer drawn gets a GL buffer, each texture of the registry drawn a GL texture, each pass
// state a program; they go with the buffer, the texture and the render system.
TEST_F(GLRenderSystemTest, GLObjectsLiveAndDieWithTheirEngineObjects)
{
    const GLRenderSystem::ObjectCounts fresh = gl().getLiveObjectCounts();
    EXPECT_EQ(fresh.programs, 0u);
    Shape* a = addSquare("flat", Shape::BITS16);
    addSquare("flat", Shape::NONE, Vector3(25, 0, 0));
    world->render();
    GLRenderSystem::ObjectCounts counts = gl().getLiveObjectCounts();
    EXPECT_EQ(counts.buffers, fresh.buffers + 3); // two vertex buffers and one index buffer
    EXPECT_EQ(counts.programs, 1u);
    EXPECT_EQ(counts.textures, fresh.textures);

    // A buffer that goes takes its GL buffer along.
    a->indexData->indexBuffer.reset();
    RenderOperation op;
    a->getRenderOperation(op);
    op.useIndexes = false; // its first three corners: a triangle over the centre
    a->setRenderOperation(op);
    EXPECT_EQ(gl().getLiveObjectCounts().buffers, fresh.buffers + 2);

    // Textures: one for the picture drawn; replacing the picture or removing it lets it go.
    Pass* pass = MaterialManager::getSingleton().getByName("flat")->getTechnique(0)->getPass(0);
    pass->createTextureUnitState("grey");
    world->textures().add("grey", Image(2, 2, 0xFF808080u));
    world->render();
    EXPECT_EQ(gl().getLiveObjectCounts().textures, fresh.textures + 1);
    EXPECT_EQ(gl().getLiveObjectCounts().programs, 2u);
    world->textures().add("grey", Image(1, 1, 0xFF404040u));
    EXPECT_EQ(gl().getLiveObjectCounts().textures, fresh.textures);
    world->render();
    EXPECT_EQ(centre(), (std::array<int, 4>{64, 64, 64, 255})) << "the replaced picture is drawn";
    world->textures().remove("grey");
    EXPECT_EQ(gl().getLiveObjectCounts().textures, fresh.textures);
}

// A buffer that goes deletes its GL buffer from the context, an index buffer as a vertex buffer, while the
// render system and the other buffers go on.
TEST_F(GLRenderSystemTest, AGoneBufferDeletesItsGLBufferFromTheContext)
{
    Shape* square = addSquare();
    world->render();
    const GLuint vertices = gl()._updateBuffer(*square->vertexBuffer());
    const GLuint indexes = gl()._updateBuffer(*square->indexData->indexBuffer);
    ASSERT_TRUE(glIsBuffer(vertices));
    ASSERT_TRUE(glIsBuffer(indexes));

    square->indexData->indexBuffer.reset();
    EXPECT_FALSE(glIsBuffer(indexes)) << "the index buffer's";
    EXPECT_TRUE(glIsBuffer(vertices));
    square->vertexData->vertexBufferBinding->unsetBinding(0);
    EXPECT_FALSE(glIsBuffer(vertices)) << "the vertex buffer's";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// When the Root goes, the render system deletes every GL object it made, also those of buffers that
// outlive it (meshes go after the render system): none is left in the context.
TEST_F(GLRenderSystemTest, NothingIsLeftInTheContextAfterTheRoot)
{
    addSquare();
    Pass* pass = MaterialManager::getSingleton().getByName("flat")->getTechnique(0)->getPass(0);
    pass->createTextureUnitState(TextureRegistry::TEXT_FONT);
    world->render();
    EXPECT_GT(gl().getLiveObjectCounts().buffers, 0u);
    // A buffer held past the Root, as a host might hold one.
    HardwareVertexBufferSharedPtr kept =
        world->scene->getRootSceneNode()->numChildren() > 0
            ? static_cast<Shape*>(world->scene->getRootSceneNode()->getChild(0)->getAttachedObject(0))->vertexBuffer()
            : nullptr;
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->getRenderSystemData(), nullptr);
    world.reset();
    for (GLuint name = 1; name < 256; ++name) {
        EXPECT_FALSE(glIsBuffer(name)) << "buffer " << name;
        EXPECT_FALSE(glIsTexture(name)) << "texture " << name;
        EXPECT_FALSE(glIsProgram(name)) << "program " << name;
        EXPECT_FALSE(glIsShader(name)) << "shader " << name;
        EXPECT_FALSE(glIsFramebuffer(name)) << "framebuffer " << name;
        EXPECT_FALSE(glIsRenderbuffer(name)) << "renderbuffer " << name;
        EXPECT_FALSE(glIsVertexArray(name)) << "vertex array " << name;
    }
    kept.reset(); // its data lost its GL object with the render system and deletes nothing more
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Only the bytes that writes and locks changed are uploaded, once however often the buffer is drawn; a
// discarding write or lock orphans the storage first.
TEST_F(GLRenderSystemTest, UploadsOnlyTheChangedBytesOncePerFrame)
{
    Shape* square = addSquare();
    // Two passes: the buffers are drawn twice a frame.
    MaterialManager::getSingleton().getByName("flat")->getTechnique(0)->createPass()->setLightingEnabled(false);
    const HardwareVertexBufferSharedPtr& vertices = square->vertexBuffer();
    world->render();
    const std::size_t whole = vertices->getSizeInBytes() + square->indexData->indexBuffer->getSizeInBytes();
    EXPECT_EQ(gl().getUploads().bytes, whole);

    const auto uploadedBy = [&](const std::function<void()>& change) {
        const GLRenderSystem::Uploads before = gl().getUploads();
        change();
        world->render();
        const GLRenderSystem::Uploads after = gl().getUploads();
        return std::make_pair(after.bytes - before.bytes, after.orphaned - before.orphaned);
    };
    const std::uint32_t red = 0xFF0000FFu;
    EXPECT_EQ(uploadedBy([] {}), std::make_pair(std::size_t(0), std::size_t(0)));
    // The colours of two corners: 4 bytes each, 36 apart.
    const auto colours = [&] {
        vertices->writeData(24, 4, &red);
        vertices->writeData(24 + 36, 4, &red);
    };
    EXPECT_EQ(uploadedBy(colours), std::make_pair(std::size_t(40), std::size_t(0)));
    EXPECT_EQ(uploadedBy([&] { vertices->writeData(0, vertices->getSizeInBytes(), vertices->data(), true); }),
              std::make_pair(vertices->getSizeInBytes(), std::size_t(1)));
    EXPECT_EQ(uploadedBy([&] {
                  vertices->lock(36, 72, HardwareBuffer::HBL_DISCARD);
                  vertices->unlock();
              }),
              std::make_pair(std::size_t(72), std::size_t(1)));
    EXPECT_EQ(uploadedBy([&] {
                  vertices->lock(HardwareBuffer::HBL_READ_ONLY);
                  vertices->unlock();
              }),
              std::make_pair(std::size_t(0), std::size_t(0)));

    // Brought up to date ahead of a frame: storage that no draw has read since is not orphaned again.
    const auto discardAndUpdate = [&] {
        vertices->lock(HardwareBuffer::HBL_DISCARD);
        vertices->unlock();
        gl()._updateBuffer(*vertices);
    };
    GLRenderSystem::Uploads before = gl().getUploads();
    discardAndUpdate();
    EXPECT_EQ(gl().getUploads().orphaned, before.orphaned + 1) << "drawn in the last frame";
    discardAndUpdate();
    EXPECT_EQ(gl().getUploads().orphaned, before.orphaned + 1) << "not drawn since";
    EXPECT_EQ(gl().getUploads().bytes, before.bytes + 2 * vertices->getSizeInBytes());
}

// A draw reads an index buffer's indexes on the CPU only when they changed since it last read them (the
// whole buffer), and its drawn range each frame only while the buffer holds an index past the vertices;
// what a change writes shows in that frame's picture.
TEST_F(GLRenderSystemTest, IndexesAreReadAgainOnlyWhenTheirBufferChanges)
{
    Shape* square = addSquare();
    HardwareIndexBuffer& indexes = *square->indexData->indexBuffer;
    // The second triangle's first corner, vertex 0, which the steps move.
    const auto setCorner = [&](std::uint16_t index) { indexes.writeData(3 * 2, 2, &index); };
    const auto drawn = [&](int x, int y) {
        return world->target->getColourBuffer()[(std::size_t(y) * GLScene::WIDTH + std::size_t(x)) * 4] == 255;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::size_t read;
        // Where the camera sees (1, 8): inside the second triangle with its corner at vertex 0 or 1; and
        // (-8, 2): inside it with vertex 0 only.
        bool upper, left;
    };
    const Step steps[] = {
        {"the first frame", [] {}, 6, true, true},
        {"an unchanged frame", [] {}, 0, true, true},
        {"the corner at another vertex", [&] { setCorner(1); }, 6, true, false},
        {"unchanged at that vertex", [] {}, 0, true, false},
        {"the corner past the vertices", [&] { setCorner(9); }, 6 + 6, false, false},
        {"unchanged, still past them", [] {}, 6, false, false},
        {"back at vertex 0", [&] { setCorner(0); }, 6, true, true},
        {"unchanged again", [] {}, 0, true, true},
        {"rewritten with the same bytes", [&] { setCorner(0); }, 6, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::size_t before = gl().getIndexesRead();
        step.change();
        world->render();
        EXPECT_EQ(gl().getIndexesRead() - before, step.read);
        EXPECT_TRUE(drawn(35, 27)) << "(6, -6), inside the first triangle";
        EXPECT_EQ(drawn(32, 19), step.upper);
        EXPECT_EQ(drawn(27, 22), step.left);
    }
}

// What a partial write changes shows in the next frame, as it does in the software picture.
TEST_F(GLRenderSystemTest, PartialWritesShowAsInSoftware)
{
    world.reset(); // sameOnBoth makes its own
    EXPECT_TRUE(sameOnBoth(
        [](GLScene& w) {
            MaterialManager::getSingleton().create("flat")->getTechnique(0)->getPass(0)->setLightingEnabled(false);
            w.add(std::make_unique<Shape>(ring(12, 30), RenderOperation::OT_TRIANGLE_FAN), "flat");
        },
        [](GLScene& w, int frame) {
            Shape& shape = *static_cast<Shape*>(w.scene->getRootSceneNode()->getChild(0)->getAttachedObject(0));
            const std::uint32_t colour = frame == 1 ? 0xFF00FF00u : 0xFFFF00FFu;
            if (frame > 0)
                shape.vertexBuffer()->writeData(24 + 36 * (2 + frame), 4, &colour);
            if (frame == 2) {
                auto* bytes = static_cast<float*>(shape.vertexBuffer()->lock(36 * 5, 12, HardwareBuffer::HBL_NORMAL));
                bytes[0] *= 0.3f;
                bytes[1] *= 0.3f;
                shape.vertexBuffer()->unlock();
            }
        },
        3));
}

// After a frame the GL buffer holds what the engine's buffer holds, whichever byte of the changed range
// alone differs: its first, its last, the buffer's last, the last of a range two writes or a lock made.
TEST_F(GLRenderSystemTest, TheGLBufferTakesEveryChangedByte)
{
    Shape* square = addSquare();
    HardwareVertexBuffer& vertices = *square->vertexBuffer();
    world->render();
    const GLuint name = gl()._updateBuffer(vertices);

    // Writes the bytes [begin, end) as they are, but for the one at `changed`.
    const auto rewrite = [&](std::size_t begin, std::size_t end, std::size_t changed, bool discard = false) {
        std::vector<unsigned char> bytes(vertices.data() + begin, vertices.data() + end);
        bytes[changed - begin] ^= 0x5A;
        vertices.writeData(begin, bytes.size(), bytes.data(), discard);
    };
    // Colours of the four corners are at 24, 60, 96 and 132, four bytes each.
    struct Case {
        const char* change;
        std::function<void()> write;
    };
    const std::vector<Case> cases{
        {"a write whose last byte alone differs", [&] { rewrite(36, 64, 63); }},
        {"a write whose first byte alone differs", [&] { rewrite(60, 72, 60); }},
        {"a write that ends the buffer",
         [&] { rewrite(132, vertices.getSizeInBytes(), vertices.getSizeInBytes() - 1); }},
        {"two writes, the range's last byte from the first and its first from the second",
         [&] {
             rewrite(96, 100, 99);
             rewrite(24, 28, 24);
         }},
        {"a lock whose last byte alone changes",
         [&] {
             auto* bytes = static_cast<unsigned char*>(vertices.lock(60, 40, HardwareBuffer::HBL_NORMAL));
             bytes[39] ^= 0x5A;
             vertices.unlock();
         }},
        // The rest of a buffer that a discarding write orphans is gone: this one writes it all.
        {"a discarding write whose last byte alone differs",
         [&] { rewrite(0, vertices.getSizeInBytes(), vertices.getSizeInBytes() - 1, true); }},
    };
    std::vector<unsigned char> held(vertices.getSizeInBytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.write();
        world->render();
        glBindBuffer(GL_COPY_READ_BUFFER, name);
        glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(held.size()), held.data());
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        for (std::size_t i = 0; i < held.size(); ++i)
            ASSERT_EQ(held[i], vertices.data()[i]) << "byte " << i;
    }
}

// A steady frame compiles no shader; colours, factors and matrices are uniforms, while a new combination of
// operations is a new program.
TEST_F(GLRenderSystemTest, ShadersAreCompiledOncePerPassState)
{
    MaterialPtr lit = MaterialManager::getSingleton().create("lit");
    addSquare("flat", Shape::BITS16, Vector3(-20, 0, 0));
    addSquare("lit", Shape::BITS32, Vector3(20, 0, 0));
    world->render();
    EXPECT_EQ(gl().getProgramsCompiled(), 2u);
    Pass& pass = *lit->getTechnique(0)->getPass(0);
    TextureUnitState* unit = pass.createTextureUnitState();
    unit->setAlphaOperation(LBX_MODULATE, LBS_MANUAL, LBS_CURRENT, 0.5f);
    world->render();
    EXPECT_EQ(gl().getProgramsCompiled(), 3u);
    for (int frame = 0; frame < 4; ++frame) {
        pass.setDiffuse(ColourValue(0.2f * frame, 0.5f, 0.7f));
        unit->setAlphaOperation(LBX_MODULATE, LBS_MANUAL, LBS_CURRENT, 0.2f * frame);
        pass.setSceneBlending(frame % 2 ? SBT_TRANSPARENT_ALPHA : SBT_ADD);
        world->camera->setPosition(5.0f * frame, 0, 100);
        world->render();
    }
    EXPECT_EQ(gl().getProgramsCompiled(), 3u);
    unit->setColourOperationEx(LBX_ADD, LBS_TEXTURE, LBS_DIFFUSE);
    world->render();
    EXPECT_EQ(gl().getProgramsCompiled(), 4u);
    EXPECT_EQ(gl().getLiveObjectCounts().programs, 4u);
}

// Every state of a pass that its shaders depend on selects a program of its own: two passes that differ in
// that state alone are drawn by two programs, and two passes alike by one.
TEST_F(GLRenderSystemTest, EachShaderStateOfAPassSelectsAProgram)
{
    struct Case {
        const char* state;
        bool normals[2]; // whether the vertices of the first and of the second pass's square have normals
        std::function<void(Pass&)> change; // what the second pass changes
        std::size_t programs;
    };
    const auto unit = [](Pass& pass, unsigned short i) { return pass.getTextureUnitState(i); };
    const std::vector<Case> cases{
        {"nothing", {true, true}, [](Pass&) {}, 1},
        {"lighting", {false, false}, [](Pass& p) { p.setLightingEnabled(false); }, 2},
        {"normals", {true, false}, [](Pass&) {}, 2},
        // A unit that passes on what comes in, whose operations and sources are all the first of their kind:
        // only the count tells the two passes apart.
        {"the number of texture units",
         {true, true},
         [](Pass& p) {
             TextureUnitState* through = p.createTextureUnitState();
             through->setColourOperationEx(LBX_SOURCE1, LBS_CURRENT, LBS_CURRENT);
             through->setAlphaOperation(LBX_SOURCE1, LBS_CURRENT, LBS_CURRENT);
         },
         2},
        {"the colour operation", {true, true}, [&](Pass& p) { unit(p, 0)->setColourOperationEx(LBX_ADD); }, 2},
        {"the first colour source",
         {true, true},
         [&](Pass& p) { unit(p, 0)->setColourOperationEx(LBX_MODULATE, LBS_DIFFUSE); },
         2},
        {"the second colour source",
         {true, true},
         [&](Pass& p) { unit(p, 0)->setColourOperationEx(LBX_MODULATE, LBS_TEXTURE, LBS_SPECULAR); },
         2},
        {"the alpha operation", {true, true}, [&](Pass& p) { unit(p, 0)->setAlphaOperation(LBX_ADD); }, 2},
        {"the first alpha source",
         {true, true},
         [&](Pass& p) { unit(p, 0)->setAlphaOperation(LBX_MODULATE, LBS_MANUAL); },
         2},
        {"the second alpha source",
         {true, true},
         [&](Pass& p) { unit(p, 0)->setAlphaOperation(LBX_MODULATE, LBS_TEXTURE, LBS_DIFFUSE); },
         2},
        {"the second unit's colour operation",
         {true, true},
         [&](Pass& p) { unit(p, 1)->setColourOperationEx(LBX_SUBTRACT); },
         2},
        {"the second unit's alpha operation",
         {true, true},
         [&](Pass& p) { unit(p, 1)->setAlphaOperation(LBX_SOURCE2); },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        world.reset();
        world = std::make_unique<GLScene>(Renderer::GL);
        // Lit, with two texture units of the default operations.
        Pass& first = *MaterialManager::getSingleton().create("first")->getTechnique(0)->getPass(0);
        first.createTextureUnitState();
        first.createTextureUnitState();
        Pass& second = *MaterialManager::getSingleton().create("second")->getTechnique(0)->getPass(0);
        second = first;
        c.change(second);
        const char* const materials[] = {"first", "second"};
        for (int i = 0; i < 2; ++i) {
            Shape* square = addSquare(materials[i], Shape::BITS16, Vector3(i == 0 ? -20.0f : 20.0f, 0, 0));
            if (!c.normals[i]) {
                VertexDeclaration& d = *square->vertexData->vertexDeclaration;
                d.removeAllElements();
                d.addElement(0, 0, VET_FLOAT3, VES_POSITION);
                d.addElement(0, 24, VET_COLOUR, VES_DIFFUSE);
                d.addElement(0, 28, VET_FLOAT2, VES_TEXTURE_COORDINATES);
            }
        }
        world->render();
        EXPECT_EQ(gl().getProgramsCompiled(), c.programs);
    }
}

// Once a scene stands, a frame allocates nothing and raises no GL error, also while buffers change.
TEST_F(GLRenderSystemTest, SteadyFramesAllocateNothingAndRaiseNoError)
{
    Shape* square = addSquare("flat", Shape::BITS16, Vector3(-20, 0, 0));
    MaterialPtr glass = MaterialManager::getSingleton().create("glass");
    glass->getTechnique(0)->getPass(0)->setSceneBlending(SBT_TRANSPARENT_ALPHA);
    glass->getTechnique(0)->getPass(0)->createTextureUnitState(TextureRegistry::TEXT_FONT);
    glass->setDiffuse(ColourValue(1, 1, 1, 0.5f));
    addSquare("glass", Shape::BITS32, Vector3(20, 0, 10));
    // The first frames of a kind grow what they need (the driver, too, compiles its own code for each
    // new state); then the frames repeat.
    std::size_t before = 0;
    for (int frame = 0; frame < 6; ++frame) {
        if (frame == 3)
            before = allocationCount();
        const std::uint32_t colour = 0xFF000000u | (0x30u * static_cast<std::uint32_t>(frame));
        square->vertexBuffer()->writeData(24, 4, &colour);
        square->vertexBuffer()->lock(HardwareBuffer::HBL_DISCARD);
        square->vertexBuffer()->unlock();
        world->camera->setPosition(static_cast<Real>(frame), 0, 100);
        world->root->renderOneFrame();
    }
    EXPECT_EQ(allocationCount(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A GL error becomes an engine exception naming the call: here a texture wider than GL can hold.
TEST_F(GLRenderSystemTest, GLErrorsBecomeExceptionsNamingTheCall)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    world->textures().add("wide", Image(static_cast<unsigned int>(largest) + 1, 1, 0xFFFFFFFFu));
    MaterialManager::getSingleton().getByName("flat")->getTechnique(0)->getPass(0)->createTextureUnitState("wide");
    addSquare();
    EXPECT_TRUE(
        throwsTarn([&] { world->render(); }, Exception::ERR_INTERNAL_ERROR, {"glTexImage2D", "GL_INVALID_VALUE"}));
}

// What the render system cannot draw it names: a draw outside a viewport, an element type it cannot read,
// more texture units than it draws, no current context.
TEST_F(GLRenderSystemTest, RejectsWhatItCannotDrawByName)
{
    Shape* square = addSquare();
    Pass* pass = MaterialManager::getSingleton().getByName("flat")->getTechnique(0)->getPass(0);
    RenderOperation op;
    square->getRenderOperation(op);
    EXPECT_TRUE(throwsTarn([&] { gl()._render(*square, op, *pass, Matrix4::IDENTITY); }, Exception::ERR_INVALID_STATE,
                           {"_render"}));

    VertexDeclaration& d = *square->vertexData->vertexDeclaration;
    VertexDeclaration kept = d;
    d.removeAllElements();
    d.addElement(0, 0, VET_FLOAT3, VES_POSITION);
    d.addElement(0, 12, VET_SHORT2, VES_NORMAL);
    EXPECT_TRUE(throwsTarn([&] { world->render(); }, Exception::ERR_INVALIDPARAMS, {"normal", "6"}));
    d = kept;

    for (int i = 0; i <= GLRenderSystem::MAX_TEXTURE_UNITS; ++i)
        pass->createTextureUnitState();
    EXPECT_TRUE(throwsTarn([&] { world->render(); }, Exception::ERR_INVALIDPARAMS, {"flat", "9", "8"}));

    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext context = eglGetCurrentContext();
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_TRUE(throwsTarn([] { GLRenderSystem none; }, Exception::ERR_INVALID_STATE, {"current OpenGL context"}));
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
}
