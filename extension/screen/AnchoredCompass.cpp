#include <TarnExtension/AnchoredCompass.h>

#include <Tarn/Billboard.h>
#include <Tarn/Camera.h>
#include <Tarn/Exception.h>
#include <Tarn/Mesh.h>
#include <primitives/Primitives.h>

#include <algorithm>
#include <cmath>

namespace Tarn {

namespace {

// How far the set's quads reach from its node's origin at node scale 1, built at that scale: they are
// sized in the camera's frame, so at scale 1 they are their built size over the built scale.
Real letterReach(const BillboardSet& set, Real builtScale)
{
    Real reach = 0;
    for (const Billboard& billboard : set.getBillboards()) {
        const Real width = billboard.width > 0 ? billboard.width : set.getDefaultWidth();
        const Real height = billboard.height > 0 ? billboard.height : set.getDefaultHeight();
        reach = std::max(reach,
                         billboard.position.length() + std::sqrt(width * width + height * height) / (2 * builtScale));
    }
    return reach;
}

const struct {
    const ColourValue& colour;
    const Vector3& direction;
    const char* arrowSuffix;
    const char* handleSuffix;
} handleAxes[] = {
    {ColourValue::Red, Vector3::UNIT_X, "xcompassNameAxis", "NegativeXHandle"},
    {ColourValue::Green, Vector3::UNIT_Y, "ycompassNameAxis", "NegativeYHandle"},
    {ColourValue::Blue, Vector3::UNIT_Z, "zcompassNameAxis", "NegativeZHandle"},
};

// Whether create built what hangs on the node: its X arrow hangs there.
bool builtByCreate(const SceneNode& node, const String& compassName)
{
    const String arrow = compassName + handleAxes[0].arrowSuffix;
    for (std::size_t i = 0; i < node.numAttachedObjects(); ++i)
        if (node.getAttachedObject(i)->getName() == arrow)
            return true;
    return false;
}

} // namespace

AnchoredCompass::Handles::~Handles()
{
    for (const Handle& handle : hung)
        if (!handle.lifetime.expired())
            handle.entity->_getCreator()->destroyEntity(handle.entity->getName());
}

void AnchoredCompass::Handles::hang(SceneNode& node, const String& compassName)
{
    settled = true;
    SceneManager& scene = *node.getCreator();
    if (!builtByCreate(node, compassName) || scene.hasEntity(compassName + handleAxes[0].handleSuffix))
        return;
    hung.reserve(hung.size() + 3);
    for (const auto& axis : handleAxes) {
        // A cone only, as long as an arrow's head and narrower, from 300 to 500 back along the axis.
        float shaftRadius = 0, headRadius = 60, headLength = 200;
        const ColourValue pale = (axis.colour + ColourValue::White) * 0.5f;
        Entity* handle = createAxisEntity(compassName + axis.handleSuffix, &scene, -axis.direction * 300, 200,
                                          -axis.direction, pale, pale, shaftRadius, headRadius, headLength, 1);
        // The entity holds its mesh: out of the manager, the mesh goes with the entity, also when the
        // scene manager takes the entity along.
        MeshManager::getSingleton().remove(handle->getMesh()->getName());
        handle->setMaterialName("Examples/Compass");
        node.attachObject(handle);
        hung.push_back(Handle{handle, handle->getLifetime()});
    }
}

void AnchoredCompass::Highlight::restore()
{
    for (const Saved& part : saved)
        if (const HardwareVertexBufferSharedPtr buffer = part.buffer.lock())
            buffer->writeData(0, part.bytes.size(), part.bytes.data());
    saved.clear();
}

void AnchoredCompass::Highlight::brighten(const Entity& part)
{
    const Mesh& mesh = *part.getMesh();
    for (unsigned short i = 0; i < mesh.getNumSubMeshes(); ++i) {
        const VertexData& data = *mesh.getSubMesh(i)->vertexData;
        const VertexElement* colour = data.vertexDeclaration->findElementBySemantic(VES_DIFFUSE);
        if (!colour || colour->getType() != VET_COLOUR || !data.vertexBufferBinding->isBufferBound(colour->getSource()))
            continue;
        const HardwareVertexBufferSharedPtr& buffer = data.vertexBufferBinding->getBuffer(colour->getSource());
        Saved& kept = saved.emplace_back();
        kept.buffer = buffer;
        kept.bytes.assign(buffer->data(), buffer->data() + buffer->getSizeInBytes());
        std::vector<unsigned char> lit = kept.bytes;
        for (std::size_t v = 0; v < buffer->getNumVertices(); ++v) {
            unsigned char* rgb = lit.data() + v * buffer->getVertexSize() + colour->getOffset();
            for (int c = 0; c < 3; ++c)
                rgb[c] = static_cast<unsigned char>(std::lround(rgb[c] + (255 - rgb[c]) * highlightMix));
        }
        buffer->writeData(0, lit.size(), lit.data());
    }
}

AnchoredCompass::AnchoredCompass(const ScreenAnchor& anchor) : anchor(anchor) {}

void AnchoredCompass::setHighlight(std::optional<ViewAxis> view)
{
    if (view == highlight.view)
        return;
    highlight.view = view;
    relight();
}

void AnchoredCompass::relight()
{
    highlight.restore();
    SceneNode* node = getSceneNode();
    if (!highlight.view || !node)
        return;
    // ViewAxis runs PositiveX, NegativeX, PositiveY, ...: an axis and then its negative side.
    const int view = static_cast<int>(*highlight.view);
    const auto& axis = handleAxes[view / 2];
    const String part = getName() + (view % 2 == 0 ? axis.arrowSuffix : axis.handleSuffix);
    for (std::size_t i = 0; i < node->numAttachedObjects(); ++i)
        if (const auto* entity = dynamic_cast<const Entity*>(node->getAttachedObject(i)))
            if (entity->getName() == part)
                highlight.brighten(*entity);
}

void AnchoredCompass::setAnchor(const ScreenAnchor& anchor)
{
    this->anchor = anchor;
}

void AnchoredCompass::setPixelSize(Real logicalRadius)
{
    if (!(logicalRadius >= 0) || !std::isfinite(logicalRadius))
        TARN_EXCEPT(ERR_INVALIDPARAMS,
                    "Compass '" + getName() + "' cannot take a pixel size of " + std::to_string(logicalRadius));
    pixelSize = logicalRadius;
    SceneNode* node = getSceneNode();
    if (pixelSize == 0 && node && node == measured)
        applyScale(*node, builtScale);
}

void AnchoredCompass::setDevicePixelRatio(Real ratio)
{
    if (!(ratio > 0) || !std::isfinite(ratio))
        TARN_EXCEPT(ERR_INVALIDPARAMS,
                    "Compass '" + getName() + "' cannot take a device pixel ratio of " + std::to_string(ratio));
    devicePixelRatio = ratio;
}

void AnchoredCompass::measure(SceneNode& node)
{
    measured = &node;
    builtScale = node.getScale().x;
    contentRadius = 0;
    letters.clear();
    for (std::size_t i = 0; i < node.numAttachedObjects(); ++i) {
        MovableObject* object = node.getAttachedObject(i);
        if (auto* set = dynamic_cast<BillboardSet*>(object)) {
            letters.push_back(Letters{set, set->getLifetime(), set->getDefaultWidth(), set->getDefaultHeight()});
            contentRadius = std::max(contentRadius, letterReach(*set, builtScale));
        } else {
            // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): what hangs on a node is never null
            contentRadius = std::max(contentRadius, object->getBoundingRadius());
        }
    }
}

void AnchoredCompass::applyScale(SceneNode& node, Real scale) const
{
    node.setScale(scale, scale, scale);
    // From the built sizes each time, so that no rounding piles up over the frames.
    const Real growth = scale / builtScale;
    for (const Letters& letter : letters)
        if (!letter.lifetime.expired())
            letter.set->setDefaultDimensions(letter.width * growth, letter.height * growth);
}

bool AnchoredCompass::frameStarted(const FrameEvent& event)
{
    // Once per building: a compass is built once, and refers to another building only when assigned to.
    if (!handles.isSettled())
        if (SceneNode* node = getSceneNode()) {
            handles.hang(*node, getName());
            relight();
        }
    // Read now, as the viewport may have been resized since the last frame.
    const Camera* live = getCamera();
    const Viewport* viewport = live ? live->getViewport() : nullptr;
    if (!viewport)
        return Compass::frameStarted(event);
    const int width = viewport->getActualWidth();
    const int height = viewport->getActualHeight();
    if (pixelSize > 0 || devicePixelRatio != 1)
        return startScaledFrame(event, *live, width, height);
    setScreenPosition(anchor.pixelX(width), anchor.pixelY(height));
    return Compass::frameStarted(event);
}

bool AnchoredCompass::startScaledFrame(const FrameEvent& event, const Camera& live, int width, int height)
{
    // pixelX(0) and pixelY(0) are the offsets signed inward; the rest of pixelX and pixelY is the corner's edge.
    const int inwardX = anchor.pixelX(0);
    const int inwardY = anchor.pixelY(0);
    const Real x = static_cast<Real>(anchor.pixelX(width) - inwardX) + static_cast<Real>(inwardX) * devicePixelRatio;
    const Real y = static_cast<Real>(anchor.pixelY(height) - inwardY) + static_cast<Real>(inwardY) * devicePixelRatio;
    SceneNode* node = pixelSize > 0 ? getSceneNode() : nullptr;
    if (!node) {
        // Compass counts whole pixels.
        setScreenPosition(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
        return Compass::frameStarted(event);
    }
    // Places the node at the depth given and turns it against the camera; the rest is redone from there.
    Compass::frameStarted(event);
    if (node != measured)
        measure(*node);

    const Real w = static_cast<Real>(width);
    const Real h = static_cast<Real>(height);
    const Real rho = std::min({pixelSize * devicePixelRatio, w / 2, h / 2});
    const Real centreX = std::clamp(x, rho, w - rho);
    const Real centreY = std::clamp(y, rho, h - rho);
    // The centre and the radius on the plane z = -1 of the camera's frame.
    const Real t = Math::Tan(live.getFOVy() * 0.5f);
    const Real px = (2 * centreX / w - 1) * live.getAspectRatio() * t;
    const Real py = (1 - 2 * centreY / h) * t;
    const Real k = rho * 2 * t / h;
    const Real slope = std::sqrt(px * px + py * py);
    const Real depth = -node->getPosition().z;
    node->setPosition(px * depth, py * depth, -depth);

    // The sphere whose outward edge projects k beyond its centre's projection (the farthest any of it
    // reaches) has the half-angle sin(delta) = k / sqrt((1 + (T + k)^2) (1 + T^2)), T = slope, seen from
    // the distance D = depth sqrt(1 + T^2): its radius D sin(delta) is the content's at this scale.
    const Real lineOfSight = std::sqrt(1 + slope * slope);
    if (contentRadius > 0)
        applyScale(*node, depth * k / (std::sqrt(1 + (slope + k) * (slope + k)) * contentRadius));

    // Seen head-on: the shortest turn from -Z onto the line of sight (px, py, -1), on top of Compass's turn.
    Quaternion headOn(lineOfSight + 1, py, -px, 0);
    headOn.normalise();
    node->setOrientation(headOn * node->getOrientation());
    return true;
}

} // namespace Tarn
