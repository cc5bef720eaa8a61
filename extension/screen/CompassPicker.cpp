#include <TarnExtension/CompassPicker.h>

#include <Tarn/Billboard.h>
#include <Tarn/Camera.h>
#include <Tarn/Exception.h>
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

// The names Compass::create gives its arrows (compass name + suffix) and letters (prefix + compass name),
// and AnchoredCompass its handles (compass name + suffix).
const std::string_view arrowSuffixes[] = {"xcompassNameAxis", "ycompassNameAxis", "zcompassNameAxis"};
const std::string_view letterPrefixes[] = {"XCompassSign", "YCompassSign", "ZCompassSign"};
const std::string_view handleSuffixes[] = {"NegativeXHandle", "NegativeYHandle", "NegativeZHandle"};
const ViewAxis positiveOfIndex[] = {ViewAxis::PositiveX, ViewAxis::PositiveY, ViewAxis::PositiveZ};
const ViewAxis negativeOfIndex[] = {ViewAxis::NegativeX, ViewAxis::NegativeY, ViewAxis::NegativeZ};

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

// How far the point lies from the segment, with the depth of the segment's point nearest to it.
Real segmentDistance(const ScreenPoint& a, const ScreenPoint& b, Real x, Real y, Real& depth)
{
    const Real dx = b.x - a.x, dy = b.y - a.y;
    const Real lengthSquared = dx * dx + dy * dy;
    const Real t =
        lengthSquared > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / lengthSquared, Real(0), Real(1)) : 0;
    depth = a.z + (b.z - a.z) * t;
    return std::hypot(a.x + dx * t - x, a.y + dy * t - y);
}

// How far the point lies from the triangle (0 inside), with the depth of the triangle's point nearest to it.
Real triangleDistance(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, Real x, Real y, Real& depth)
{
    if (cover(a, b, c, x, y, depth))
        return 0;
    Real distance = std::numeric_limits<Real>::infinity();
    const ScreenPoint* corners[] = {&a, &b, &c, &a};
    for (std::size_t k = 0; k < 3; ++k) {
        Real along;
        const Real d = segmentDistance(*corners[k], *corners[k + 1], x, y, along);
        if (d < distance) {
            distance = d;
            depth = along;
        }
    }
    return distance;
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

// Calls visit with the corners on the screen of each triangle that the entity draws in front of the camera.
template <typename Visit>
void forEachTriangle(Entity& entity, const Matrix4& toClip, Real width, Real height, const Visit& visit)
{
    for (unsigned int s = 0; s < entity.getNumSubEntities(); ++s) {
        SubEntity& sub = *entity.getSubEntity(s);
        if (!sub.isVisible() || !sub.getMaterial())
            continue;
        RenderOperation op;
        sub.getRenderOperation(op);
        const Triangles triangles(op);
        for (std::size_t t = 0; t < triangles.size(); ++t) {
            Vector3 corners[3];
            ScreenPoint a, b, c;
            if (triangles.get(t, corners) && toScreen(toClip, corners[0], width, height, a) &&
                toScreen(toClip, corners[1], width, height, b) && toScreen(toClip, corners[2], width, height, c))
                visit(a, b, c);
        }
    }
}

// Whether a triangle of the entity covers the pixel centre at most as deep as nearest, which it then
// lowers to the nearest such depth. The line of sight through the pixel centre is given in the entity's
// own space, where its box is.
bool nearestCover(Entity& entity, const Vector3& eye, const Vector3& sight, const Matrix4& toClip, Real width,
                  Real height, Real x, Real y, Real& nearest)
{
    // A line of sight that misses the box meets none of the triangles.
    if (!meets(entity.getBoundingBox(), eye, sight))
        return false;
    bool hit = false;
    forEachTriangle(entity, toClip, width, height,
                    [&](const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) {
                        Real depth;
                        if (cover(a, b, c, x, y, depth) && depth <= nearest) {
                            nearest = depth;
                            hit = true;
                        }
                    });
    return hit;
}

// Whether what the entity draws lies farther than within from the point: its box does, on the screen.
bool beyond(const Entity& entity, const Matrix4& toClip, Real width, Real height, Real x, Real y, Real within)
{
    const AxisAlignedBox& box = entity.getBoundingBox();
    if (!box.isFinite())
        return false;
    Real left = std::numeric_limits<Real>::infinity(), top = left, right = -left, bottom = -left;
    for (int k = 0; k < 8; ++k) {
        const Vector3 corner(k & 1 ? box.getMaximum().x : box.getMinimum().x,
                             k & 2 ? box.getMaximum().y : box.getMinimum().y,
                             k & 4 ? box.getMaximum().z : box.getMinimum().z);
        ScreenPoint p;
        // Reaching behind the camera, it may be anywhere on the screen.
        if (!toScreen(toClip, corner, width, height, p))
            return false;
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return std::hypot(std::max({left - x, x - right, Real(0)}), std::max({top - y, y - bottom, Real(0)})) > within;
}

// How far the pixel centre lies from what the entity draws, when that is at most within (infinity
// otherwise), with the depth of the nearest point drawn (the one in front of those equally near).
Real entityDistance(Entity& entity, const Matrix4& toClip, Real width, Real height, Real x, Real y, Real within,
                    Real& depth)
{
    Real distance = std::numeric_limits<Real>::infinity();
    depth = 1;
    if (beyond(entity, toClip, width, height, x, y, within))
        return distance;
    forEachTriangle(entity, toClip, width, height,
                    [&](const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) {
                        Real at;
                        const Real d = triangleDistance(a, b, c, x, y, at);
                        if (d < distance || (d == distance && at < depth)) {
                            distance = d;
                            depth = at;
                        }
                    });
    return distance;
}

// The corners of the quad a character is drawn on: billboards face the camera and their sizes are units of
// the camera's frame, as the render systems draw them. False when it is not drawn.
bool quadOf(const BillboardSet& letters, const Billboard& character, const Matrix4& toView, const Matrix4& projection,
            Real width, Real height, ScreenPoint& topLeft, ScreenPoint& bottomRight)
{
    const Vector3 centre = toView.transformAffine(character.position);
    const Real halfWidth = (character.width > 0 ? character.width : letters.getDefaultWidth()) / 2;
    const Real halfHeight = (character.height > 0 ? character.height : letters.getDefaultHeight()) / 2;
    return character.colour.a > 0 &&
           toScreen(projection, centre + Vector3(-halfWidth, halfHeight, 0), width, height, topLeft) &&
           toScreen(projection, centre + Vector3(halfWidth, -halfHeight, 0), width, height, bottomRight) &&
           topLeft.z >= 0 && topLeft.z <= 1;
}

// Whether the character's stroke is drawn at the point of its quad: across the quad the texture rectangle
// runs evenly (it stands at one depth); the letter's colour prevails where the font, read as the render
// systems read it, is at least half opaque.
bool strokeOfQuad(const Billboard& character, const ScreenPoint& topLeft, const ScreenPoint& bottomRight,
                  const TextureRegistry::Entry* font, Real x, Real y)
{
    const Real* rect = character.texcoords;
    const Real u = rect[0] + (rect[2] - rect[0]) * (x - topLeft.x) / (bottomRight.x - topLeft.x);
    const Real v = rect[1] + (rect[3] - rect[1]) * (y - topLeft.y) / (bottomRight.y - topLeft.y);
    float texel[4] = {1, 1, 1, 1};
    // Without the font the render systems sample opaque white: the whole quad is drawn.
    if (font)
        sampleTexture(font->image, font->cellSize, u, v, texel);
    return texel[3] >= 0.5f;
}

// Whether a stroke of one of the set's characters is drawn at the pixel centre.
bool strokeAt(const BillboardSet& letters, const Matrix4& toView, const Matrix4& projection,
              const TextureRegistry::Entry* font, Real width, Real height, Real x, Real y)
{
    if (!letters.getMaterial())
        return false;
    for (const Billboard& character : letters.getBillboards()) {
        ScreenPoint topLeft, bottomRight;
        if (quadOf(letters, character, toView, projection, width, height, topLeft, bottomRight) && x >= topLeft.x &&
            x < bottomRight.x && y >= topLeft.y && y < bottomRight.y &&
            strokeOfQuad(character, topLeft, bottomRight, font, x, y))
            return true;
    }
    return false;
}

// How far the pixel centre lies from the nearest pixel centre of the viewport where a stroke of the set's
// characters is drawn, when that is at most within; infinity otherwise.
Real strokeDistance(const BillboardSet& letters, const Matrix4& toView, const Matrix4& projection,
                    const TextureRegistry::Entry* font, Real width, Real height, Real x, Real y, Real within)
{
    Real distance = std::numeric_limits<Real>::infinity();
    if (!letters.getMaterial())
        return distance;
    for (const Billboard& character : letters.getBillboards()) {
        ScreenPoint topLeft, bottomRight;
        if (!quadOf(letters, character, toView, projection, width, height, topLeft, bottomRight))
            continue;
        const Real reach = std::min(within, distance);
        // The pixels whose centres lie on the quad, in the viewport and within reach.
        const auto first = [reach](Real low, Real centre) {
            return static_cast<int>(std::max({std::ceil(low - 0.5f), std::ceil(centre - reach - 0.5f), Real(0)}));
        };
        const auto last = [reach](Real high, Real centre, Real size) {
            return static_cast<int>(
                std::min({std::ceil(high - 0.5f) - 1, std::floor(centre + reach - 0.5f), size - 1}));
        };
        const int left = first(topLeft.x, x), right = last(bottomRight.x, x, width);
        const int top = first(topLeft.y, y), bottom = last(bottomRight.y, y, height);
        for (int j = top; j <= bottom; ++j)
            for (int i = left; i <= right; ++i) {
                const Real px = static_cast<Real>(i) + 0.5f, py = static_cast<Real>(j) + 0.5f;
                const Real d = std::hypot(px - x, py - y);
                if (d < distance && d <= within && strokeOfQuad(character, topLeft, bottomRight, font, px, py))
                    distance = d;
            }
    }
    return distance;
}

// What of the compass the object is, by its name: a letter, or an arrow or a handle, and the view it asks
// for; false for anything else.
bool partOf(const MovableObject& object, std::string_view compassName, ViewAxis& view, bool& letter)
{
    const std::string_view name = object.getName();
    for (std::size_t a = 0; a < 3; ++a) {
        letter = isNamed(name, letterPrefixes[a], compassName);
        if (letter || isNamed(name, compassName, arrowSuffixes[a])) {
            view = positiveOfIndex[a];
            return true;
        }
        if (isNamed(name, compassName, handleSuffixes[a])) {
            view = negativeOfIndex[a];
            return true;
        }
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
    const CompassAxis axes[] = {CompassAxis::X, CompassAxis::Y, CompassAxis::Z};
    const std::optional<ViewAxis> view = pickView(x, y);
    // The views run +X, -X, +Y, -Y, +Z, -Z.
    return view ? axes[static_cast<int>(*view) / 2] : CompassAxis::None;
}

std::optional<ViewAxis> CompassPicker::pickView(int x, int y, Real tolerance) const
{
    if (!(tolerance >= 0))
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Compass '" + compass.getName() + "' cannot be picked within " +
                                           std::to_string(tolerance) + " pixels");
    // Until a frame places it, the node stands wherever it was made, around the camera itself.
    const SceneNode* node = compass.isPlaced() ? compass.getSceneNode() : nullptr;
    const Camera* camera = compass.getCamera();
    const Viewport* viewport = camera ? camera->getViewport() : nullptr;
    if (!node || !viewport)
        return std::nullopt;
    const int width = viewport->getActualWidth();
    const int height = viewport->getActualHeight();
    if (x < 0 || y < 0 || x >= width || y >= height || !isShown(node, *viewport))
        return std::nullopt;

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
    std::optional<ViewAxis> letterDrawn, arrowDrawn;
    // Depths run from 0 to 1; with a depth check of less or equal, a later draw at the same depth wins.
    Real nearest = 1;
    const std::string_view name = compass.getName();
    for (std::size_t i = 0; i < node->numAttachedObjects(); ++i) {
        MovableObject* object = node->getAttachedObject(i);
        ViewAxis view;
        bool letter;
        if (!object->getVisible() || !partOf(*object, name, view, letter))
            continue;
        // Letters are drawn after the arrows and over them, in the order they hang on the node.
        if (letter) {
            const auto* letters = dynamic_cast<const BillboardSet*>(object);
            if (letters && strokeAt(*letters, toView, projection, font, w, h, cx, cy))
                letterDrawn = view;
        } else {
            auto* entity = dynamic_cast<Entity*>(object);
            if (entity && nearestCover(*entity, eye, sight, toClip, w, h, cx, cy, nearest))
                arrowDrawn = view;
        }
    }
    if (letterDrawn || arrowDrawn || tolerance == 0)
        return letterDrawn ? letterDrawn : arrowDrawn;

    // Nothing is drawn here: the nearest part within the tolerance. Two a thousandth of a pixel apart are
    // equally near, so that where one hides behind another the one in front, which is what is seen, wins.
    const Real tie = 1e-3f;
    std::optional<ViewAxis> best;
    Real bestDistance = tolerance, bestDepth = 1;
    for (std::size_t i = 0; i < node->numAttachedObjects(); ++i) {
        MovableObject* object = node->getAttachedObject(i);
        ViewAxis view;
        bool letter;
        if (!object->getVisible() || !partOf(*object, name, view, letter))
            continue;
        Real distance = std::numeric_limits<Real>::infinity();
        // Letters are drawn over everything, a later one over an earlier.
        Real depth = -std::numeric_limits<Real>::infinity();
        if (letter) {
            if (const auto* letters = dynamic_cast<const BillboardSet*>(object))
                distance = strokeDistance(*letters, toView, projection, font, w, h, cx, cy, tolerance);
        } else if (auto* entity = dynamic_cast<Entity*>(object)) {
            distance = entityDistance(*entity, toClip, w, h, cx, cy, tolerance, depth);
        }
        if (distance > tolerance)
            continue;
        if (!best || distance < bestDistance - tie || (distance <= bestDistance + tie && depth <= bestDepth)) {
            best = view;
            bestDistance = distance;
            bestDepth = depth;
        }
    }
    return best;
}

} // namespace Tarn
