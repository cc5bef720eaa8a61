/*
 * Turns a set of points with sizes, colours and texture rectangles into a point list, and turns
 * that list back into quads facing the camera. BillboardSet keeps the billboards and their bounds.
 * When it is queued and asked for its operation, it writes one vertex per billboard into a dynamic
 * buffer. BillboardQuadReader takes the same layout from vertex data and expands a point into four
 * corners in the camera's frame. The two halves share only the vertex declaration, so a change to
 * the layout must be made in the constructor, the fill loop and the reader together.
 */
#include <Tarn/Billboard.h>

#include <Tarn/Camera.h>
#include <Tarn/Exception.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Tarn {

namespace {

// One vertex of the point list, as laid out in the buffer.
struct BillboardVertex {
    float position[3];
    // Packed by getAsRGBA and declared as VET_COLOUR, which is why the reader must accept packed
    // colours for this element.
    std::uint32_t colour;
    // Width then height, with the set's defaults already applied, so a reader needs nothing from
    // the set.
    float size[2];
    // Left, top, right, bottom of the texture rectangle, in the order BillboardQuadReader::read
    // picks them apart.
    float texcoords[4];
};
// 12 + 4 + 8 + 16 bytes. The buffer's stride and the fill loop's step both use sizeof, so padding
// would change them.
static_assert(sizeof(BillboardVertex) == 40, "billboard vertices are packed");

// A billboard's own width or height, or the set's default when it has none.
Real sizeOr(Real own, Real fallback)
{
    // Zero and negative sizes both mean "none": with a default of 20, own sizes of 0 and -1 give
    // 20, while 5 stays 5.
    return own > 0 ? own : fallback;
}

} // namespace

// The pool size is ignored: billboards are added on demand and the vertex buffer is sized when it
// is filled.
BillboardSet::BillboardSet(const String& name, SceneManager* creator, unsigned int /*poolSize*/)
    : MovableObject(name, creator), vertexData(std::make_unique<VertexData>())
{
    // Texture coordinate set 0 carries the size and set 1 the rectangle; the reader looks them up
    // by these same indices. The offsets come out as 0, 12, 16 and 24.
    VertexDeclaration& decl = *vertexData->vertexDeclaration;
    decl.addElement(0, offsetof(BillboardVertex, position), VET_FLOAT3, VES_POSITION);
    decl.addElement(0, offsetof(BillboardVertex, colour), VET_COLOUR, VES_DIFFUSE);
    decl.addElement(0, offsetof(BillboardVertex, size), VET_FLOAT2, VES_TEXTURE_COORDINATES, 0);
    decl.addElement(0, offsetof(BillboardVertex, texcoords), VET_FLOAT4, VES_TEXTURE_COORDINATES, 1);
}

BillboardSet::~BillboardSet() = default;

Billboard* BillboardSet::createBillboard(const Vector3& position, const ColourValue& colour)
{
    billboards.emplace_back();
    Billboard& billboard = billboards.back();
    billboard.position = position;
    billboard.colour = colour;
    // Without autoextend the bounds stay as they are, and the caller sets them through setBounds.
    if (autoextend)
        extendBounds(billboard);
    return &billboard;
}

Billboard* BillboardSet::getBillboard(unsigned int index)
{
    if (index >= billboards.size())
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Billboard index " + std::to_string(index) +
                                           " is out of range for billboard set '" + name + "' (" +
                                           std::to_string(billboards.size()) + " billboards)");
    return &billboards[index];
}

// Sizes are resolved at each fill, so new defaults also reach existing billboards that have no
// size of their own.
void BillboardSet::setDefaultDimensions(Real width, Real height)
{
    defaultWidth = width;
    defaultHeight = height;
}

// Grows the box and the radius, and never shrinks them. A 6 x 8 billboard at (10, 0, 0) has a
// diagonal of 10 and so a reach of 5: its box spans x from 5 to 15, and the radius becomes at
// least 15.
void BillboardSet::extendBounds(const Billboard& billboard)
{
    const Real w = sizeOr(billboard.width, defaultWidth);
    const Real h = sizeOr(billboard.height, defaultHeight);
    // The quad turns to face the camera, so half its diagonal reaches out along any axis.
    const Real reach = 0.5f * Math::Sqrt(w * w + h * h);
    const Vector3 pad(reach, reach, reach);
    bounds.merge(AxisAlignedBox(billboard.position - pad, billboard.position + pad));
    boundingRadius = std::max(boundingRadius, billboard.position.length() + reach);
}

// Replaces whatever had been gathered. With autoextend on, billboards created afterwards still
// grow the box and radius given here.
void BillboardSet::setBounds(const AxisAlignedBox& box, Real radius)
{
    bounds = box;
    boundingRadius = radius;
}

// The material is looked up here and kept, not looked up at draw time. While it is null the set
// stays out of the render queue.
void BillboardSet::setMaterialName(const String& materialName)
{
    this->materialName = materialName;
    material = MaterialManager::getSingleton().getByName(materialName);
}

const String& BillboardSet::getMovableType() const
{
    static const String type = "BillboardSet";
    return type;
}

void BillboardSet::_updateRenderQueue(RenderQueue* queue)
{
    if (material && !billboards.empty())
        queue->addRenderable(this);
}

// Rewrites every vertex on each call, so edits made through billboard pointers show up without any
// notice to the set. An empty set touches no buffer and yields an operation of 0 vertices.
void BillboardSet::getRenderOperation(RenderOperation& op)
{
    const std::size_t count = billboards.size();
    VertexBufferBinding& binding = *vertexData->vertexBufferBinding;
    if (count > 0) {
        // The buffer is replaced only when it is too small, so a shrinking set keeps the larger
        // one and vertexCount limits what is drawn.
        if (!binding.isBufferBound(0) || binding.getBuffer(0)->getNumVertices() < count)
            binding.setBinding(0, HardwareBufferManager::getSingleton().createVertexBuffer(
                                      sizeof(BillboardVertex), count, HardwareBuffer::HBU_DYNAMIC_WRITE_ONLY));
        HardwareVertexBuffer& buffer = *binding.getBuffer(0);
        auto* out =
            static_cast<unsigned char*>(buffer.lock(0, count * sizeof(BillboardVertex), HardwareBuffer::HBL_DISCARD));
        for (const Billboard& b : billboards) {
            const BillboardVertex v{{b.position.x, b.position.y, b.position.z},
                                    b.colour.getAsRGBA(),
                                    {sizeOr(b.width, defaultWidth), sizeOr(b.height, defaultHeight)},
                                    {b.texcoords[0], b.texcoords[1], b.texcoords[2], b.texcoords[3]}};
            std::memcpy(out, &v, sizeof v);
            out += sizeof v;
        }
        buffer.unlock();
    }
    vertexData->vertexStart = 0;
    vertexData->vertexCount = count;
    op.vertexData = vertexData.get();
    op.operationType = RenderOperation::OT_POINT_LIST;
    op.useIndexes = false;
    op.indexData = nullptr;
}

void BillboardSet::getWorldTransforms(Matrix4* xform) const
{
    *xform = _getParentNodeFullTransform();
}

// Measures to the set's own position, not to single billboards. The square orders sets just as the
// distance would, without a root.
Real BillboardSet::getSquaredViewDepth(const Camera* camera) const
{
    return (camera->getDerivedPosition() - getWorldPosition()).squaredLength();
}

// Refreshes a member on each call so that a reference can be returned; a caller that needs the old
// value across calls must copy it.
const Quaternion& BillboardSet::getWorldOrientation() const
{
    worldOrientation = parentNode ? parentNode->_getDerivedOrientation() : Quaternion::IDENTITY;
    return worldOrientation;
}

const Vector3& BillboardSet::getWorldPosition() const
{
    worldPosition = parentNode ? parentNode->_getDerivedPosition() : Vector3::ZERO;
    return worldPosition;
}

BillboardQuadReader::BillboardQuadReader(const VertexData& data, const Matrix4& toView, const char* reader)
    : positions(data, VES_POSITION, 0, false, reader), colours(data, VES_DIFFUSE, 0, true, reader),
      sizes(data, VES_TEXTURE_COORDINATES, 0, false, reader), rects(data, VES_TEXTURE_COORDINATES, 1, false, reader),
      toView(toView)
{
}

// The corners come out top left, top right, bottom left, bottom right. A 4 x 2 billboard centred
// at (0, 0, -10) in the camera's frame gives (-2, 1), (2, 1), (-2, -1) and (2, -1), all at z =
// -10. The values set before each read are the fallbacks, such as the whole texture for the
// rectangle.
BillboardQuad BillboardQuadReader::read(std::size_t index) const
{
    float position[4] = {0, 0, 0, 0};
    positions.read(index, position);
    float size[4] = {0, 0, 0, 0};
    sizes.read(index, size);
    float rect[4] = {0, 0, 1, 1};
    rects.read(index, rect);
    BillboardQuad quad{{}, {}, {1, 1, 1, 1}}; // white where the vertices carry no colour
    colours.read(index, quad.colour);

    // In the camera's frame the quad faces the camera whatever the node's rotation.
    const Vector3 centre = toView.transformAffine(Vector3(position[0], position[1], position[2]));
    // The size is not passed through toView, so a scaled node moves the centres apart but leaves
    // the quads their width and height.
    const Real halfWidth = size[0] / 2;
    const Real halfHeight = size[1] / 2;
    const Real dx[4] = {-halfWidth, halfWidth, -halfWidth, halfWidth};
    const Real dy[4] = {halfHeight, halfHeight, -halfHeight, -halfHeight};
    const float u[4] = {rect[0], rect[2], rect[0], rect[2]};
    const float v[4] = {rect[1], rect[1], rect[3], rect[3]};
    for (int k = 0; k < 4; ++k) {
        quad.corners[k] = Vector3(centre.x + dx[k], centre.y + dy[k], centre.z);
        quad.uv[k][0] = u[k];
        quad.uv[k][1] = v[k];
    }
    return quad;
}

} // namespace Tarn
