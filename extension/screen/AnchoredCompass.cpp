#include <TarnExtension/AnchoredCompass.h>

#include <Tarn/Billboard.h>
#include <Tarn/Camera.h>
#include <Tarn/Exception.h>

#include <algorithm>
#include <cmath>

namespace Tarn {

AnchoredCompass::AnchoredCompass(const ScreenAnchor& anchor) : anchor(anchor) {}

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
        auto* set = dynamic_cast<BillboardSet*>(object);
        if (!set) {
            contentRadius = std::max(contentRadius, object->getBoundingRadius());
            continue;
        }
        // The quads are sized in the camera's frame: at scale 1 they are the built size over the built scale.
        letters.push_back(Letters{set, set->getDefaultWidth(), set->getDefaultHeight()});
        for (const Billboard& billboard : set->getBillboards()) {
            const Real width = billboard.width > 0 ? billboard.width : set->getDefaultWidth();
            const Real height = billboard.height > 0 ? billboard.height : set->getDefaultHeight();
            const Real halfDiagonal = std::sqrt(width * width + height * height) / (2 * builtScale);
            contentRadius = std::max(contentRadius, billboard.position.length() + halfDiagonal);
        }
    }
}

void AnchoredCompass::applyScale(SceneNode& node, Real scale) const
{
    node.setScale(scale, scale, scale);
    // From the built sizes each time, so that no rounding piles up over the frames.
    const Real growth = scale / builtScale;
    for (const Letters& letter : letters)
        letter.set->setDefaultDimensions(letter.width * growth, letter.height * growth);
}

bool AnchoredCompass::frameStarted(const FrameEvent& event)
{
    // Read now, as the viewport may have been resized since the last frame.
    const Camera* live = getCamera();
    const Viewport* viewport = live ? live->getViewport() : nullptr;
    if (!viewport)
        return Compass::frameStarted(event);
    const int width = viewport->getActualWidth();
    const int height = viewport->getActualHeight();
    // pixelX(0) and pixelY(0) are the offsets signed inward; the rest of pixelX and pixelY is the corner's edge.
    const Real x = static_cast<Real>(anchor.pixelX(width) - anchor.pixelX(0)) + anchor.pixelX(0) * devicePixelRatio;
    const Real y = static_cast<Real>(anchor.pixelY(height) - anchor.pixelY(0)) + anchor.pixelY(0) * devicePixelRatio;
    SceneNode* node = getSceneNode();
    if (pixelSize == 0 || !node) {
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
    const Real t = Math::Tan(live->getFOVy() * 0.5f);
    const Real px = (2 * centreX / w - 1) * live->getAspectRatio() * t;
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
