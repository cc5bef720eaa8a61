// A render system that draws through OpenGL 3.3 core (or OpenGL ES 3.0 / WebGL 2) into the context that
// is current, with the same meaning as SoftwareRenderSystem pass by pass.
#pragma once

#include <Tarn/GLExport.h>
#include <Tarn/Render.h>

#include <cstddef>
#include <memory>

namespace Tarn {

// Everything SoftwareRenderSystem draws, drawn by the GPU: primitives of every type, indexed by 16- or
// 32-bit indexes or not, within the drawable range (a primitive with an index past the drawable vertices is
// skipped); culling of the triangles that turn the culled way on screen; per-vertex lighting with the ambient colour
// and one directional light, unlit passes, vertex colours; depth check, write and compare function; scene blending by
// the two factors with the alpha channel composited "over"; texture units' colour and alpha operations with nearest,
// repeating sampling of textures found by name in the root's registry (none, or an unknown name, samples opaque white);
// billboard sets as camera-facing quads; overlays after the scene over a cleared depth.
//
// Every hardware buffer drawn gets a GL buffer object of its own, which takes only the bytes that writes
// and locks changed since it was last drawn, and whose storage a discarding write or lock orphans when a
// draw may still read it; it goes when the buffer goes. Shaders are generated from the state of a pass and kept, so a
// steady frame compiles none and allocates nothing. A GL error after any call throws ERR_INTERNAL_ERROR naming the
// call; built for the web, where each error query waits for the browser's GPU process, at the end of the
// viewport, naming the viewport's calls.
//
// The context must be current whenever the render system, a hardware buffer it drew or a texture of the
// root's registry is made, drawn or destroyed. The GL render system is destroyed before the buffers in a Root's
// teardown: it deletes every GL object it made then, so none is left.
class TARN_GL_EXPORT GLRenderSystem : public DrawingRenderSystem {
public:
    // Where a target's pictures go.
    enum class Output {
        // Into a framebuffer object of the target's size, read back after each viewport into the target's
        // colour buffer (rows top to bottom), so that writeContentsToFile and picture tests work unchanged.
        READ_BACK,
        // Into the current context's default framebuffer (a window's), which the host presents. The target's
        // size is the framebuffer's: the host resizes the target when the window's framebuffer changes.
        DEFAULT_FRAMEBUFFER,
    };

    // Objects this render system made that are alive now.
    struct ObjectCounts {
        std::size_t buffers = 0;
        std::size_t programs = 0;
        std::size_t textures = 0;
    };

    // Throws ERR_INVALID_STATE when no context is current, or when it is neither OpenGL 3.3 or newer nor
    // OpenGL ES 3.0 or newer.
    explicit GLRenderSystem(Output output = Output::READ_BACK);
    ~GLRenderSystem() override;
    GLRenderSystem(const GLRenderSystem&) = delete;
    GLRenderSystem& operator=(const GLRenderSystem&) = delete;

    // Copies the current context's default framebuffer (a window's) into the target's colour buffer, rows
    // top to bottom, sized to the target: what a host that draws with DEFAULT_FRAMEBUFFER reads a picture of
    // the frame just drawn with, before it presents it.
    void readBack(RenderTarget& target);

    // Brings the buffer's GL buffer object up to date, as drawing does for every buffer it draws: made when
    // missing, else given the bytes changed since. Returns the object's name. A host may call it ahead of a
    // frame.
    unsigned int _updateBuffer(HardwareBuffer& buffer);

    static constexpr unsigned short MAX_TEXTURE_UNITS = 8;

    Output getOutput() const;

    // What went to the GL buffer objects of hardware buffers since the render system was made: the bytes
    // uploaded, and the storages that discarding writes and locks orphaned (those that a draw had read).
    struct Uploads {
        std::size_t bytes = 0;
        std::size_t orphaned = 0;
    };

    ObjectCounts getLiveObjectCounts() const;
    Uploads getUploads() const;
    // Shader programs compiled since the render system was made: one per distinct pass state drawn.
    std::size_t getProgramsCompiled() const;
    // Indexes read on the CPU since the render system was made, to find the primitives a draw must skip:
    // all of an index buffer's when it is first drawn and after its bytes change, and the drawn range's
    // where the buffer holds an index past the drawable vertices. An unchanged buffer costs no reading.
    std::size_t getIndexesRead() const;

protected:
    // Takes the target's size, clears the viewport's rectangle to its background colour and depth 1.
    void beginViewport(Viewport& viewport, const Matrix4& view, const Matrix4& projection,
                       const SceneLighting& lighting) override;
    void beginOverlays() override;
    // Throw ERR_INVALIDPARAMS naming the element when a position, normal, colour or texture coordinate has a
    // type it cannot read, or when a pass has more texture units than MAX_TEXTURE_UNITS.
    void renderPrimitives(const RenderOperation& op, const DrawableRange& range, const Pass& pass,
                          const Matrix4& world) override;
    void renderBillboards(const VertexData& data, std::size_t count, const Pass& pass, const Matrix4& world) override;
    // With READ_BACK, copies the viewport's pixels into the target's colour buffer.
    void endViewport(Viewport& viewport) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Tarn
