#include <Tarn/GLRenderSystem.h>

#include "GLCheck.h"
#include "GLPrograms.h"

#include <Tarn/Billboard.h>
#include <Tarn/Exception.h>
#include <Tarn/Texture.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <typeinfo>

namespace Tarn {

namespace gl {

void fail(const char* call, GLenum error)
{
    const char* name = "an unknown error";
    switch (error) {
    case GL_INVALID_ENUM:
        name = "GL_INVALID_ENUM";
        break;
    case GL_INVALID_VALUE:
        name = "GL_INVALID_VALUE";
        break;
    case GL_INVALID_OPERATION:
        name = "GL_INVALID_OPERATION";
        break;
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        name = "GL_INVALID_FRAMEBUFFER_OPERATION";
        break;
    case GL_OUT_OF_MEMORY:
        name = "GL_OUT_OF_MEMORY";
        break;
    default:
        break;
    }
    TARN_EXCEPT(ERR_INTERNAL_ERROR, String(call) + " failed: " + name);
}

} // namespace gl

namespace {

using namespace gl;

// The GL objects that belong to engine objects (buffers, textures of the registry), linked so that the
// render system can count them and, when it goes first, delete them all.
class GLObject;

struct ObjectList {
    GLObject* head = nullptr;
    std::size_t count = 0;

    void link(GLObject* object);
    void unlink(GLObject* object);
    // Deletes every GL object and leaves the engine objects' data without one.
    void releaseAll();
};

class GLObject final : public RenderSystemData {
public:
    GLObject(ObjectList& list, GLuint name, bool texture) : list(&list), name(name), texture(texture)
    {
        list.link(this);
    }
    ~GLObject() override
    {
        if (list) {
            list->unlink(this);
            release();
        }
    }
    GLObject(const GLObject&) = delete;
    GLObject& operator=(const GLObject&) = delete;

    // Whether this render system made it: data another one left behind is replaced.
    bool belongsTo(const ObjectList& owner) const { return list == &owner; }
    GLuint getName() const { return name; }

    // Deletes the GL object; the engine object keeps only this empty shell.
    void release()
    {
        if (texture)
            glDeleteTextures(1, &name);
        else
            glDeleteBuffers(1, &name);
        name = 0;
        list = nullptr;
    }

    GLObject* previous = nullptr;
    GLObject* next = nullptr;
    // For a buffer: whether a draw has read its storage since the storage was made.
    bool drawn = false;
    // For an index buffer: its largest index, found again after its bytes change, so that a draw of an
    // unchanged buffer reads none of its indexes.
    std::uint32_t largestIndex = 0;
    bool largestIndexKnown = false;

private:
    ObjectList* list;
    GLuint name;
    bool texture;
};

// The data as a GL object, or null when it is another kind: a test of its exact type, which every draw makes
// of its buffers, costs less than a dynamic_cast.
GLObject* asGLObject(RenderSystemData* data)
{
    return data && typeid(*data) == typeid(GLObject) ? static_cast<GLObject*>(data) : nullptr;
}

void ObjectList::link(GLObject* object)
{
    object->next = head;
    if (head)
        head->previous = object;
    head = object;
    ++count;
}

void ObjectList::unlink(GLObject* object)
{
    if (object->previous)
        object->previous->next = object->next;
    else
        head = object->next;
    if (object->next)
        object->next->previous = object->previous;
    object->previous = object->next = nullptr;
    --count;
}

void ObjectList::releaseAll()
{
    while (GLObject* object = head) {
        unlink(object);
        object->release();
    }
}

VertexElementReader reader(const VertexData& data, VertexElementSemantic semantic, unsigned short index, bool colour)
{
    return {data, semantic, index, colour, "GLRenderSystem"};
}

GLenum blendFactor(SceneBlendFactor factor)
{
    switch (factor) {
    case SBF_ONE:
        return GL_ONE;
    case SBF_ZERO:
        return GL_ZERO;
    case SBF_DEST_COLOUR:
        return GL_DST_COLOR;
    case SBF_SOURCE_COLOUR:
        return GL_SRC_COLOR;
    case SBF_ONE_MINUS_DEST_COLOUR:
        return GL_ONE_MINUS_DST_COLOR;
    case SBF_ONE_MINUS_SOURCE_COLOUR:
        return GL_ONE_MINUS_SRC_COLOR;
    case SBF_DEST_ALPHA:
        return GL_DST_ALPHA;
    case SBF_SOURCE_ALPHA:
        return GL_SRC_ALPHA;
    case SBF_ONE_MINUS_DEST_ALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case SBF_ONE_MINUS_SOURCE_ALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

GLenum depthFunction(CompareFunction function)
{
    switch (function) {
    case CMPF_ALWAYS_FAIL:
        return GL_NEVER;
    case CMPF_ALWAYS_PASS:
        return GL_ALWAYS;
    case CMPF_LESS:
        return GL_LESS;
    case CMPF_LESS_EQUAL:
        return GL_LEQUAL;
    case CMPF_EQUAL:
        return GL_EQUAL;
    case CMPF_NOT_EQUAL:
        return GL_NOTEQUAL;
    case CMPF_GREATER_EQUAL:
        return GL_GEQUAL;
    case CMPF_GREATER:
        return GL_GREATER;
    }
    return GL_LEQUAL;
}

GLenum primitiveMode(RenderOperation::OperationType type)
{
    switch (type) {
    case RenderOperation::OT_POINT_LIST:
        return GL_POINTS;
    case RenderOperation::OT_LINE_LIST:
        return GL_LINES;
    case RenderOperation::OT_LINE_STRIP:
        return GL_LINE_STRIP;
    case RenderOperation::OT_TRIANGLE_LIST:
        return GL_TRIANGLES;
    case RenderOperation::OT_TRIANGLE_STRIP:
        return GL_TRIANGLE_STRIP;
    case RenderOperation::OT_TRIANGLE_FAN:
        return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// The primitive type a strip or fan becomes when its primitives are listed one by one.
GLenum listMode(RenderOperation::OperationType type)
{
    switch (type) {
    case RenderOperation::OT_POINT_LIST:
        return GL_POINTS;
    case RenderOperation::OT_LINE_LIST:
    case RenderOperation::OT_LINE_STRIP:
        return GL_LINES;
    default:
        return GL_TRIANGLES;
    }
}

// Gives the uniform the colour unless the program holds it already.
void uniform(GLint location, HeldUniform<4>& held, const ColourValue& c)
{
    const float values[4] = {c.r, c.g, c.b, c.a};
    if (held.take(values))
        TARN_GL(glUniform4fv(location, 1, values));
}

// What the context holds of the state draws set, so that a draw sets only what differs from the draw before
// it. UNKNOWN where it may hold anything: all of it at each viewport's start, since the host may change any
// state between frames.
constexpr GLuint UNKNOWN = ~0u;

struct AttributeState {
    bool known = false;
    bool enabled = false;
    // Of an enabled attribute, where it reads:
    GLuint buffer = 0;
    GLint components = 0;
    GLenum type = 0;
    GLsizei stride = 0;
    std::size_t offset = 0;
};

struct ContextState {
    GLuint program = UNKNOWN;
    GLuint arrayBuffer = UNKNOWN;
    GLuint elementBuffer = UNKNOWN; // the vertex array's
    GLenum cullFace = UNKNOWN;      // GL_NONE when culling is off
    GLenum depthFunction = UNKNOWN;
    GLuint depthMask = UNKNOWN;
    GLenum sourceBlend = UNKNOWN, destBlend = UNKNOWN;
    GLuint activeUnit = UNKNOWN;
    std::array<GLuint, GLRenderSystem::MAX_TEXTURE_UNITS> textures = filled();
    std::array<AttributeState, 4> attributes{};

    static std::array<GLuint, GLRenderSystem::MAX_TEXTURE_UNITS> filled()
    {
        std::array<GLuint, GLRenderSystem::MAX_TEXTURE_UNITS> unknown{};
        unknown.fill(UNKNOWN);
        return unknown;
    }
};

// One vertex of a billboard quad, in the camera's frame.
struct BillboardVertex {
    float x, y, z;
    float r, g, b, a;
    float u, v;
};

} // namespace

struct GLRenderSystem::Impl {
    Output output;
    bool desktop = isDesktopContext();
    Programs programs{desktop};
    ObjectList buffers;
    ObjectList textureObjects;
    Uploads uploads;
    std::size_t indexesRead = 0;
    ContextState bound;

    GLuint vertexArray = 0;
    GLuint framebuffer = 0;
    GLuint colourStorage = 0;
    GLuint depthStorage = 0;
    unsigned int framebufferWidth = 0, framebufferHeight = 0;
    GLuint whiteTexture = 0;
    // The render system's own streams: billboard quads and index lists without the skipped primitives.
    GLuint streamVertices = 0, streamIndexes = 0;
    std::size_t streamVertexBytes = 0, streamIndexBytes = 0;

    RenderTarget* target = nullptr;
    int minX = 0, minY = 0, maxX = 0, maxY = 0; // the viewport's writable pixels, rows counted downwards
    Matrix4 view;
    Matrix4 projection;
    Matrix4 viewProjection;
    SceneLighting lighting;
    Vector3 towardsLight; // the opposite of the light's direction, of length 1

    // The vertex data of the draw before, and the places in its declaration of the elements each attribute
    // reads (a position, a normal, a colour, texture coordinates; NO_ELEMENT for none).
    static constexpr std::size_t NO_ELEMENT = ~std::size_t(0);
    VertexDataShape drawnShape;
    std::array<std::size_t, 4> attributeElements{};

    // Scratch storage kept between draws, so that a steady frame allocates nothing.
    std::vector<BillboardVertex> quads;
    std::vector<std::uint32_t> listed;
    std::vector<unsigned char> readBack;

    explicit Impl(Output output) : output(output) {}
    ~Impl();

    void makeObjects();
    void sizeFramebuffer(unsigned int width, unsigned int height);
    // Brings the buffer's GL object up to date; forDraw when a draw reads it next.
    GLObject& bufferObject(HardwareBuffer& buffer, GLenum target, bool forDraw);
    // The largest index of the range, read from the buffer's own bytes.
    std::uint32_t largestIndex(const HardwareIndexBuffer& buffer, std::size_t start, std::size_t count);
    // The GL texture of the registry's picture, made when missing; white for none.
    GLuint textureObject(TextureRegistry::Entry* entry);
    // The program for the pass, with every uniform and the fixed-function state it draws with.
    void useProgram(const Pass& pass, bool normals, const Matrix4& toClip, const Matrix4& world,
                    TextureRegistry* textures);
    // Compiled when new and made current. Throws ERR_INVALIDPARAMS when the pass has too many texture units.
    Program& chooseProgram(const Pass& pass, bool normals);
    static void setMatrices(const Program& program, const Matrix4& toClip, const Matrix4& world);
    // The pass's colours under the viewport's lights.
    void setColours(Program& program, const Pass& pass);
    // Each unit's texture and blending arguments.
    void bindTextureUnits(Program& program, const Pass& pass, TextureRegistry* textures);
    // Culling, depth and blending.
    void setFixedState(const Pass& pass);
    void setDepthMask(GLuint mask);
    void bindBuffer(GLenum target, GLuint name);
    // The attribute reads the buffer from offset; or it is off and every vertex takes the value, which is the
    // same whenever that attribute is off.
    void pointAttribute(GLuint location, GLuint buffer, GLint components, GLenum type, GLsizei stride,
                        std::size_t offset);
    void holdAttribute(GLuint location, const float* value);
    // Copies the bound framebuffer's pixels of the rectangle (rows counted downwards) into the target's colour
    // buffer, which is of the target's size.
    void readPixels(RenderTarget& target, int left, int top, int right, int bottom);
    void setAttribute(const VertexData& data, const VertexElement* element, GLuint location, const float* fallback);
    void drawPrimitives(const RenderOperation& op, const DrawableRange& range);
    void drawListed(const RenderOperation& op, const DrawableRange& range);
    void drawBillboards(const VertexData& data, std::size_t count, const Pass& pass, const Matrix4& world,
                        TextureRegistry* textures);
    void upload(GLuint name, GLenum target, std::size_t& capacity, const void* bytes, std::size_t size);
};

GLRenderSystem::Impl::~Impl()
{
    // Objects still bound would only be flagged for deletion: a program in use, say, lives on.
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    buffers.releaseAll();
    textureObjects.releaseAll();
    programs.clear();
    const GLuint ownBuffers[] = {streamVertices, streamIndexes};
    glDeleteBuffers(2, ownBuffers);
    glDeleteTextures(1, &whiteTexture);
    glDeleteRenderbuffers(1, &colourStorage);
    glDeleteRenderbuffers(1, &depthStorage);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteVertexArrays(1, &vertexArray);
}

void GLRenderSystem::Impl::makeObjects()
{
    // A core context draws nothing without a vertex array object; one serves every draw.
    TARN_GL(glGenVertexArrays(1, &vertexArray));
    TARN_GL(glBindVertexArray(vertexArray));
    TARN_GL(glGenBuffers(1, &streamVertices));
    TARN_GL(glGenBuffers(1, &streamIndexes));

    // Texture units without a texture, or with an unknown name, sample opaque white.
    const unsigned char white[4] = {255, 255, 255, 255};
    TARN_GL(glGenTextures(1, &whiteTexture));
    TARN_GL(glBindTexture(GL_TEXTURE_2D, whiteTexture));
    TARN_GL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white));
    TARN_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
    TARN_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));

    if (output == Output::READ_BACK) {
        TARN_GL(glGenFramebuffers(1, &framebuffer));
        TARN_GL(glGenRenderbuffers(1, &colourStorage));
        TARN_GL(glGenRenderbuffers(1, &depthStorage));
    }
    // Depth is tested always, so that a pass without the depth check can still write depth.
    TARN_GL(glEnable(GL_DEPTH_TEST));
    TARN_GL(glEnable(GL_BLEND));
    TARN_GL(glEnable(GL_SCISSOR_TEST));
    TARN_GL(glFrontFace(GL_CCW));
    TARN_GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    TARN_GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    if (desktop)
        TARN_GL(glEnable(GL_PROGRAM_POINT_SIZE)); // points take gl_PointSize, as they always do in ES
}

void GLRenderSystem::Impl::sizeFramebuffer(unsigned int width, unsigned int height)
{
    TARN_GL(glBindFramebuffer(GL_FRAMEBUFFER, framebuffer));
    if (width == framebufferWidth && height == framebufferHeight)
        return;
    const auto w = static_cast<GLsizei>(std::max(width, 1u));
    const auto h = static_cast<GLsizei>(std::max(height, 1u));
    TARN_GL(glBindRenderbuffer(GL_RENDERBUFFER, colourStorage));
    TARN_GL(glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h));
    TARN_GL(glBindRenderbuffer(GL_RENDERBUFFER, depthStorage));
    TARN_GL(glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h));
    TARN_GL(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourStorage));
    TARN_GL(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStorage));
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        TARN_EXCEPT(ERR_INTERNAL_ERROR, "GLRenderSystem's framebuffer of " + std::to_string(width) + " x " +
                                            std::to_string(height) + " pixels is incomplete (status " +
                                            std::to_string(status) + ")");
    framebufferWidth = width;
    framebufferHeight = height;
}

GLObject& GLRenderSystem::Impl::bufferObject(HardwareBuffer& buffer, GLenum bindTarget, bool forDraw)
{
    GLObject* object = asGLObject(buffer.getRenderSystemData());
    const GLenum usage = (buffer.getUsage() & HardwareBuffer::HBU_DYNAMIC) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    const auto size = static_cast<GLsizeiptr>(buffer.getSizeInBytes());
    if (!object || !object->belongsTo(buffers)) {
        GLuint name = 0;
        TARN_GL(glGenBuffers(1, &name));
        auto made = std::make_unique<GLObject>(buffers, name, false);
        made->drawn = forDraw;
        bindBuffer(bindTarget, name);
        TARN_GL(glBufferData(bindTarget, size, buffer.data(), usage));
        uploads.bytes += buffer.getSizeInBytes();
        buffer.takeChanges();
        GLObject& object = *made;
        buffer.setRenderSystemData(std::move(made));
        return object;
    }
    const HardwareBuffer::Changes changes = buffer.takeChanges();
    if (!changes.empty()) {
        bindBuffer(bindTarget, object->getName());
        // When the contents may go and a draw may still read the storage, new storage instead of waiting for
        // that draw. Storage no draw has read since it was filled is written in place: orphaning it would
        // only cost a new allocation.
        if (changes.discarded && object->drawn) {
            TARN_GL(glBufferData(bindTarget, size, nullptr, usage));
            ++uploads.orphaned;
            object->drawn = false;
        }
        TARN_GL(glBufferSubData(bindTarget, static_cast<GLintptr>(changes.begin),
                                static_cast<GLsizeiptr>(changes.end - changes.begin), buffer.data() + changes.begin));
        uploads.bytes += changes.end - changes.begin;
        object->largestIndexKnown = false;
    }
    object->drawn = object->drawn || forDraw;
    return *object;
}

std::uint32_t GLRenderSystem::Impl::largestIndex(const HardwareIndexBuffer& buffer, std::size_t start,
                                                 std::size_t count)
{
    std::uint32_t largest = 0;
    for (std::size_t k = 0; k < count; ++k)
        largest = std::max(largest, buffer.getIndex(start + k));
    indexesRead += count;
    return largest;
}

GLuint GLRenderSystem::Impl::textureObject(TextureRegistry::Entry* entry)
{
    if (!entry)
        return whiteTexture;
    if (GLObject* object = asGLObject(entry->renderData.get()); object && object->belongsTo(textureObjects))
        return object->getName();
    GLuint texture = 0;
    TARN_GL(glGenTextures(1, &texture));
    entry->renderData = std::make_unique<GLObject>(textureObjects, texture, true);
    const Image& image = entry->image;
    // Rows top to bottom: the first row uploaded is v = 0, the top row as the software renderer samples it.
    TARN_GL(glBindTexture(GL_TEXTURE_2D, texture));
    if (bound.activeUnit != UNKNOWN)
        bound.textures[bound.activeUnit] = texture;
    TARN_GL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(image.width),
                         static_cast<GLsizei>(image.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data()));
    // An atlas reads bilinearly, the shader keeping the point within its cell (see sampleTexture).
    const GLint filter = entry->cellSize > 0 ? GL_LINEAR : GL_NEAREST;
    TARN_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter));
    TARN_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter));
    TARN_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT));
    TARN_GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT));
    return texture;
}

void GLRenderSystem::Impl::useProgram(const Pass& pass, bool normals, const Matrix4& toClip, const Matrix4& world,
                                      TextureRegistry* textures)
{
    Program& program = chooseProgram(pass, normals);
    setMatrices(program, toClip, world);
    setColours(program, pass);
    bindTextureUnits(program, pass, textures);
    setFixedState(pass);
}

Program& GLRenderSystem::Impl::chooseProgram(const Pass& pass, bool normals)
{
    const unsigned short units = pass.getNumTextureUnitStates();
    if (units > MAX_TEXTURE_UNITS)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "GLRenderSystem draws at most " + std::to_string(MAX_TEXTURE_UNITS) +
                                           " texture units a pass; a pass of material '" +
                                           pass.getParent()->getParent()->getName() + "' has " + std::to_string(units));
    ProgramKey key;
    key.lit = pass.getLightingEnabled();
    key.normals = key.lit && normals;
    key.stageCount = static_cast<std::uint8_t>(units);
    for (unsigned short i = 0; i < units; ++i) {
        const TextureUnitState& unit = *pass.getTextureUnitState(i);
        const LayerBlendModeEx& c = unit.getColourBlendMode();
        const LayerBlendModeEx& a = unit.getAlphaBlendMode();
        key.stages[i] = {static_cast<std::uint8_t>(c.operation), static_cast<std::uint8_t>(c.source1),
                         static_cast<std::uint8_t>(c.source2),   static_cast<std::uint8_t>(a.operation),
                         static_cast<std::uint8_t>(a.source1),   static_cast<std::uint8_t>(a.source2)};
    }
    const std::size_t compiled = programs.compiled();
    Program& program = programs.get(key);
    // Compiling makes the new program current, not yet known to be.
    if (program.name != bound.program || programs.compiled() != compiled) {
        TARN_GL(glUseProgram(program.name));
        bound.program = program.name;
    }
    return program;
}

void GLRenderSystem::Impl::setMatrices(const Program& program, const Matrix4& toClip, const Matrix4& world)
{
    TARN_GL(glUniformMatrix4fv(program.toClip, 1, GL_TRUE, toClip[0]));
    if (!program.key.normals)
        return;
    Matrix3 linear;
    world.extract3x3Matrix(linear);
    // Normals go by the inverse transpose, which keeps them perpendicular under non-uniform scale.
    const Matrix3 normalMatrix = linear.Inverse().Transpose();
    TARN_GL(glUniformMatrix3fv(program.normalMatrix, 1, GL_TRUE, normalMatrix[0]));
}

void GLRenderSystem::Impl::setColours(Program& program, const Pass& pass)
{
    if (program.key.normals) {
        const float values[3] = {towardsLight.x, towardsLight.y, towardsLight.z};
        if (program.heldTowardsLight.take(values))
            TARN_GL(glUniform3fv(program.towardsLight, 1, values));
    }
    if (program.key.lit) {
        // The alpha is the diffuse colour's, whatever the light.
        ColourValue constant = pass.getSelfIllumination() + pass.getAmbient() * lighting.ambient;
        constant.a = pass.getDiffuse().a;
        ColourValue diffuse =
            lighting.hasDirectionalLight ? pass.getDiffuse() * lighting.lightColour : ColourValue::Black;
        diffuse.a = 0;
        uniform(program.constantColour, program.heldConstantColour, constant);
        uniform(program.diffuseColour, program.heldDiffuseColour, diffuse);
    } else {
        uniform(program.unlitColour, program.heldUnlitColour, pass.getDiffuse());
    }
}

void GLRenderSystem::Impl::bindTextureUnits(Program& program, const Pass& pass, TextureRegistry* textures)
{
    const unsigned short units = program.key.stageCount;
    if (units == 0)
        return;
    float colourArg1[4 * MAX_TEXTURE_UNITS], colourArg2[4 * MAX_TEXTURE_UNITS];
    float alphaArgs[2 * MAX_TEXTURE_UNITS], factors[2 * MAX_TEXTURE_UNITS], cellSizes[MAX_TEXTURE_UNITS];
    GLuint names[MAX_TEXTURE_UNITS];
    for (unsigned short i = 0; i < units; ++i) {
        const TextureUnitState& unit = *pass.getTextureUnitState(i);
        const LayerBlendModeEx& c = unit.getColourBlendMode();
        const LayerBlendModeEx& a = unit.getAlphaBlendMode();
        const float c1[4] = {c.colourArg1.r, c.colourArg1.g, c.colourArg1.b, c.colourArg1.a};
        const float c2[4] = {c.colourArg2.r, c.colourArg2.g, c.colourArg2.b, c.colourArg2.a};
        std::copy(c1, c1 + 4, colourArg1 + 4 * i);
        std::copy(c2, c2 + 4, colourArg2 + 4 * i);
        alphaArgs[2 * i] = a.alphaArg1;
        alphaArgs[2 * i + 1] = a.alphaArg2;
        factors[2 * i] = c.factor;
        factors[2 * i + 1] = a.factor;
        const String& name = unit.getTextureName();
        TextureRegistry::Entry* entry = name.empty() || !textures ? nullptr : textures->findEntry(name);
        cellSizes[i] = entry ? static_cast<float>(entry->cellSize) : 0;
        names[i] = textureObject(entry);
    }
    // Bound once every one is made: making a texture binds it to the active unit.
    for (unsigned short i = 0; i < units; ++i) {
        if (bound.textures[i] == names[i])
            continue;
        if (bound.activeUnit != i) {
            TARN_GL(glActiveTexture(GL_TEXTURE0 + i));
            bound.activeUnit = i;
        }
        TARN_GL(glBindTexture(GL_TEXTURE_2D, names[i]));
        bound.textures[i] = names[i];
    }
    uniform(program.specularColour, program.heldSpecularColour, pass.getSpecular());
    if (program.heldColourArg1.take(colourArg1, 4 * units))
        TARN_GL(glUniform4fv(program.colourArg1, units, colourArg1));
    if (program.heldColourArg2.take(colourArg2, 4 * units))
        TARN_GL(glUniform4fv(program.colourArg2, units, colourArg2));
    if (program.heldAlphaArgs.take(alphaArgs, 2 * units))
        TARN_GL(glUniform2fv(program.alphaArgs, units, alphaArgs));
    if (program.heldFactors.take(factors, 2 * units))
        TARN_GL(glUniform2fv(program.factors, units, factors));
    if (program.heldCellSizes.take(cellSizes, units))
        TARN_GL(glUniform1fv(program.cellSizes, units, cellSizes));
}

void GLRenderSystem::Impl::setFixedState(const Pass& pass)
{
    // The picture keeps GL's orientation (rows are read back bottom up), so a triangle that turns clockwise on
    // screen turns clockwise in GL's window too: with counter-clockwise front faces, clockwise ones are back.
    const CullingMode culling = pass.getCullingMode();
    const GLenum cullFace = culling == CULL_NONE ? GL_NONE : culling == CULL_CLOCKWISE ? GL_BACK : GL_FRONT;
    if (cullFace != bound.cullFace) {
        if (cullFace == GL_NONE) {
            TARN_GL(glDisable(GL_CULL_FACE));
        } else {
            if (bound.cullFace == GL_NONE || bound.cullFace == UNKNOWN)
                TARN_GL(glEnable(GL_CULL_FACE));
            TARN_GL(glCullFace(cullFace));
        }
        bound.cullFace = cullFace;
    }
    const GLenum depth = pass.getDepthCheckEnabled() ? depthFunction(pass.getDepthFunction()) : GL_ALWAYS;
    if (depth != bound.depthFunction) {
        TARN_GL(glDepthFunc(depth));
        bound.depthFunction = depth;
    }
    setDepthMask(pass.getDepthWriteEnabled() ? GL_TRUE : GL_FALSE);
    // Colour by the pass's two factors; coverage composites over what is there, whatever the colour factors.
    const GLenum source = blendFactor(pass.getSourceBlendFactor());
    const GLenum dest = blendFactor(pass.getDestBlendFactor());
    if (source != bound.sourceBlend || dest != bound.destBlend) {
        TARN_GL(glBlendFuncSeparate(source, dest, GL_ONE, GL_ONE_MINUS_SRC_ALPHA));
        bound.sourceBlend = source;
        bound.destBlend = dest;
    }
}

void GLRenderSystem::Impl::setDepthMask(GLuint mask)
{
    if (mask != bound.depthMask) {
        TARN_GL(glDepthMask(static_cast<GLboolean>(mask)));
        bound.depthMask = mask;
    }
}

void GLRenderSystem::Impl::bindBuffer(GLenum bindTarget, GLuint name)
{
    GLuint& held = bindTarget == GL_ELEMENT_ARRAY_BUFFER ? bound.elementBuffer : bound.arrayBuffer;
    if (name != held) {
        TARN_GL(glBindBuffer(bindTarget, name));
        held = name;
    }
}

void GLRenderSystem::Impl::pointAttribute(GLuint location, GLuint buffer, GLint components, GLenum type, GLsizei stride,
                                          std::size_t offset)
{
    AttributeState& held = bound.attributes[location];
    if (held.known && held.enabled && held.buffer == buffer && held.components == components && held.type == type &&
        held.stride == stride && held.offset == offset)
        return;
    bindBuffer(GL_ARRAY_BUFFER, buffer);
    // Packed colours are bytes read as 0 to 1.
    const GLboolean normalised = type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE;
    TARN_GL(glVertexAttribPointer(location, components, type, normalised, stride,
                                  reinterpret_cast<const void*>(offset))); // NOLINT(performance-no-int-to-ptr)
    if (!held.known || !held.enabled)
        TARN_GL(glEnableVertexAttribArray(location));
    held = {true, true, buffer, components, type, stride, offset};
}

void GLRenderSystem::Impl::holdAttribute(GLuint location, const float* value)
{
    AttributeState& held = bound.attributes[location];
    if (held.known && !held.enabled)
        return;
    TARN_GL(glDisableVertexAttribArray(location));
    TARN_GL(glVertexAttrib4fv(location, value));
    held = {true, false, 0, 0, 0, 0, 0};
}

void GLRenderSystem::Impl::setAttribute(const VertexData& data, const VertexElement* element, GLuint location,
                                        const float* fallback)
{
    if (!element) {
        holdAttribute(location, fallback);
        return;
    }
    HardwareVertexBuffer& buffer = *data.vertexBufferBinding->getBuffer(element->getSource());
    const GLuint name = bufferObject(buffer, GL_ARRAY_BUFFER, true).getName();
    const std::size_t stride = buffer.getVertexSize();
    const bool colour = element->getType() == VET_COLOUR;
    const GLint components = colour ? 4 : static_cast<GLint>(element->getType()) + 1;
    // Index values count from vertexStart: the attribute starts there (OpenGL ES 3.0 has no base vertex).
    const std::size_t offset = data.vertexStart * stride + element->getOffset();
    pointAttribute(location, name, components, colour ? GL_UNSIGNED_BYTE : GL_FLOAT, static_cast<GLsizei>(stride),
                   offset);
}

void GLRenderSystem::Impl::upload(GLuint name, GLenum bindTarget, std::size_t& capacity, const void* bytes,
                                  std::size_t size)
{
    bindBuffer(bindTarget, name);
    if (size > capacity) {
        capacity = std::max(size, 2 * capacity);
        TARN_GL(glBufferData(bindTarget, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW));
    }
    TARN_GL(glBufferSubData(bindTarget, 0, static_cast<GLsizeiptr>(size), bytes));
}

void GLRenderSystem::Impl::drawPrimitives(const RenderOperation& op, const DrawableRange& range)
{
    const GLenum mode = primitiveMode(op.operationType);
    if (!op.useIndexes) {
        TARN_GL(glDrawArrays(mode, 0, static_cast<GLsizei>(range.vertexCount)));
        return;
    }
    if (range.indexCount == 0)
        return;
    HardwareIndexBuffer& buffer = *op.indexData->indexBuffer;
    const std::size_t size = buffer.getIndexSize();
    GLObject& object = bufferObject(buffer, GL_ELEMENT_ARRAY_BUFFER, false);
    if (!object.largestIndexKnown) {
        object.largestIndex = largestIndex(buffer, 0, buffer.getNumIndexes());
        object.largestIndexKnown = true;
    }
    // An index past the drawable vertices would read beyond them: such primitives are skipped, as the
    // software renderer skips them, by listing the others one by one. Only a buffer whose largest index is
    // past them needs its drawn range read.
    if (object.largestIndex >= range.vertexCount &&
        largestIndex(buffer, range.indexStart, range.indexCount) >= range.vertexCount) {
        drawListed(op, range);
        return;
    }
    object.drawn = true;
    bindBuffer(GL_ELEMENT_ARRAY_BUFFER, object.getName());
    TARN_GL(
        glDrawElements(mode, static_cast<GLsizei>(range.indexCount), size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(range.indexStart * size))); // NOLINT(performance-no-int-to-ptr)
}

void GLRenderSystem::Impl::drawListed(const RenderOperation& op, const DrawableRange& range)
{
    const HardwareIndexBuffer& buffer = *op.indexData->indexBuffer;
    const std::size_t count = range.indexCount;
    const std::size_t limit = range.vertexCount;
    const auto vertexAt = [&](std::size_t k) { return buffer.getIndex(range.indexStart + k); };
    listed.clear();
    const auto add = [&](std::initializer_list<std::size_t> corners) {
        for (const std::size_t k : corners)
            if (vertexAt(k) >= limit)
                return;
        for (const std::size_t k : corners)
            listed.push_back(vertexAt(k));
    };
    switch (op.operationType) {
    case RenderOperation::OT_POINT_LIST:
        for (std::size_t k = 0; k < count; ++k)
            add({k});
        break;
    case RenderOperation::OT_LINE_LIST:
        for (std::size_t k = 0; k + 1 < count; k += 2)
            add({k, k + 1});
        break;
    case RenderOperation::OT_LINE_STRIP:
        for (std::size_t k = 0; k + 1 < count; ++k)
            add({k, k + 1});
        break;
    case RenderOperation::OT_TRIANGLE_LIST:
        for (std::size_t k = 0; k + 2 < count; k += 3)
            add({k, k + 1, k + 2});
        break;
    case RenderOperation::OT_TRIANGLE_STRIP:
        // Every other triangle swaps its first two corners, which keeps the strip's winding.
        for (std::size_t k = 0; k + 2 < count; ++k) {
            if (k % 2 == 0)
                add({k, k + 1, k + 2});
            else
                add({k + 1, k, k + 2});
        }
        break;
    case RenderOperation::OT_TRIANGLE_FAN:
        for (std::size_t k = 1; k + 1 < count; ++k)
            add({0, k, k + 1});
        break;
    }
    if (listed.empty())
        return;
    upload(streamIndexes, GL_ELEMENT_ARRAY_BUFFER, streamIndexBytes, listed.data(),
           listed.size() * sizeof(std::uint32_t));
    TARN_GL(glDrawElements(listMode(op.operationType), static_cast<GLsizei>(listed.size()), GL_UNSIGNED_INT, nullptr));
}

void GLRenderSystem::Impl::drawBillboards(const VertexData& data, std::size_t count, const Pass& pass,
                                          const Matrix4& world, TextureRegistry* textures)
{
    const BillboardQuadReader billboards(data, view * world, "GLRenderSystem");
    quads.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const BillboardQuad quad = billboards.read(i);
        const auto corner = [&](int k) {
            const Vector3& at = quad.corners[k];
            return BillboardVertex{at.x,           at.y,           at.z,          quad.colour[0], quad.colour[1],
                                   quad.colour[2], quad.colour[3], quad.uv[k][0], quad.uv[k][1]};
        };
        // Top left, bottom left, top right; top right, bottom left, bottom right.
        quads.insert(quads.end(), {corner(0), corner(2), corner(1), corner(1), corner(2), corner(3)});
    }
    if (quads.empty())
        return;

    // Lit as a vertex without a normal is, like the software renderer's billboards.
    useProgram(pass, false, projection, Matrix4::IDENTITY, textures);
    upload(streamVertices, GL_ARRAY_BUFFER, streamVertexBytes, quads.data(), quads.size() * sizeof(BillboardVertex));
    const auto stride = static_cast<GLsizei>(sizeof(BillboardVertex));
    pointAttribute(ATTRIBUTE_POSITION, streamVertices, 3, GL_FLOAT, stride, 0);
    pointAttribute(ATTRIBUTE_COLOUR, streamVertices, 4, GL_FLOAT, stride, 3 * sizeof(float));
    pointAttribute(ATTRIBUTE_UV, streamVertices, 2, GL_FLOAT, stride, 7 * sizeof(float));
    const float none[4] = {0, 0, 0, 0};
    holdAttribute(ATTRIBUTE_NORMAL, none);
    TARN_GL(glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size())));
}

// ---- GLRenderSystem ----

GLRenderSystem::GLRenderSystem(Output output) : DrawingRenderSystem("GLRenderSystem")
{
    // Without a current context there is no GL_VERSION, and nothing tells desktop GL from ES.
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version)
        TARN_EXCEPT(ERR_INVALID_STATE, "GLRenderSystem needs a current OpenGL context");
    const int number = contextVersion();
    const bool desktop = isDesktopContext();
    if ((desktop && number < 33) || (!desktop && number < 30))
        TARN_EXCEPT(ERR_INVALID_STATE,
                    String("GLRenderSystem needs OpenGL 3.3 or OpenGL ES 3.0; the context is ") + version);
    impl = std::make_unique<Impl>(output);
    impl->makeObjects();
}

GLRenderSystem::~GLRenderSystem() = default;

GLRenderSystem::Output GLRenderSystem::getOutput() const
{
    return impl->output;
}

GLRenderSystem::ObjectCounts GLRenderSystem::getLiveObjectCounts() const
{
    ObjectCounts counts;
    counts.buffers = impl->buffers.count + 2; // and the two streams of its own
    counts.programs = impl->programs.size();
    counts.textures = impl->textureObjects.count + 1; // and the white one
    return counts;
}

unsigned int GLRenderSystem::_updateBuffer(HardwareBuffer& buffer)
{
    // An index buffer keeps to the element target: WebGL 2 binds a buffer to one kind of target only.
    return impl
        ->bufferObject(buffer, dynamic_cast<HardwareIndexBuffer*>(&buffer) ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER,
                       false)
        .getName();
}

std::size_t GLRenderSystem::getIndexesRead() const
{
    return impl->indexesRead;
}

GLRenderSystem::Uploads GLRenderSystem::getUploads() const
{
    return impl->uploads;
}

std::size_t GLRenderSystem::getProgramsCompiled() const
{
    return impl->programs.compiled();
}

void GLRenderSystem::beginViewport(Viewport& viewport, const Matrix4& view, const Matrix4& projection,
                                   const SceneLighting& lighting)
{
    RenderTarget& target = *viewport.getTarget();
    const int width = static_cast<int>(target.getWidth());
    const int height = static_cast<int>(target.getHeight());
    if (impl->output == Output::READ_BACK) {
        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        std::vector<unsigned char>& colour = target.getColourBuffer();
        if (colour.size() != pixels * 4)
            colour.assign(pixels * 4, 0);
        impl->sizeFramebuffer(target.getWidth(), target.getHeight());
    } else {
        TARN_GL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    }
    Impl& s = *impl;
    s.bound = ContextState();
    TARN_GL(glBindVertexArray(s.vertexArray));
    s.target = &target;
    s.minX = std::clamp(viewport.getActualLeft(), 0, width);
    s.minY = std::clamp(viewport.getActualTop(), 0, height);
    s.maxX = std::clamp(viewport.getActualLeft() + viewport.getActualWidth(), s.minX, width);
    s.maxY = std::clamp(viewport.getActualTop() + viewport.getActualHeight(), s.minY, height);
    // GL counts rows upwards from the bottom.
    TARN_GL(glViewport(viewport.getActualLeft(), height - viewport.getActualTop() - viewport.getActualHeight(),
                       viewport.getActualWidth(), viewport.getActualHeight()));
    TARN_GL(glScissor(s.minX, height - s.maxY, s.maxX - s.minX, s.maxY - s.minY));
    const ColourValue& background = viewport.getBackgroundColour();
    TARN_GL(glClearColor(background.r, background.g, background.b, background.a));
    s.setDepthMask(GL_TRUE);
    TARN_GL(glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    s.view = view;
    s.projection = projection;
    s.viewProjection = projection * view;
    s.lighting = lighting;
    s.towardsLight = -lighting.lightDirection.normalisedCopy();
}

void GLRenderSystem::beginOverlays()
{
    impl->setDepthMask(GL_TRUE);
    TARN_GL(glClear(GL_DEPTH_BUFFER_BIT));
}

void GLRenderSystem::endViewport(Viewport&)
{
    Impl& s = *impl;
#if TARN_GL_CHECKS_VIEWPORTS
    // What the viewport's calls did wrong and TARN_GL left unreported (a web build checks only here).
    check("a GL call of the viewport");
#endif
    if (s.output == Output::READ_BACK)
        s.readPixels(*s.target, s.minX, s.minY, s.maxX, s.maxY);
}

void GLRenderSystem::readBack(RenderTarget& target)
{
    const unsigned int width = target.getWidth(), height = target.getHeight();
    std::vector<unsigned char>& colour = target.getColourBuffer();
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (colour.size() != bytes)
        colour.assign(bytes, 0);
    TARN_GL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    impl->readPixels(target, 0, 0, static_cast<int>(width), static_cast<int>(height));
}

void GLRenderSystem::Impl::readPixels(RenderTarget& into, int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    const auto width = static_cast<std::size_t>(into.getWidth());
    const int height = static_cast<int>(into.getHeight());
    const auto rowBytes = static_cast<std::size_t>(right - left) * 4;
    const auto rows = static_cast<std::size_t>(bottom - top);
    readBack.resize(rowBytes * rows);
    TARN_GL(
        glReadPixels(left, height - bottom, right - left, bottom - top, GL_RGBA, GL_UNSIGNED_BYTE, readBack.data()));
    // GL's first row is the bottom one.
    std::vector<unsigned char>& colour = into.getColourBuffer();
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t y = static_cast<std::size_t>(bottom) - 1 - r;
        std::memcpy(&colour[(y * width + static_cast<std::size_t>(left)) * 4], &readBack[r * rowBytes], rowBytes);
    }
}

void GLRenderSystem::renderBillboards(const VertexData& data, std::size_t count, const Pass& pass, const Matrix4& world)
{
    impl->drawBillboards(data, count, pass, world, getTextureRegistry());
}

void GLRenderSystem::renderPrimitives(const RenderOperation& op, const DrawableRange& range, const Pass& pass,
                                      const Matrix4& world)
{
    Impl& s = *impl;
    const VertexData& data = *op.vertexData;
    const VertexDeclaration::VertexElementList& elements = data.vertexDeclaration->getElements();
    if (!s.drawnShape.matches(data)) {
        // Read as the readers would, which reject the types the attributes cannot take.
        const VertexElement* found[4] = {reader(data, VES_POSITION, 0, false).getElement(),
                                         reader(data, VES_NORMAL, 0, false).getElement(),
                                         reader(data, VES_DIFFUSE, 0, true).getElement(),
                                         reader(data, VES_TEXTURE_COORDINATES, 0, false).getElement()};
        for (std::size_t i = 0; i < 4; ++i)
            s.attributeElements[i] = found[i] ? static_cast<std::size_t>(found[i] - elements.data()) : Impl::NO_ELEMENT;
        s.drawnShape.take(data);
    }
    const auto element = [&](std::size_t i) {
        return s.attributeElements[i] == Impl::NO_ELEMENT ? nullptr : &elements[s.attributeElements[i]];
    };
    const VertexElement* positions = element(0);
    const VertexElement* normals = element(1);
    const VertexElement* colours = element(2);
    const VertexElement* uvs = element(3);
    s.useProgram(pass, normals != nullptr, s.viewProjection * world, world, getTextureRegistry());
    const float none[4] = {0, 0, 0, 0};
    const float white[4] = {1, 1, 1, 1};
    s.setAttribute(data, positions, ATTRIBUTE_POSITION, none);
    s.setAttribute(data, normals, ATTRIBUTE_NORMAL, none);
    s.setAttribute(data, colours, ATTRIBUTE_COLOUR, white);
    s.setAttribute(data, uvs, ATTRIBUTE_UV, none);
    s.drawPrimitives(op, range);
}

} // namespace Tarn
