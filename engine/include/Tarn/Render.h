// Rendering: what can be drawn (Renderable), the per-frame queue, render targets with viewports, and the
// render system interface that receives the draws.
#pragma once

#include <Tarn/Buffer.h>
#include <Tarn/Material.h>
#include <Tarn/Math.h>

#include <array>
#include <memory>
#include <vector>

namespace Tarn {

class TARN_ENGINE_EXPORT Renderable {
public:
    virtual ~Renderable();

    // The material drawn; an empty handle draws nothing.
    virtual const MaterialPtr& getMaterial() const = 0;
    virtual void getRenderOperation(RenderOperation& op) = 0;
    // The world transform; one matrix.
    virtual void getWorldTransforms(Matrix4* xform) const = 0;
    // Used to sort transparent renderables back to front (larger first).
    virtual Real getSquaredViewDepth(const Camera* camera) const = 0;
    virtual const Quaternion& getWorldOrientation() const = 0;
    virtual const Vector3& getWorldPosition() const = 0;
};

// The lights a viewport is drawn with: an ambient colour and at most one directional light.
struct TARN_ENGINE_EXPORT SceneLighting {
    ColourValue ambient = ColourValue::Black;
    bool hasDirectionalLight = false;
    Vector3 lightDirection = Vector3::NEGATIVE_UNIT_Z; // the way the light travels, world space
    ColourValue lightColour = ColourValue::White;
};

// What of a render operation can be drawn without reading past a buffer. The vertex count is clamped so
// that every element of the declaration, read at its buffer's vertex size as stride, lies inside the buffer
// bound to its source for the vertices from vertexStart on (none when a source is unbound); the index
// count is clamped to the index buffer from indexStart on (none when the operation uses no indexes or has
// no index buffer). Index values count from vertexStart; one at or past vertexCount must be skipped.
struct TARN_ENGINE_EXPORT DrawableRange {
    std::size_t vertexStart = 0;
    std::size_t vertexCount = 0;
    std::size_t indexStart = 0;
    std::size_t indexCount = 0;
};
TARN_ENGINE_EXPORT DrawableRange getDrawableRange(const RenderOperation& op);

// What a draw reads of a vertex data besides its bytes: the elements of its declaration, the buffer bound
// to each element's source with its sizes, and its vertex range. A render system that finds a draw's data as
// it was at the draw before keeps what it derived from it, instead of deriving it again for every draw.
class TARN_ENGINE_EXPORT VertexDataShape {
public:
    // Whether the data is the one last taken, and as it was then. Data of more elements than a shape holds
    // never is.
    bool matches(const VertexData& data) const;
    void take(const VertexData& data);

private:
    static constexpr std::size_t MAX_ELEMENTS = 8;
    struct Element {
        unsigned short source = 0, index = 0;
        std::size_t offset = 0;
        VertexElementType type = VET_FLOAT1;
        VertexElementSemantic semantic = VES_POSITION;
        const HardwareVertexBuffer* buffer = nullptr; // null when none is bound to the source
        std::size_t bufferBytes = 0, vertexSize = 0;
    };
    static Element shapeOf(const VertexElement& element, const VertexBufferBinding& binding);

    const VertexData* data = nullptr;
    const VertexDeclaration* declaration = nullptr;
    const VertexBufferBinding* binding = nullptr;
    std::size_t vertexStart = 0, vertexCount = 0;
    std::size_t elementCount = 0;
    std::array<Element, MAX_ELEMENTS> elements{};
};

// Receives a frame's draws. Implementations: SoftwareRenderSystem (rasterises them) and, in its own
// library, GLRenderSystem, both through DrawingRenderSystem; test doubles that record every draw derive from
// this class directly.
class TARN_ENGINE_EXPORT RenderSystem {
public:
    virtual ~RenderSystem();

    virtual void _beginFrame() {}
    // Starts a viewport: clears it, and takes the camera's view and projection and the scene's lights.
    virtual void _beginViewport(Viewport& viewport, const Matrix4& view, const Matrix4& projection,
                                const SceneLighting& lighting) = 0;
    // The draws that follow are overlays: drawn over everything the scene drew.
    virtual void _beginOverlays() {}
    // One render operation with one pass and a world matrix. Never reads past the end of a bound buffer.
    virtual void _render(const Renderable& source, const RenderOperation& op, const Pass& pass,
                         const Matrix4& world) = 0;
    virtual void _endViewport(Viewport&) {}
    virtual void _endFrame() {}

    // The registry that texture units' names are found in: the root hands its own over when it is given
    // the render system, and outlives it.
    void _setTextures(TextureRegistry& registry) { textures = &registry; }

protected:
    // Null until a root has handed its registry over.
    TextureRegistry* getTextureRegistry() const { return textures; }

private:
    TextureRegistry* textures = nullptr;
};

// The front end of a render system that draws: it checks each call once, for every backend, and hands the
// backend only what can be drawn. A draw outside a viewport throws ERR_INVALID_STATE naming the backend's
// _render; one without vertex data, without a position element or without a drawable vertex draws nothing;
// a billboard set's point list goes to renderBillboards, anything else to renderPrimitives with its
// drawable range.
class TARN_ENGINE_EXPORT DrawingRenderSystem : public RenderSystem {
public:
    void _beginViewport(Viewport& viewport, const Matrix4& view, const Matrix4& projection,
                        const SceneLighting& lighting) final;
    // Outside a viewport it does nothing.
    void _beginOverlays() final;
    void _render(const Renderable& source, const RenderOperation& op, const Pass& pass, const Matrix4& world) final;
    // Outside a viewport it does nothing.
    void _endViewport(Viewport& viewport) final;

protected:
    // The name error messages give the backend.
    explicit DrawingRenderSystem(const char* name) : name(name) {}

    virtual void beginViewport(Viewport& viewport, const Matrix4& view, const Matrix4& projection,
                               const SceneLighting& lighting) = 0;
    // Clears the viewport's depth: overlays are drawn over the scene.
    virtual void beginOverlays() = 0;
    // Every vertex of the range holds a position; the range may have no index to draw.
    virtual void renderPrimitives(const RenderOperation& op, const DrawableRange& range, const Pass& pass,
                                  const Matrix4& world) = 0;
    // The first count points of a billboard set's vertex data, count at least one.
    virtual void renderBillboards(const VertexData& data, std::size_t count, const Pass& pass,
                                  const Matrix4& world) = 0;
    virtual void endViewport(Viewport& viewport) = 0;

private:
    const char* name;
    bool inViewport = false;
    // The vertex data of the draw before and what was found of it: its drawable vertices and whether it
    // holds a position.
    VertexDataShape lastShape;
    DrawableRange lastRange;
    bool lastHasPosition = false;
};

// The renderables of one viewport: the scene's solid ones in queue order, then its transparent ones back to
// front, then the overlays' in the same way. What a renderable draws (its best technique, its render
// operation and its world transform) is taken when it is queued, so that drawing reads the entries alone.
// Keeps its storage between frames.
class TARN_ENGINE_EXPORT RenderQueue {
public:
    struct Entry {
        Renderable* renderable;
        Matrix4 world;
        Real depth;        // squared view depth, for transparent entries
        std::size_t order; // position in the queue, which keeps equal depths in queue order
        const Technique* technique;
        RenderOperation operation;
    };

    // Empties the queue and leaves overlay mode.
    void clear();
    // Queues a renderable with its world transform, pre-multiplied by the current prefix. Renderables
    // without a material or technique draw nothing and are not queued.
    void addRenderable(Renderable* renderable);
    // What is queued from now on is overlay content under this prefix: the camera's world transform.
    void beginOverlays(const Matrix4& prefix);
    // Sorts the transparent entries back to front for this camera and draws everything, every pass of each
    // entry's best technique.
    void render(RenderSystem& system, const Camera& camera);

    std::size_t size() const;

private:
    struct Group {
        std::vector<Entry> solid;
        std::vector<Entry> transparent;
    };
    static void renderGroup(Group& group, RenderSystem& system, const Camera& camera);

    Group scene;
    Group overlays;
    Matrix4 prefix;
    bool inOverlays = false;
};

class TARN_ENGINE_EXPORT Viewport {
public:
    // Relative placement in the target: 0 to 1 each. The camera, if any, is told the viewport.
    Viewport(Camera* camera, RenderTarget* target, Real left, Real top, Real width, Real height, int zOrder);
    // Lets go of the camera as setCamera(nullptr) does.
    ~Viewport();
    Viewport(const Viewport&) = delete;
    Viewport& operator=(const Viewport&) = delete;

    Camera* getCamera() const { return camera; }
    // The new camera is told this viewport. The old one, when it points here, is pointed at another viewport
    // that still shows it (of this target or of the root's targets), or at none.
    void setCamera(Camera* camera);
    RenderTarget* getTarget() const { return target; }
    int getZOrder() const { return zOrder; }

    // Pixels, from the target's current size, rounded to the nearest.
    int getActualLeft() const;
    int getActualTop() const;
    int getActualWidth() const;
    int getActualHeight() const;

    void setBackgroundColour(const ColourValue& c) { background = c; }
    const ColourValue& getBackgroundColour() const { return background; }
    void setOverlaysEnabled(bool enabled) { overlaysEnabled = enabled; }
    bool getOverlaysEnabled() const { return overlaysEnabled; }

    // Renders the camera's scene into this viewport; nothing without a camera. The camera is told this
    // viewport first, as the one it renders into. Throws ERR_INVALID_STATE naming the camera when it
    // belongs to no scene manager.
    void update();

private:
    Camera* camera;
    RenderTarget* target;
    Real left, top, width, height;
    int zOrder;
    ColourValue background = ColourValue::Black;
    bool overlaysEnabled = true;
};

class TARN_ENGINE_EXPORT RenderTarget {
public:
    RenderTarget(const String& name, unsigned int width, unsigned int height);
    virtual ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    const String& getName() const { return name; }
    unsigned int getWidth() const { return width; }
    unsigned int getHeight() const { return height; }
    // A new size; viewports keep their relative placement.
    void resize(unsigned int width, unsigned int height);

    // The camera is told the viewport. Throws ERR_DUPLICATE_ITEM when the z-order is taken.
    Viewport* addViewport(Camera* camera, int zOrder = 0, Real left = 0, Real top = 0, Real width = 1, Real height = 1);
    unsigned short getNumViewports() const { return static_cast<unsigned short>(viewports.size()); }
    // Throws ERR_INVALIDPARAMS naming the target when index is not below getNumViewports().
    Viewport* getViewport(unsigned short index) const;
    void removeAllViewports();
    // A viewport that shows the camera, or null.
    Viewport* _findViewport(const Camera* camera) const;

    // Renders every viewport, in z-order. getViewport counts in z-order too.
    void update();

    // What the render system drew last into this target: RGBA, 8 bits a channel, rows top to bottom.
    // Empty until a render system that draws pixels has drawn.
    std::vector<unsigned char>& getColourBuffer() { return colour; }
    const std::vector<unsigned char>& getColourBuffer() const { return colour; }
    std::vector<float>& getDepthBuffer() { return depth; }

    // Writes the colour buffer as a PNG file. Throws ERR_CANNOT_WRITE_TO_FILE naming the path.
    void writeContentsToFile(const String& path) const;

private:
    String name;
    unsigned int width;
    unsigned int height;
    std::vector<std::unique_ptr<Viewport>> viewports;
    std::vector<unsigned char> colour;
    std::vector<float> depth;
};

} // namespace Tarn
