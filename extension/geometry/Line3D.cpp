#include <TarnExtension/Line3D.h>

#include <Tarn/Camera.h>
#include <Tarn/Exception.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tarn {

static_assert(sizeof(Vector3) == 3 * sizeof(float) && std::is_standard_layout<Vector3>::value,
              "points are copied into the buffer as packed floats");

namespace {

// Replaces only on a strict difference: an equal value keeps the old, a NaN never replaces anything.
inline void keepLower(float& running, float v)
{
    if (v < running)
        running = v;
}

inline void keepHigher(float& running, float v)
{
    if (v > running)
        running = v;
}

#if defined(__SSE2__)
// The twelve running extremes of a block, in registers.
struct BlockExtremes {
    __m128 lo0, lo1, lo2, hi0, hi1, hi2;
};

inline void copyBlock(const float* in, float* out, BlockExtremes& e)
{
    const __m128 v0 = _mm_loadu_ps(in);
    const __m128 v1 = _mm_loadu_ps(in + 4);
    const __m128 v2 = _mm_loadu_ps(in + 8);
    _mm_storeu_ps(out, v0);
    _mm_storeu_ps(out + 4, v1);
    _mm_storeu_ps(out + 8, v2);
    // minps/maxps return their second operand unless the first is strictly beyond it.
    e.lo0 = _mm_min_ps(v0, e.lo0);
    e.lo1 = _mm_min_ps(v1, e.lo1);
    e.lo2 = _mm_min_ps(v2, e.lo2);
    e.hi0 = _mm_max_ps(v0, e.hi0);
    e.hi1 = _mm_max_ps(v1, e.hi1);
    e.hi2 = _mm_max_ps(v2, e.hi2);
}
#endif

// Copies count (>= 1) points into dest as packed floats and finds their box in the same pass.
// The bulk goes in blocks of four points, twelve floats x0 y0 z0 x1 ... z3, and float k of every block
// is folded into running extreme k. The SSE2 loop holds those twelve extremes in six registers, the
// portable loop in arrays; both start from point 0, fold the twelve the same way and treat the last
// points alike, so they give bit-identical boxes (the sign of a zero and NaNs included).
void copyWithBounds(float* dest, const Vector3* source, std::size_t count, Vector3& minimum, Vector3& maximum)
{
    float lo[12];
    float hi[12];
    for (int k = 0; k < 12; ++k)
        lo[k] = hi[k] = source[0][k % 3];

    const std::size_t blocks = count / 4;
    const float* in = &source[0].x;
#if defined(__SSE2__)
    BlockExtremes e;
    e.hi0 = e.lo0 = _mm_loadu_ps(lo);
    e.hi1 = e.lo1 = _mm_loadu_ps(lo + 4);
    e.hi2 = e.lo2 = _mm_loadu_ps(lo + 8);
    std::size_t b = 0;
    // Four blocks a turn spread the loop's own cost over sixteen points.
    for (; b + 4 <= blocks; b += 4, in += 48, dest += 48) {
        copyBlock(in, dest, e);
        copyBlock(in + 12, dest + 12, e);
        copyBlock(in + 24, dest + 24, e);
        copyBlock(in + 36, dest + 36, e);
    }
    for (; b < blocks; ++b, in += 12, dest += 12)
        copyBlock(in, dest, e);
    _mm_storeu_ps(lo, e.lo0);
    _mm_storeu_ps(lo + 4, e.lo1);
    _mm_storeu_ps(lo + 8, e.lo2);
    _mm_storeu_ps(hi, e.hi0);
    _mm_storeu_ps(hi + 4, e.hi1);
    _mm_storeu_ps(hi + 8, e.hi2);
#else
    for (std::size_t b = 0; b < blocks; ++b, in += 12, dest += 12) {
        for (int k = 0; k < 12; ++k) {
            const float v = in[k];
            dest[k] = v;
            keepLower(lo[k], v);
            keepHigher(hi[k], v);
        }
    }
#endif
    for (int c = 0; c < 3; ++c) {
        minimum[c] = lo[c];
        maximum[c] = hi[c];
        for (int k = c + 3; k < 12; k += 3) {
            keepLower(minimum[c], lo[k]);
            keepHigher(maximum[c], hi[k]);
        }
    }
    for (std::size_t i = blocks * 4; i < count; ++i, in += 3, dest += 3) {
        std::memcpy(dest, in, 3 * sizeof(float));
        for (int c = 0; c < 3; ++c) {
            keepLower(minimum[c], in[c]);
            keepHigher(maximum[c], in[c]);
        }
    }
}

} // namespace

Line3D::Line3D() : drawn(false)
{
    // Handed over only once the material is set: a constructor that throws runs no destructor.
    auto vertices = std::make_unique<VertexData>();
    setMaterial("BaseWhiteNoLighting");
    renderOperation.vertexData = vertices.release();
}

Line3D::Line3D(const Line3D& other) : SimpleRenderable(other), points(other.points), drawn(other.drawn)
{
    // The base copied the source's pointer; a line owns its vertex data alone.
    renderOperation.vertexData = other.renderOperation.vertexData->clone(true).release();
}

Line3D& Line3D::operator=(const Line3D& other)
{
    if (this == &other)
        return *this;
    // Everything that can fail comes first, so that a failure leaves this line as it was.
    std::unique_ptr<VertexData> copy = other.renderOperation.vertexData->clone(true);
    std::vector<Vector3> copiedPoints = other.points;
    VertexData* own = renderOperation.vertexData;
    try {
        SimpleRenderable::operator=(other);
    } catch (...) {
        // The base may have taken the source's pointer before it failed.
        renderOperation.vertexData = own;
        throw;
    }
    renderOperation.vertexData = copy.release();
    delete own;
    points = std::move(copiedPoints);
    drawn = other.drawn;
    return *this;
}

Line3D::~Line3D()
{
    delete renderOperation.vertexData;
}

void Line3D::addPoint(const Vector3& p)
{
    points.push_back(p);
}

const Vector3& Line3D::getPoint(unsigned short index) const
{
    checkIndex(index);
    return points[index];
}

unsigned short Line3D::getNumPoints() const
{
    return static_cast<unsigned short>(points.size());
}

void Line3D::updatePoint(unsigned short index, const Vector3& value)
{
    checkIndex(index);
    points[index] = value;
}

void Line3D::checkIndex(unsigned short index) const
{
    // Against the stored count, which may pass the 16 bits that getNumPoints reports.
    if (index >= points.size()) {
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Line3D has no point " + std::to_string(index) + ": it holds " +
                                           std::to_string(points.size()) + " points");
    }
}

void Line3D::drawLine(Vector3& start, Vector3& end)
{
    points.clear();
    points.push_back(start);
    points.push_back(end);
    drawLines();
}

void Line3D::drawLines()
{
    if (drawn)
        return;
    if (points.empty()) {
        drawn = true;
        return;
    }
    // A line without its material is never drawn, which would go unnoticed.
    if (!material)
        setMaterial(materialName);
    if (!material)
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "Line3D '" + getName() + "' finds no material '" + materialName + "'");
    // The buffer is made before anything changes, so that an engine failure leaves the line unbuilt.
    HardwareVertexBufferSharedPtr buffer = HardwareBufferManager::getSingleton().createVertexBuffer(
        VertexElement::getTypeSize(VET_FLOAT3), points.size(), HardwareBuffer::HBU_STATIC_WRITE_ONLY, false);
    drawn = true;

    renderOperation.indexData = nullptr;
    renderOperation.useIndexes = false;
    renderOperation.operationType = RenderOperation::OT_LINE_STRIP;
    VertexData& vertices = *renderOperation.vertexData;
    vertices.vertexStart = 0;
    vertices.vertexCount = points.size();
    vertices.vertexDeclaration->addElement(0, 0, VET_FLOAT3, VES_POSITION, 0);
    vertices.vertexBufferBinding->setBinding(0, buffer);
    writeVertices(points.data());
}

void Line3D::updateLine(const Vector3* const points)
{
    if (points != nullptr && renderOperation.vertexData->vertexBufferBinding->isBufferBound(0))
        writeVertices(points);
}

void Line3D::writeVertices(const Vector3* source)
{
    HardwareVertexBuffer& buffer = *renderOperation.vertexData->vertexBufferBinding->getBuffer(0);
    // The buffer was made with N vertices and is locked whole, so its count bounds the write.
    float* dest = static_cast<float*>(buffer.lock(0, buffer.getSizeInBytes(), HardwareBuffer::HBL_DISCARD));
    Vector3 minimum;
    Vector3 maximum;
    copyWithBounds(dest, source, buffer.getNumVertices(), minimum, maximum);
    buffer.unlock();
    boundingBox.setExtents(minimum, maximum);
}

Real Line3D::getBoundingRadius() const
{
    const Real toMinimum = boundingBox.getMinimum().squaredLength();
    const Real toMaximum = boundingBox.getMaximum().squaredLength();
    return Math::Sqrt(toMinimum < toMaximum ? toMaximum : toMinimum);
}

Real Line3D::getSquaredViewDepth(const Camera* camera) const
{
    const Vector3& minimum = boundingBox.getMinimum();
    const Vector3 reference = minimum + (minimum - boundingBox.getMaximum()) * 0.5f;
    return (camera->getDerivedPosition() - reference).squaredLength();
}

const Quaternion& Line3D::getWorldOrientation() const
{
    return Quaternion::IDENTITY;
}

const Vector3& Line3D::getWorldPosition() const
{
    return Vector3::ZERO;
}

} // namespace Tarn
