/*
 * Carries a frame from render targets through viewports to the draws of a render system. A target
 * updates its viewports in z-order, and each asks its camera's scene manager to render the scene.
 * The queue collects renderables with their world matrix, technique and operation, then draws
 * solid entries before transparent ones, and overlays after the scene. DrawingRenderSystem accepts
 * those draws only between _beginViewport and _endViewport, and limits them to what the buffers
 * really hold before passing them to the backend.
 */
#include <Tarn/Render.h>

#include <Tarn/Billboard.h>
#include <Tarn/Camera.h>
#include <Tarn/Exception.h>
#include <Tarn/Root.h>
#include <Tarn/Scene.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarn {

Renderable::~Renderable() = default;

RenderSystem::~RenderSystem() = default;

namespace {

// The index part of the operation's drawable range.
void setIndexRange(const RenderOperation& op, DrawableRange& range)
{
    range.indexStart = 0;
    range.indexCount = 0;
    if (op.useIndexes && op.indexData && op.indexData->indexBuffer) {
        const IndexData& id = *op.indexData;
        const std::size_t held = id.indexBuffer->getNumIndexes();
        range.indexStart = id.indexStart;
        // Limits the count to the indexes left after the start: 36 held, start 30 and count 12
        // leave 6. The comparison comes first because the unsigned subtraction would wrap when the
        // start lies past the end.
        range.indexCount = std::min(id.indexCount, held > id.indexStart ? held - id.indexStart : 0);
    }
}

} // namespace

void DrawingRenderSystem::_beginViewport(Viewport& viewport, const Matrix4& view, const Matrix4& projection,
                                         const SceneLighting& lighting)
{
    beginViewport(viewport, view, projection, lighting);
    inViewport = true; // not when the backend could not begin
}

void DrawingRenderSystem::_beginOverlays()
{
    if (inViewport)
        beginOverlays();
}

void DrawingRenderSystem::_render(const Renderable& source, const RenderOperation& op, const Pass& pass,
                                  const Matrix4& world)
{
    if (!inViewport)
        TARN_EXCEPT(ERR_INVALID_STATE, String(name) + "::_render called outside _beginViewport");
    if (!op.vertexData)
        return;
    const VertexData& data = *op.vertexData;
    // Working out the vertex range walks all elements and their buffers, so the last result is
    // kept and reused while successive draws use unchanged vertex data.
    if (!lastShape.matches(data)) {
        // The shape is recorded only after both results are in place; if the calculation throws,
        // the new shape is not paired with old results.
        lastRange = getDrawableRange(op);
        lastHasPosition = data.vertexDeclaration && data.vertexDeclaration->findElementBySemantic(VES_POSITION);
        lastShape.take(data);
    }
    if (lastRange.vertexCount == 0 || !lastHasPosition)
        return;
    // Works on a copy, since the index part belongs to this operation alone and is not covered by
    // the remembered shape.
    DrawableRange range = lastRange;
    setIndexRange(op, range);
    // The cheap test on the operation type comes first, so the dynamic cast runs for point lists
    // only. Point lists from other renderables are drawn as ordinary primitives.
    if (op.operationType == RenderOperation::OT_POINT_LIST && dynamic_cast<const BillboardSet*>(&source))
        renderBillboards(data, range.vertexCount, pass, world);
    else
        renderPrimitives(op, range, pass, world);
}

void DrawingRenderSystem::_endViewport(Viewport& viewport)
{
    if (!inViewport)
        return;
    // Cleared before the backend is called, so the viewport counts as closed even if ending it
    // throws. A second call does nothing.
    inViewport = false;
    endViewport(viewport);
}

namespace {

// A relative extent (0 to 1) of a target's side, in whole pixels, rounded to the nearest.
int roundPixels(Real relative, unsigned int pixels)
{
    // Non-negative, so adding a half rounds as lround does, without a library call on a per-frame path.
    return static_cast<int>(relative * static_cast<Real>(pixels) + 0.5f); // NOLINT(bugprone-incorrect-roundings)
}

// Vertices from vertexStart on whose element lies wholly inside the buffer.
std::size_t verticesHolding(const VertexElement& element, const HardwareVertexBuffer& buffer, std::size_t vertexStart)
{
    const std::size_t size = buffer.getSizeInBytes();
    const std::size_t end = element.getOffset() + element.getSize();
    // An element that does not fit even once gives none, and the subtraction further down cannot
    // wrap.
    if (end > size)
        return 0;
    const std::size_t stride = buffer.getVertexSize();
    // With a stride of zero every vertex reads the same bytes, so the buffer sets no limit.
    if (stride == 0)
        return std::numeric_limits<std::size_t>::max();
    // The last vertex needs room only up to the end of this element, not a full stride. With 100
    // bytes, a stride of 32 and an element ending at byte 24, that is 76 / 32 + 1 = 3 vertices; a
    // start of 1 leaves 2.
    const std::size_t vertices = (size - end) / stride + 1;
    return vertices > vertexStart ? vertices - vertexStart : 0;
}

} // namespace

// Gives the range a draw may read without leaving its buffers. The vertex count is the smallest
// that any declared element allows, so one short buffer limits the draw and an unbound source
// reduces it to zero.
DrawableRange getDrawableRange(const RenderOperation& op)
{
    DrawableRange range;
    if (const VertexData* vd = op.vertexData) {
        range.vertexStart = vd->vertexStart;
        range.vertexCount = vd->vertexCount;
        if (!vd->vertexDeclaration || !vd->vertexBufferBinding) {
            range.vertexCount = 0;
        } else {
            for (const VertexElement& element : vd->vertexDeclaration->getElements()) {
                const VertexBufferBinding& binding = *vd->vertexBufferBinding;
                const std::size_t holding =
                    binding.isBufferBound(element.getSource())
                        ? verticesHolding(element, *binding.getBuffer(element.getSource()), vd->vertexStart)
                        : 0;
                range.vertexCount = std::min(range.vertexCount, holding);
            }
        }
    }
    setIndexRange(op, range);
    return range;
}

// Notes what the drawable range depends on for one element. The buffer is remembered by address
// and sizes without being kept alive, so the address may only be compared later, not followed.
VertexDataShape::Element VertexDataShape::shapeOf(const VertexElement& element, const VertexBufferBinding& binding)
{
    Element shape;
    shape.source = element.getSource();
    shape.index = element.getIndex();
    shape.offset = element.getOffset();
    shape.type = element.getType();
    shape.semantic = element.getSemantic();
    if (binding.isBufferBound(shape.source)) {
        const HardwareVertexBuffer& buffer = *binding.getBuffer(shape.source);
        shape.buffer = &buffer;
        shape.bufferBytes = buffer.getSizeInBytes();
        shape.vertexSize = buffer.getVertexSize();
    }
    return shape;
}

bool VertexDataShape::matches(const VertexData& vd) const
{
    // Identity is tested before anything is followed. Once the stored declaration and binding
    // equal those of vd, they are known to be alive, because vd holds them. Missing parts never
    // match, so such data is worked out anew on each draw.
    if (&vd != data || vd.vertexDeclaration.get() != declaration || vd.vertexBufferBinding.get() != binding ||
        !declaration || !binding || vd.vertexStart != vertexStart || vd.vertexCount != vertexCount)
        return false;
    const VertexDeclaration::VertexElementList& list = declaration->getElements();
    // Data with more elements than the fixed array can hold was not recorded in full and must not
    // match.
    if (list.size() != elementCount || elementCount > MAX_ELEMENTS)
        return false;
    // Each element's buffer is looked up once for the elements of one source in a row.
    const HardwareVertexBuffer* buffer = nullptr;
    for (std::size_t i = 0; i < elementCount; ++i) {
        const VertexElement& now = list[i];
        const Element& was = elements[i];
        if (now.getSource() != was.source || now.getIndex() != was.index || now.getOffset() != was.offset ||
            now.getType() != was.type || now.getSemantic() != was.semantic)
            return false;
        // Elements of one source usually stand together, so the lookup is repeated only when the
        // source changes from the previous element.
        if (i == 0 || now.getSource() != list[i - 1].getSource())
            buffer = binding->isBufferBound(was.source) ? binding->getBuffer(was.source).get() : nullptr;
        // A buffer made where a destroyed one was is told by its sizes, which are all a draw reads of it here.
        if (buffer != was.buffer ||
            (buffer && (buffer->getSizeInBytes() != was.bufferBytes || buffer->getVertexSize() != was.vertexSize)))
            return false;
    }
    return true;
}

void VertexDataShape::take(const VertexData& vd)
{
    data = &vd;
    declaration = vd.vertexDeclaration.get();
    binding = vd.vertexBufferBinding.get();
    vertexStart = vd.vertexStart;
    vertexCount = vd.vertexCount;
    elementCount = declaration ? declaration->getElementCount() : 0;
    // The element count is stored even when the elements are not, which lets matches refuse this
    // data.
    if (!declaration || !binding || elementCount > MAX_ELEMENTS)
        return;
    for (std::size_t i = 0; i < elementCount; ++i)
        elements[i] = shapeOf(declaration->getElements()[i], *binding);
}

// --- RenderQueue ---

void RenderQueue::clear()
{
    // Clearing the lists keeps their storage, so a queue reused for the next frame seldom needs to
    // allocate.
    for (Group* group : {&scene, &overlays}) {
        group->solid.clear();
        group->transparent.clear();
    }
    prefix = Matrix4::IDENTITY;
    inOverlays = false;
}

// Switches the queue over: whatever is added from here until clear goes to the overlay lists, with
// this matrix applied after its own world transform.
void RenderQueue::beginOverlays(const Matrix4& overlayPrefix)
{
    prefix = overlayPrefix;
    inOverlays = true;
}

// Queues a renderable for this frame, or skips it silently when it has no material or no usable
// technique. The entry keeps plain pointers to the renderable and the technique, so both must live
// until render has run.
void RenderQueue::addRenderable(Renderable* renderable)
{
    const MaterialPtr& material = renderable->getMaterial();
    const Technique* technique = material ? material->getBestTechnique() : nullptr;
    if (!technique)
        return;
    Matrix4 world;
    renderable->getWorldTransforms(&world);
    if (inOverlays)
        world = prefix * world;
    Group& group = inOverlays ? overlays : scene;
    std::vector<Entry>& list = technique->isTransparent() ? group.transparent : group.solid;
    // The list size before insertion becomes the entry's position, used later to break ties. The
    // depth stays 0 here because it depends on the camera given to render.
    Entry& entry = list.emplace_back(Entry{renderable, world, 0, list.size(), technique, RenderOperation()});
    renderable->getRenderOperation(entry.operation);
}

std::size_t RenderQueue::size() const
{
    return scene.solid.size() + scene.transparent.size() + overlays.solid.size() + overlays.transparent.size();
}

void RenderQueue::renderGroup(Group& group, RenderSystem& system, const Camera& camera)
{
    // Only transparent entries need a depth: they blend with what is behind them and so must go
    // from far to near. Solid ones keep the order in which they were queued. An infinite depth
    // puts an entry first.
    for (Entry& entry : group.transparent) {
        entry.depth = entry.renderable->getSquaredViewDepth(&camera);
        if (std::isnan(entry.depth)) // a NaN would break the ordering the sort relies on
            entry.depth = std::numeric_limits<Real>::infinity();
    }
    // std::sort with the queue position as tie-break: stable without the buffer std::stable_sort allocates.
    std::sort(group.transparent.begin(), group.transparent.end(), [](const Entry& a, const Entry& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
    });
    for (const std::vector<Entry>* list : {&group.solid, &group.transparent}) {
        for (const Entry& entry : *list) {
            // All passes of one entry are drawn before the next entry starts, so later passes land
            // on top of their own object's earlier ones.
            for (unsigned short p = 0; p < entry.technique->getNumPasses(); ++p)
                system._render(*entry.renderable, entry.operation, *entry.technique->getPass(p), entry.world);
        }
    }
}

void RenderQueue::render(RenderSystem& system, const Camera& camera)
{
    renderGroup(scene, system, camera);
    // The backend is told about overlays only after the scene is complete, and only if
    // beginOverlays was called for this frame.
    if (inOverlays) {
        system._beginOverlays();
        renderGroup(overlays, system, camera);
    }
}

// --- Viewport ---

Viewport::Viewport(Camera* camera, RenderTarget* target, Real left, Real top, Real width, Real height, int zOrder)
    : camera(nullptr), target(target), left(left), top(top), width(width), height(height), zOrder(zOrder)
{
    // The member starts as null so that setCamera finds no previous camera to release.
    setCamera(camera);
}

Viewport::~Viewport()
{
    // Lets the camera move on to another viewport that shows it, or to none, before this one is
    // gone.
    setCamera(nullptr);
}

void Viewport::setCamera(Camera* newCamera)
{
    Camera* old = camera;
    camera = newCamera;
    // A camera may show in several viewports; it must never be left pointing at one that dropped it.
    if (old && old->getViewport() == this) {
        // The member has already changed, so the search does not return this viewport for the
        // camera it dropped. This target is searched first, then the others through Root; if
        // nothing is found, the camera is told null.
        Viewport* other = target->_findViewport(old);
        if (!other) {
            if (Root* root = Root::getSingletonPtr())
                other = root->_findViewport(old);
        }
        old->_notifyViewport(other);
    }
    if (camera)
        camera->_notifyViewport(this);
}

// Worked out from the target's current size on each call, so a resize needs no change to the
// viewport. A left of 0.25 on a target 1366 wide is 341.5 and rounds to 342.
int Viewport::getActualLeft() const
{
    return roundPixels(left, target->getWidth());
}

int Viewport::getActualTop() const
{
    return roundPixels(top, target->getHeight());
}

int Viewport::getActualWidth() const
{
    return roundPixels(width, target->getWidth());
}

int Viewport::getActualHeight() const
{
    return roundPixels(height, target->getHeight());
}

// Renders the camera's scene into this viewport; without a camera it does nothing.
void Viewport::update()
{
    if (!camera)
        return;
    SceneManager* scene = camera->getSceneManager();
    if (!scene)
        TARN_EXCEPT(ERR_INVALID_STATE, "camera '" + camera->getName() + "' belongs to no scene manager");
    // A camera shown in several viewports may still point at another one, so it is aimed at this
    // one before every render.
    camera->_notifyViewport(this);
    scene->_renderScene(camera, this);
}

// --- RenderTarget ---

RenderTarget::RenderTarget(const String& name, unsigned int width, unsigned int height)
    : name(name), width(width), height(height)
{
}

RenderTarget::~RenderTarget()
{
    // Done here while the target is still whole, because a dying viewport calls back into it to
    // search the list.
    removeAllViewports();
}

void RenderTarget::resize(unsigned int newWidth, unsigned int newHeight)
{
    width = newWidth;
    height = newHeight;
}

Viewport* RenderTarget::addViewport(Camera* camera, int zOrder, Real left, Real top, Real vpWidth, Real vpHeight)
{
    // Kept sorted by z-order, so that update and getViewport go in z-order.
    auto at = std::find_if(viewports.begin(), viewports.end(),
                           [zOrder](const std::unique_ptr<Viewport>& vp) { return vp->getZOrder() >= zOrder; });
    // Tested before the viewport is made, so a refused request leaves the camera pointing where it
    // did.
    if (at != viewports.end() && (*at)->getZOrder() == zOrder)
        TARN_EXCEPT(ERR_DUPLICATE_ITEM,
                    "render target '" + name + "' has a viewport at z-order " + std::to_string(zOrder) + " already");
    auto viewport = std::make_unique<Viewport>(camera, this, left, top, vpWidth, vpHeight, zOrder);
    // Goes in front of the first higher z-order: adding 3 to viewports at 0 and 5 puts it between
    // them.
    return viewports.insert(at, std::move(viewport))->get();
}

// The index is the position in z-order, not the z-order itself, so it may shift when another
// viewport is added.
Viewport* RenderTarget::getViewport(unsigned short index) const
{
    if (index >= viewports.size())
        TARN_EXCEPT(ERR_INVALIDPARAMS, "render target '" + name + "' has no viewport " + std::to_string(index));
    return viewports[index].get();
}

void RenderTarget::removeAllViewports()
{
    // One at a time, each out of the list before it dies: a dying viewport looks for others showing its camera.
    while (!viewports.empty()) {
        std::unique_ptr<Viewport> viewport = std::move(viewports.back());
        viewports.pop_back();
    }
}

Viewport* RenderTarget::_findViewport(const Camera* camera) const
{
    for (const std::unique_ptr<Viewport>& viewport : viewports) {
        if (viewport->getCamera() == camera)
            return viewport.get();
    }
    return nullptr;
}

void RenderTarget::update()
{
    // Lower z-orders render first, so higher ones appear over them where they overlap.
    for (const std::unique_ptr<Viewport>& viewport : viewports)
        viewport->update();
}

} // namespace Tarn
