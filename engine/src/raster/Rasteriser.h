// The fixed-function back end of SoftwareRenderSystem: clipping, scan conversion and fragment shading.
#pragma once

#include <Tarn/Image.h>
#include <Tarn/Material.h>

#include <cstddef>
#include <cstdint>

namespace Tarn {
namespace raster {

// A vertex in clip space with the attributes interpolated across a primitive.
struct Vertex {
    float x, y, z, w;
    float r, g, b, a;
    float u, v;
};

// One texture unit as the fragment stage applies it.
struct TextureStage {
    const Image* image;    // null samples opaque white
    unsigned int cellSize; // as sampleTexture takes it
    const LayerBlendModeEx* colour;
    const LayerBlendModeEx* alpha;
};

// What every fragment of one draw is put through, and which triangles give none.
struct FragmentState {
    CullingMode culling = CULL_NONE;
    bool depthCheck = true;
    bool depthWrite = true;
    CompareFunction depthFunction = CMPF_LESS_EQUAL;
    SceneBlendFactor source = SBF_ONE;
    SceneBlendFactor dest = SBF_ZERO;
    ColourValue specular = ColourValue::Black;
    const TextureStage* stages = nullptr;
    std::size_t stageCount = 0;
};

// Where fragments land: the buffers of a render target, the viewport that normalised device coordinates
// map to, and the pixels that may be written (the viewport within the target).
struct Surface {
    unsigned char* colour = nullptr; // RGBA8, `stride` pixels a row
    float* depth = nullptr;
    int stride = 0;
    float left = 0, top = 0, width = 0, height = 0;
    int minX = 0, minY = 0, maxX = 0, maxY = 0; // writable pixels: min inclusive, max exclusive
};

class Rasteriser {
public:
    void setSurface(const Surface& s) { surface = s; }
    const Surface& getSurface() const { return surface; }
    void setState(const FragmentState& s) { state = s; }

    // Each primitive is clipped to the view volume; one with a vertex that is not finite draws nothing.
    // Triangles cover the pixels whose centres lie inside, or on a top or left edge, unless the state's
    // culling mode leaves out the way they turn on screen.
    void triangle(const Vertex& a, const Vertex& b, const Vertex& c);
    // Lines light one pixel per column (or row, when steeper than diagonal) whose centre the line
    // passes, from the first end, inclusive, to the second, exclusive.
    void line(const Vertex& a, const Vertex& b);
    // Points light the pixel they fall in.
    void point(const Vertex& p);

private:
    struct ScreenVertex {
        std::int64_t x, y; // pixels in 24.8 fixed point
        float fx, fy;      // pixels
        float z;           // 0 (near) to 1 (far)
        float invW;
        float attributes[6]; // r, g, b, a, u, v divided by w
    };

    ScreenVertex project(const Vertex& v) const;
    void fill(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2);
    void span(const ScreenVertex& a, const ScreenVertex& b);
    // Shades one fragment whose attributes are still divided by w.
    void shade(int x, int y, float z, float invW, const float* attributes);

    Surface surface;
    FragmentState state;
};

} // namespace raster
} // namespace Tarn
