#include <TarnExtension/CompassPicker.h>

#include <Tarn/Billboard.h>
#include <Tarn/Camera.h>
#include <Tarn/Overlay.h>
#include <Tarn/Root.h>
#include <Tarn/Texture.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace Tarn {

namespace {

// The names Compass::create gives its arrows (compass name + suffix) and letters (prefix + compass name).
const std::string_view arrowSuffixes[] = {"xcompassNameAxis", "ycompassNameAxis", "zcompassNameAxis"};
const std::string_view letterPrefixes[] = {"XCompassSign", "YCompassSign", "ZCompassSign"};
const CompassAxis axisOfIndex[] = {CompassAxis::X, CompassAxis::Y, CompassAxis::Z};

bool isNamed(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    return name.size() == prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
           name.substr(prefix.size()) == suffix;
}

// A point in the viewport's pixels (x right, y down) with its depth, 0 at the near plane and 1 at the far.
struct ScreenPoint {
    Real x, y, z;
};

// What the viewport shows of a point in the camera's frame; false behind the camera.
bool toScreen(const Matrix4& toClip, const Vector3& p, Real width, Real height, ScreenPoint& out)
{
    const Real in[4] = {p.x, p.y, p.z, 1};
    Real clip[4];
    toClip.transform4(in, clip);
    if (!(clip[3] > 0))
        return false;
    out = {(clip[0] / clip[3] + 1) * 0.5f * width, (1 - clip[1] / clip[3]) * 0.5f * height,
           (clip[2] / clip[3] + 1) * 0.5f};
    return true;
}

// Twice the signed area of a, b, c.
Real edge(const ScreenPoint& a, const ScreenPoint& b, Real x, Real y)
{
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// The depth at which the triangle covers the point, or false when it does not, or only outside the view
// volume's depth.
bool cover(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, Real x, Real y, Real& depth)
{
    const Real area = edge(a, b, c.x, c.y);
    if (area == 0)
        return false;
    const Real wa = edge(b, c, x, y) / area;
    const Real wb = edge(c, a, x, y) / area;
    const Real wc = edge(a, b, x, y) / area;
    if (wa < 0 || wb < 0 || wc < 0)
        return false;
    depth = wa * a.z + wb * b.z + wc * c.z;
    return depth >= 0 && depth <= 1;
}

// Reads the positions and the indexes of a triangle list as the engine hands them to a render system.
class Triangles {
public:
    explicit Triangles(const RenderOperation& op) : range(getDrawableRange(op))
    {
        if (op.operationType != RenderOperation::OT_TRIANGLE_LIST || !op.vertexData || range.vertexCount == 0)
            return;
        const VertexData& data = *op.vertexData;
        const VertexElement* element = data.vertexDeclaration->findElementBySemantic(VES_POSITION);
        if (!element || element->getType() > VET_FLOAT4)
            return;
        const HardwareVertexBuffer& buffer = *data.vertexBufferBinding->getBuffer(element->getSource());
        stride = buffer.getVertexSize();
        floats = std::min<std::size_t>(3, static_cast<std::size_t>(element->getType()) + 1);
        positions = buffer.data() + data.vertexStart * stride + element->getOffset();
        if (op.useIndexes) {
            if (range.indexCount > 0)
                indexes = op.indexData->indexBuffer.get();
            count = range.indexCount / 3;
        } else {
            count = range.vertexCount / 3;
        }
    }

    std::size_t size() const { return positions ? count : 0; }

    // The corners of triangle t; false when an index lies past the drawable vertices.
    bool get(std::size_t t, Vector3 corners[3]) const
    {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t vertex = vertexAt(t * 3 + k);
            if (vertex >= range.vertexCount)
                return false;
            Real p[3] = {0, 0, 0};
            std::memcpy(p, positions + vertex * stride, floats * sizeof(Real));
            corners[k] = Vector3(p[0], p[1], p[2]);
        }
        return true;
    }

private:
    std::size_t vertexAt(std::size_t k) const { return indexes ? indexes->getIndex(range.indexStart + k) : k; }

    DrawableRange range;
    const unsigned char* positions = nullptr;
    std::size_t stride = 0;
    std::size_t floats = 0;
    const HardwareIndexBuffer* indexes = nullptr;
    std::size_t count = 0;
};

// Whether the line through the point along the direction meets the box.
bool meets(const AxisAlignedBox& box, const Vector3& point, const Vector3& direction)
{
    if (!box.isFinite())
        return true;
    Real enter = -std::numeric_limits<Real>::infinity(), leave = std::numeric_limits<Real>::infinity();
    for (std::size_t i = 0; i < 3; ++i) {
        const Real low = box.getMinimum()[i] - point[i], high = box.getMaximum()[i] - point[i];
        if (direction[i] == 0) {
            if (low > 0 || high < 0)
                return false;
            continue;
        }
        const Real t0 = low / direction[i], t1 = high / direction[i];
        enter = std::max(enter, std::min(t0, t1));
        leave = std::min(leave, std::max(t0, t1));
    }
    return enter <= leave;
}

// Whether a triangle of the entity covers the pixel centre at most as deep as nearest, which it then
// lowers to the nearest such depth. The line of sight through the pixel centre is given in the entity's
// own space, where its box is.
bool nearestCover(Entity& arrow, const Vector3& eye, const Vector3& sight, const Matrix4& toClip, Real width,
                  Real height, Real x, Real y, Real& nearest)
{
    // A line of sight that misses the box meets none of the triangles.
    if (!meets(arrow.getBoundingBox(), eye, sight))
        return false;
    bool hit = false;
    for (unsigned int s = 0; s < arrow.getNumSubEntities(); ++s) {
        SubEntity& sub = *arrow.getSubEntity(s);
        if (!sub.isVisible() || !sub.getMaterial())
            continue;
        RenderOperation op;
        sub.getRenderOperation(op);
        const Triangles triangles(op);
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            Vector3 corners[3];
            ScreenPoint a, b, c;
            Real depth;
            if (triangles.get(t, corners) && toScreen(toClip, corners[0], width, height, a) &&
                toScreen(toClip, corners[1], width, height, b) && toScreen(toClip, corners[2], width, height, c) &&
                cover(a, b, c, x, y, depth) && depth <= nearest) {
                nearest = depth;
                hit = true;
            }
        }
    }
    return hit;
}

// Whether a stroke of one of the set's characters is drawn at the pixel centre: billboards face the camera
// and their sizes are units of the camera's frame, as the render systems draw them.
bool strokeAt(const BillboardSet& letters, const Matrix4& toView, const Matrix4& projection,
              const TextureRegistry::Entry* font, Real width, Real height, Real x, Real y)
{
    if (!letters.getMaterial())
        return false;
    for (const Billboard& character : letters.getBillboards()) {
        const Vector3 centre = toView.transformAffine(character.position);
        const Real halfWidth = (character.width > 0 ? character.width : letters.getDefaultWidth()) / 2;
        const Real halfHeight = (character.height > 0 ? character.height : letters.getDefaultHeight()) / 2;
        ScreenPoint topLeft, bottomRight;
        if (!toScreen(projection, centre + Vector3(-halfWidth, halfHeight, 0), width, height, topLeft) ||
            !toScreen(projection, centre + Vector3(halfWidth, -halfHeight, 0), width, height, bottomRight))
            continue;
        if (x < topLeft.x || x >= bottomRight.x || y < topLeft.y || y >= bottomRight.y || topLeft.z < 0 ||
            topLeft.z > 1)
            continue;
        // Across the quad the texture rectangle runs evenly (it stands at one depth); the letter's colour
        // prevails where the font, read as the render systems read it, is at least half opaque.
        const Real* rect = character.texcoords;
        const Real u = rect[0] + (rect[2] - rect[0]) * (x - topLeft.x) / (bottomRight.x - topLeft.x);
        const Real v = rect[1] + (rect[3] - rect[1]) * (y - topLeft.y) / (bottomRight.y - topLeft.y);
        float texel[4] = {1, 1, 1, 1};
        // Without the font the render systems sample opaque white: the whole quad is drawn.
        if (font)
            sampleTexture(font->image, font->cellSize, u, v, texel);
        if (texel[3] >= 0.5f && character.colour.a > 0)
            return true;
    }
    return false;
}

// Whether the viewport draws the node: the node hangs in a shown overlay and the viewport draws overlays.
bool isShown(const SceneNode* node, const Viewport& viewport)
{
    OverlayManager* overlays = OverlayManager::getSingletonPtr();
    if (!overlays || !viewport.getOverlaysEnabled())
        return false;
    for (const Overlay* overlay : overlays->getVisibleOverlays()) {
        const std::vector<SceneNode*>& nodes = overlay->get3DNodes();
        if (std::find(nodes.begin(), nodes.end(), node) != nodes.end())
            return true;
    }
    return false;
}

} // namespace

CompassPicker::CompassPicker(const Compass& compass) : compass(compass) {}

CompassAxis CompassPicker::pick(int x, int y) const
{
    // Until a frame places it, the node stands wherever it was made, around the camera itself.
    const SceneNode* node = compass.isPlaced() ? compass.getSceneNode() : nullptr;
    const Camera* camera = compass.getCamera();
    const Viewport* viewport = camera ? camera->getViewport() : nullptr;
    if (!node || !viewport)
        return CompassAxis::None;
    const int width = viewport->getActualWidth();
    const int height = viewport->getActualHeight();
    if (x < 0 || y < 0 || x >= width || y >= height || !isShown(node, *viewport))
        return CompassAxis::None;

    // The compass hangs in an overlay, which is drawn in the camera's own frame.
    const Matrix4 toView = node->_getFullTransform();
    const Matrix4 projection = camera->getProjectionMatrix();
    const Matrix4 toClip = projection * toView;
    const Real w = static_cast<Real>(width), h = static_cast<Real>(height);
    const Real cx = static_cast<Real>(x) + 0.5f, cy = static_cast<Real>(y) + 0.5f;
    // The line of sight through the pixel centre, in the compass's own space; the projection is symmetric,
    // so its diagonal turns the view's slopes into the viewport's -1 to 1.
    const Vector3 slope((cx / w * 2 - 1) / projection[0][0], (1 - cy / h * 2) / projection[1][1], -1);
    const Matrix4 fromView = toView.inverseAffine();
    const Vector3 eye = fromView.transformAffine(Vector3::ZERO);
    const Vector3 sight = fromView.transformDirection(slope);

    const Root* root = Root::getSingletonPtr();
    const TextureRegistry::Entry* font = root ? root->getTextures().findEntry(TextureRegistry::TEXT_FONT) : nullptr;
    CompassAxis letter = CompassAxis::None, arrow = CompassAxis::None;
    // Depths run from 0 to 1; with a depth check of less or equal, a later draw at the same depth wins.
    Real nearest = 1;
    const std::string_view name = compass.getName();
    for (std::size_t i = 0; i < node->numAttachedObjects(); ++i) {
        MovableObject* object = node->getAttachedObject(i);
        if (!object->getVisible())
            continue;
        for (std::size_t a = 0; a < 3; ++a) {
            // Letters are drawn after the arrows and over them, in the order they hang on the node.
            if (isNamed(object->getName(), letterPrefixes[a], name)) {
                const auto* letters = dynamic_cast<const BillboardSet*>(object);
                if (letters && strokeAt(*letters, toView, projection, font, w, h, cx, cy))
                    letter = axisOfIndex[a];
            } else if (isNamed(object->getName(), name, arrowSuffixes[a])) {
                auto* entity = dynamic_cast<Entity*>(object);
                if (entity && nearestCover(*entity, eye, sight, toClip, w, h, cx, cy, nearest))
                    arrow = axisOfIndex[a];
            }
        }
    }
    return letter != CompassAxis::None ? letter : arrow;
}

} // namespace Tarn
