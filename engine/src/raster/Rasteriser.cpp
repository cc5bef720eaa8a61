/*
 * Draws triangles, lines and points into the colour and depth buffers of the current surface. Each
 * primitive arrives in clip space, is cut or rejected against the view volume, projected to pixels
 * and broken into fragments, and the fragments all go through shade, which tests depth, runs the
 * texture stages and blends. From project onwards the attributes travel divided by w, and shade
 * undoes the division, so that they are interpolated in correct perspective. The surface and the
 * state are to be set before drawing; a default surface has an empty writable rectangle and takes
 * no fragments.
 */
#include "Rasteriser.h"

#include <Tarn/Texture.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Tarn {
namespace raster {

namespace {

// Triangle corners are snapped to 1/256 of a pixel, so that the edge functions are exact integers:
// 10.5 pixels is held as 2688.
constexpr int SUBPIXEL_BITS = 8;
constexpr std::int64_t SUBPIXELS = 1 << SUBPIXEL_BITS;
constexpr int FLOATS_PER_VERTEX = sizeof(Vertex) / sizeof(float);
// lerp walks a vertex as a flat run of floats, and project reads the six that follow the position
// in the same way. A new field must therefore be a float, and both must be looked at when the
// layout changes.
static_assert(sizeof(Vertex) == 10 * sizeof(float), "a vertex is ten floats");

// The six planes of the view volume, as distances that are not negative inside: w + x, w - x, ...
float planeDistance(const Vertex& v, int plane)
{
    switch (plane) {
    case 0:
        return v.w + v.z; // near first: it is the plane that matters most
    case 1:
        return v.w - v.z;
    case 2:
        return v.w + v.x;
    case 3:
        return v.w - v.x;
    case 4:
        return v.w + v.y;
    default:
        return v.w - v.y;
    }
}

bool inside(const Vertex& v)
{
    // Written so that a NaN counts as outside.
    return v.w + v.z >= 0 && v.w - v.z >= 0 && v.w + v.x >= 0 && v.w - v.x >= 0 && v.w + v.y >= 0 && v.w - v.y >= 0;
}

// Looks at the position alone, since that is what the plane distances are worked out from; an
// infinity there could turn a distance or a crossing into NaN.
bool finite(const Vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

Vertex lerp(const Vertex& a, const Vertex& b, float t)
{
    const float* pa = &a.x;
    const float* pb = &b.x;
    Vertex out;
    float* po = &out.x;
    for (int i = 0; i < FLOATS_PER_VERTEX; ++i)
        po[i] = pa[i] + (pb[i] - pa[i]) * t;
    return out;
}

// Where the edge p-q crosses a plane, p and q lying on either side at distances dp and dq. Worked out from
// the inside end, so that triangles sharing the edge get the very same point.
Vertex crossing(const Vertex& p, const Vertex& q, float dp, float dq)
{
    // The callers' distances have different signs, so the divisor is not zero. With dp = 3 and dq
    // = -1 the point lies 3/4 of the way from p to q; the neighbour that walks the edge backwards
    // has -1 and 3 and ends in the same lerp call with the same arguments.
    return dp >= 0 ? lerp(p, q, dp / (dp - dq)) : lerp(q, p, dq / (dq - dp));
}

// Largest integer n with n * d <= v, for d > 0.
std::int64_t floorDiv(std::int64_t v, std::int64_t d)
{
    // Integer division drops the fraction towards zero, which is upwards for negatives: -300 / 256
    // gives -1 with a remainder, so one is taken off to reach -2.
    const std::int64_t q = v / d;
    return (v % d != 0 && v < 0) ? q - 1 : q;
}

float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

unsigned char toByte(float v)
{
    // Adding a half before the cut-off rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
    return static_cast<unsigned char>(clamp01(v) * 255.0f + 0.5f); // NOLINT(bugprone-incorrect-roundings): 0 to 255
}

// Looked up for four channels of each fragment that reaches blending, in place of a division.
// toByte turns each entry back into its index, so a channel blended as "keep what is there" does
// not drift.
struct ByteToFloat {
    std::array<float, 256> table;
    ByteToFloat()
    {
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<float>(i) / 255.0f;
    }
};
// Filled during static initialisation, so a draw made from another file's static initialiser could
// find it still empty.
const ByteToFloat BYTE_TO_FLOAT;

bool depthPasses(CompareFunction function, float z, float stored)
{
    switch (function) {
    case CMPF_ALWAYS_FAIL:
        return false;
    case CMPF_ALWAYS_PASS:
        return true;
    case CMPF_LESS:
        return z < stored;
    case CMPF_LESS_EQUAL:
        return z <= stored;
    case CMPF_EQUAL:
        return z == stored;
    case CMPF_NOT_EQUAL:
        return z != stored;
    case CMPF_GREATER_EQUAL:
        return z >= stored;
    case CMPF_GREATER:
        return z > stored;
    }
    // Reached only by a value that is not one of the cases above; the fragment is then kept.
    return true;
}

// Borrowed pointers to four floats each, in the order r, g, b, a. They point at shade's locals and
// live no longer than one turn of its stage loop.
struct Sources {
    const float* current;
    const float* texture;
    const float* diffuse;
    const float* specular;
};

// The manual colour comes in as a parameter because the first and second argument of a stage each
// have their own.
const float* colourSource(LayerBlendSource source, const Sources& s, const float* manual)
{
    switch (source) {
    case LBS_CURRENT:
        return s.current;
    case LBS_TEXTURE:
        return s.texture;
    case LBS_DIFFUSE:
        return s.diffuse;
    case LBS_SPECULAR:
        return s.specular;
    case LBS_MANUAL:
        return manual;
    }
    return s.current;
}

float combine(LayerBlendOperationEx operation, float a, float b, float factor)
{
    switch (operation) {
    case LBX_SOURCE1:
        return a;
    case LBX_SOURCE2:
        return b;
    case LBX_MODULATE:
        return a * b;
    case LBX_ADD:
        return std::min(a + b, 1.0f);
    case LBX_SUBTRACT:
        return std::max(a - b, 0.0f);
    case LBX_BLEND_MANUAL:
        // Only this operation uses the factor, as the weight of the first source: a = 1, b = 0 and
        // a factor of 0.25 give 0.25.
        return a * factor + b * (1 - factor);
    }
    return a;
}

// Colour factors differ from channel to channel, while the alpha ones read element 3 whatever the
// channel. With source alpha and one minus source alpha, a white source of alpha 0.25 over black
// gives 0.25 in each colour channel.
float blendFactor(SceneBlendFactor factor, const float* src, const float* dst, int channel)
{
    switch (factor) {
    case SBF_ONE:
        return 1;
    case SBF_ZERO:
        return 0;
    case SBF_DEST_COLOUR:
        return dst[channel];
    case SBF_SOURCE_COLOUR:
        return src[channel];
    case SBF_ONE_MINUS_DEST_COLOUR:
        return 1 - dst[channel];
    case SBF_ONE_MINUS_SOURCE_COLOUR:
        return 1 - src[channel];
    case SBF_DEST_ALPHA:
        return dst[3];
    case SBF_SOURCE_ALPHA:
        return src[3];
    case SBF_ONE_MINUS_DEST_ALPHA:
        return 1 - dst[3];
    case SBF_ONE_MINUS_SOURCE_ALPHA:
        return 1 - src[3];
    }
    return 1;
}

} // namespace

// Needs w > 0, which each caller checks first. The divided coordinates run from -1 to 1 and are
// mapped onto the viewport; y is turned over because pixel rows run downwards, so y / w = 1 lands
// on the top edge.
Rasteriser::ScreenVertex Rasteriser::project(const Vertex& v) const
{
    ScreenVertex s;
    s.invW = 1 / v.w;
    s.fx = surface.left + (v.x * s.invW + 1) * 0.5f * surface.width;
    s.fy = surface.top + (1 - v.y * s.invW) * 0.5f * surface.height;
    // Rounds to the nearest subpixel, with halves going up on both sides of zero: 10.3 pixels is
    // 2636.8 and becomes 2637.
    s.x = static_cast<std::int64_t>(std::floor(s.fx * SUBPIXELS + 0.5f));
    s.y = static_cast<std::int64_t>(std::floor(s.fy * SUBPIXELS + 0.5f));
    // Rounding in clipping can leave the depth a hair outside 0 to 1, which the clamp takes back.
    s.z = clamp01((v.z * s.invW + 1) * 0.5f);
    const float* attributes = &v.r;
    // An attribute is not linear across the screen, but attribute / w and 1 / w are, so these can
    // be interpolated with plain screen weights.
    for (int i = 0; i < 6; ++i)
        s.attributes[i] = attributes[i] * s.invW;
    return s;
}

void Rasteriser::triangle(const Vertex& a, const Vertex& b, const Vertex& c)
{
    if (!finite(a) || !finite(b) || !finite(c))
        return;
    // Sutherland-Hodgman against each plane in turn: each adds at most one corner, so nine will do.
    std::array<Vertex, 9> polygon{a, b, c};
    std::array<Vertex, 9> clipped;
    std::size_t count = 3;
    // A triangle wholly inside skips the clipper and keeps its corners exactly as they were given.
    if (!inside(a) || !inside(b) || !inside(c)) {
        for (int plane = 0; plane < 6 && count > 0; ++plane) {
            std::size_t out = 0;
            // Each turn handles corner p and the edge to q: p is kept if inside, then the crossing
            // is added if the edge changes sides. With one corner outside a plane, 3 corners
            // become 4, still in order around the polygon.
            for (std::size_t i = 0; i < count; ++i) {
                const Vertex& p = polygon[i];
                const Vertex& q = polygon[(i + 1) % count];
                const float dp = planeDistance(p, plane);
                const float dq = planeDistance(q, plane);
                if (dp >= 0)
                    clipped[out++] = p;
                if ((dp >= 0) != (dq >= 0))
                    clipped[out++] = crossing(p, q, dp, dq);
            }
            // p and q refer into polygon while clipped is being written, so the result is copied
            // back only when the plane is done.
            polygon = clipped;
            count = out;
        }
    }
    if (count < 3)
        return;
    std::array<ScreenVertex, 9> screen;
    for (std::size_t i = 0; i < count; ++i) {
        // A vertex with x, y, z and w all zero passes the six planes, and project would divide by
        // that w. The negated test catches NaN too.
        if (!(polygon[i].w > 0))
            return;
        screen[i] = project(polygon[i]);
    }
    // The clipped polygon is convex, so a fan from corner 0 covers it: five corners give (0, 1,
    // 2), (0, 2, 3) and (0, 3, 4).
    for (std::size_t i = 1; i + 1 < count; ++i)
        fill(screen[0], screen[i], screen[i + 1]);
}

void Rasteriser::fill(const ScreenVertex& v0, const ScreenVertex& in1, const ScreenVertex& in2)
{
    // Edge function of a -> b at p: positive on the inside once the triangle is wound that way.
    const auto edge = [](const ScreenVertex& a, const ScreenVertex& b, std::int64_t px, std::int64_t py) {
        return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
    };
    // Twice the area, in squared subpixels; its sign tells the winding.
    std::int64_t area = edge(v0, in1, in2.x, in2.y);
    // Pixel rows run downwards, so a positive area is a clockwise turn on screen. Clipping keeps the order
    // of the corners, so every piece of a clipped triangle turns as the whole did.
    if (area == 0 || (state.culling == CULL_CLOCKWISE && area > 0) || (state.culling == CULL_ANTICLOCKWISE && area < 0))
        return;
    // Swapping two corners makes the area positive, so the loop below needs one inside test for
    // both windings. Corners and attributes move together, so the picture does not change.
    const bool flip = area < 0;
    const ScreenVertex& v1 = flip ? in2 : in1;
    const ScreenVertex& v2 = flip ? in1 : in2;
    area = flip ? -area : area;

    // Pixels whose centres (x + 1/2, y + 1/2) can be inside, within the writable rectangle.
    const std::int64_t half = SUBPIXELS / 2;
    // The minimum is rounded up and the maximum down to pixels whose centre lies in the box. A
    // smallest x of 300 gives (300 - 128 + 255) / 256 = 1, whose centre is at 384; a largest x of
    // 300 gives pixel 0, whose centre is at 128.
    const std::int64_t minX =
        std::max<std::int64_t>(surface.minX, floorDiv(std::min({v0.x, v1.x, v2.x}) - half + SUBPIXELS - 1, SUBPIXELS));
    const std::int64_t maxX =
        std::min<std::int64_t>(surface.maxX - 1, floorDiv(std::max({v0.x, v1.x, v2.x}) - half, SUBPIXELS));
    const std::int64_t minY =
        std::max<std::int64_t>(surface.minY, floorDiv(std::min({v0.y, v1.y, v2.y}) - half + SUBPIXELS - 1, SUBPIXELS));
    const std::int64_t maxY =
        std::min<std::int64_t>(surface.maxY - 1, floorDiv(std::max({v0.y, v1.y, v2.y}) - half, SUBPIXELS));
    if (minX > maxX || minY > maxY)
        return;

    // A point on an edge belongs to the triangle only when the edge is a top or a left one: exactly
    // one of two triangles sharing an edge then owns each pixel centre on it.
    const auto bias = [](const ScreenVertex& a, const ScreenVertex& b) {
        // With the corners clockwise on screen, a left edge runs upwards (dy < 0) and a top edge
        // runs to the right. The values are integers, so asking for at least 1 on the other edges
        // is the same as asking for more than 0.
        const std::int64_t dx = b.x - a.x;
        const std::int64_t dy = b.y - a.y;
        return (dy < 0 || (dy == 0 && dx > 0)) ? 0 : 1;
    };
    const ScreenVertex* corners[3] = {&v0, &v1, &v2};
    std::int64_t rowEdge[3], stepX[3], stepY[3], edgeBias[3];
    const std::int64_t px = minX * SUBPIXELS + half;
    const std::int64_t py = minY * SUBPIXELS + half;
    for (int i = 0; i < 3; ++i) {
        // Edge i faces corner i: it runs through the other two.
        const ScreenVertex& a = *corners[(i + 1) % 3];
        const ScreenVertex& b = *corners[(i + 2) % 3];
        rowEdge[i] = edge(a, b, px, py);
        // An edge function is linear, so a step of one pixel changes it by a fixed amount. Adding
        // integers builds up no error along a row or down the rows.
        stepX[i] = -(b.y - a.y) * SUBPIXELS;
        stepY[i] = (b.x - a.x) * SUBPIXELS;
        edgeBias[i] = bias(a, b);
    }
    const float invArea = 1.0f / static_cast<float>(area);
    for (std::int64_t y = minY; y <= maxY; ++y) {
        std::int64_t e[3] = {rowEdge[0], rowEdge[1], rowEdge[2]};
        for (std::int64_t x = minX; x <= maxX; ++x) {
            // The three values add up to the area, so dividing by it gives weights that add up to
            // 1, and e[i] is the weight of corner i because edge i faces it.
            if (e[0] >= edgeBias[0] && e[1] >= edgeBias[1] && e[2] >= edgeBias[2]) {
                const float w0 = static_cast<float>(e[0]) * invArea;
                const float w1 = static_cast<float>(e[1]) * invArea;
                const float w2 = static_cast<float>(e[2]) * invArea;
                float attributes[6];
                for (int k = 0; k < 6; ++k)
                    attributes[k] = w0 * v0.attributes[k] + w1 * v1.attributes[k] + w2 * v2.attributes[k];
                shade(static_cast<int>(x), static_cast<int>(y), w0 * v0.z + w1 * v1.z + w2 * v2.z,
                      w0 * v0.invW + w1 * v1.invW + w2 * v2.invW, attributes);
            }
            for (int i = 0; i < 3; ++i)
                e[i] += stepX[i];
        }
        for (int i = 0; i < 3; ++i)
            rowEdge[i] += stepY[i];
    }
}

void Rasteriser::line(const Vertex& a, const Vertex& b)
{
    if (!finite(a) || !finite(b))
        return;
    float t0 = 0, t1 = 1;
    // Narrows the range t0 to t1 of the line that is inside. With da = -1 and db = 3 the line
    // enters at t = -1 / -4 = 0.25; an end that is outside moves t0 if it is a and t1 if it is b.
    for (int plane = 0; plane < 6; ++plane) {
        const float da = planeDistance(a, plane);
        const float db = planeDistance(b, plane);
        if (da < 0 && db < 0)
            return;
        if (da < 0)
            t0 = std::max(t0, da / (da - db));
        else if (db < 0)
            t1 = std::min(t1, da / (da - db));
    }
    // The line left through one plane before it entered through another, or only touches the
    // volume.
    if (t0 >= t1)
        return;
    const Vertex ca = t0 > 0 ? lerp(a, b, t0) : a;
    const Vertex cb = t1 < 1 ? lerp(a, b, t1) : b;
    if (!(ca.w > 0) || !(cb.w > 0))
        return;
    span(project(ca), project(cb));
}

// Steps one pixel at a time along the axis on which the line is longer, x in a tie, and works out
// the other coordinate, so the pixels have no gaps.
void Rasteriser::span(const ScreenVertex& a, const ScreenVertex& b)
{
    const float dx = b.fx - a.fx;
    const float dy = b.fy - a.fy;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const float start = xMajor ? a.fx : a.fy;
    const float delta = xMajor ? dx : dy;
    // The longer extent is zero, so both are, and there is no direction to step in.
    if (delta == 0)
        return;
    // Pixel centres c = i + 1/2 from the start, inclusive, towards the end, exclusive.
    const float end = start + delta;
    // From 1.5 to 3.5 this gives pixels 1 and 2; a line going on from 3.5 starts with pixel 3, so
    // the joint of a strip is lit once. Going backwards, the inclusive and exclusive ends change
    // places.
    const float first = delta > 0 ? std::ceil(start - 0.5f) : std::floor(end - 0.5f) + 1;
    const float last = delta > 0 ? std::ceil(end - 0.5f) - 1 : std::floor(start - 0.5f);
    const int lo = xMajor ? surface.minX : surface.minY;
    const int hi = (xMajor ? surface.maxX : surface.maxY) - 1;
    const int from = static_cast<int>(std::max(first, static_cast<float>(lo)));
    const int to = static_cast<int>(std::min(last, static_cast<float>(hi)));
    for (int i = from; i <= to; ++i) {
        const float t = (i + 0.5f - start) / delta;
        const float other = xMajor ? a.fy + t * dy : a.fx + t * dx;
        const int o = static_cast<int>(std::floor(other));
        const int x = xMajor ? i : o;
        const int y = xMajor ? o : i;
        // Only the stepping axis was limited above. A line along the bottom of the view volume has
        // y at top + height, one row past the viewport.
        if (x < surface.minX || x >= surface.maxX || y < surface.minY || y >= surface.maxY)
            continue;
        float attributes[6];
        for (int k = 0; k < 6; ++k)
            attributes[k] = a.attributes[k] + (b.attributes[k] - a.attributes[k]) * t;
        shade(x, y, a.z + (b.z - a.z) * t, a.invW + (b.invW - a.invW) * t, attributes);
    }
}

void Rasteriser::point(const Vertex& p)
{
    if (!finite(p) || !inside(p) || !(p.w > 0))
        return;
    const ScreenVertex s = project(p);
    // The range is tested on floats before the conversion to int. A point exactly on the right
    // edge of the viewport falls in the column after it.
    const float fx = std::floor(s.fx);
    const float fy = std::floor(s.fy);
    if (fx < surface.minX || fx >= surface.maxX || fy < surface.minY || fy >= surface.maxY)
        return;
    shade(static_cast<int>(fx), static_cast<int>(fy), s.z, s.invW, s.attributes);
}

// x and y must lie in the writable rectangle, as the callers have made sure, because they index
// the buffers directly.
void Rasteriser::shade(int x, int y, float z, float invW, const float* attributes)
{
    // One index serves both buffers: with a stride of 640, x = 5 and y = 2 give 1285, the depth at
    // 1285 and the colour bytes from 5140.
    const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(surface.stride) + x;
    float& stored = surface.depth[index];
    if (state.depthCheck && !depthPasses(state.depthFunction, z, stored))
        return;

    // The interpolated 1 / w is inverted at this pixel, and multiplying by it gives the true
    // attributes.
    const float w = 1 / invW;
    float diffuse[4];
    for (int i = 0; i < 4; ++i)
        diffuse[i] = clamp01(attributes[i] * w);
    // With no stages, the diffuse colour goes straight to blending.
    float current[4] = {diffuse[0], diffuse[1], diffuse[2], diffuse[3]};
    if (state.stageCount > 0) {
        const float u = attributes[4] * w;
        const float v = attributes[5] * w;
        const float specular[4] = {state.specular.r, state.specular.g, state.specular.b, state.specular.a};
        for (std::size_t s = 0; s < state.stageCount; ++s) {
            const TextureStage& stage = state.stages[s];
            // White leaves the other source as it is under modulate, so a stage without an image
            // needs no special case.
            float texel[4] = {1, 1, 1, 1};
            if (stage.image)
                sampleTexture(*stage.image, stage.cellSize, u, v, texel);
            const Sources sources{current, texel, diffuse, specular};
            const LayerBlendModeEx& cm = *stage.colour;
            const LayerBlendModeEx& am = *stage.alpha;
            const float colourArg1[4] = {cm.colourArg1.r, cm.colourArg1.g, cm.colourArg1.b, cm.colourArg1.a};
            const float colourArg2[4] = {cm.colourArg2.r, cm.colourArg2.g, cm.colourArg2.b, cm.colourArg2.a};
            // For alpha only element 3 of a source is read, so the manual value goes there and the
            // rest is filler.
            const float alphaArg1[4] = {0, 0, 0, am.alphaArg1};
            const float alphaArg2[4] = {0, 0, 0, am.alphaArg2};
            const float* c1 = colourSource(cm.source1, sources, colourArg1);
            const float* c2 = colourSource(cm.source2, sources, colourArg2);
            const float* a1 = colourSource(am.source1, sources, alphaArg1);
            const float* a2 = colourSource(am.source2, sources, alphaArg2);
            float next[4]; // the sources may be `current` itself
            for (int i = 0; i < 3; ++i)
                next[i] = clamp01(combine(cm.operation, c1[i], c2[i], cm.factor));
            next[3] = clamp01(combine(am.operation, a1[3], a2[3], am.factor));
            std::copy(next, next + 4, current);
        }
    }

    unsigned char* pixel = surface.colour + index * 4;
    // The old pixel is copied out first, as the blend factors may read channels that the loop
    // below has already overwritten.
    const float dst[4] = {BYTE_TO_FLOAT.table[pixel[0]], BYTE_TO_FLOAT.table[pixel[1]], BYTE_TO_FLOAT.table[pixel[2]],
                          BYTE_TO_FLOAT.table[pixel[3]]};
    for (int i = 0; i < 3; ++i)
        pixel[i] = toByte(current[i] * blendFactor(state.source, current, dst, i) +
                          dst[i] * blendFactor(state.dest, current, dst, i));
    // Coverage composites over what is there, whatever the colour factors.
    pixel[3] = toByte(current[3] + dst[3] * (1 - current[3]));
    // Does not depend on the depth check: with the check off and writing on, the fragment still
    // replaces the stored depth.
    if (state.depthWrite)
        stored = z;
}

} // namespace raster
} // namespace Tarn
