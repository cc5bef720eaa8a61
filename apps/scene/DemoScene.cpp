/*
 * Builds the demo's scene and plays it over time. The constructor makes the target, the camera and
 * the materials, then the objects and the helpers that act on them. Two ways of driving share
 * these: update takes a fraction of the scripted orbit and derives camera, ghosting, fades, target
 * size and waves from it, while setGhosted, advance and wave run effects by elapsed time for an
 * interactive caller. The member time keeps the last fraction, so that update can tell which
 * scripted events fall between two calls and when a new orbit has begun.
 */
#include "DemoScene.h"

#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <ostream>

namespace Demo {

using namespace Tarn;

namespace {

constexpr int linePoints = 64;

// The orbit's parts, in seconds of scene time (DemoScene::orbitSeconds in all).
constexpr float turnEnd = 4;    // a half turn about the scene, the crate and the glass fading
constexpr float snapsStart = 4; // then a snap to each axis view, one every snapSlot seconds
// Six slots of 5/6 second fill the 5 seconds from snapsStart to climbStart.
constexpr float snapSlot = 5.0f / 6;
// Shorter than a slot, so the camera rests a third of a second on each view and the last snap has
// ended before the climb begins.
constexpr float snapSeconds = 0.5f;
// The view from below comes last because the climb starts from there.
constexpr ViewAxis views[] = {ViewAxis::PositiveZ, ViewAxis::PositiveX, ViewAxis::NegativeZ,
                              ViewAxis::NegativeX, ViewAxis::PositiveY, ViewAxis::NegativeY};
constexpr float climbStart = 9; // then up from below and on round the scene
constexpr float climbSeconds = 1.5f;
constexpr float ghostStart = 10;   // everything but the pillars and the compass fades to a ghost
constexpr float restoreStart = 12; // and back
constexpr float ghostSeconds = 1;
constexpr float ghostTransparency = 0.85f;
constexpr float resizeStart = 14.5f;     // the target grows wider and lower to the end
constexpr float turnRate = Math::PI / 4; // radians a second about the scene
const Vector3 lookAt(0, 40, 0);
// The height is measured from y = 0, not from lookAt, so the camera stands 280 above the point it
// looks at.
constexpr float orbitRadius = 700, orbitHeight = 320;

// Where the climb from the view from below stands at that second: turned about +Y from the +Z side, and
// raised from straight below to the height of the first half turn.
float climbYaw(float seconds)
{
    return turnRate * (seconds - climbStart);
}
float climbPitch(float seconds)
{
    // The pitch of the first half turn: atan2(280, 700), about 22 degrees. The climb eases from
    // -90 degrees at second 9 to this at 10.5.
    const float top = std::atan2(orbitHeight - lookAt.y, orbitRadius);
    return -Math::HALF_PI + (top + Math::HALF_PI) * Math::SmoothStep(climbStart, climbStart + climbSeconds, seconds);
}

// Whether the second due falls within this frame's stretch of time.
bool due(float second, float previous, float seconds)
{
    // The start is left out and the end included, so an event on the border of two frames fires
    // once: 4 is due in 3.9 to 4.0, but not in 4.0 to 4.1.
    return previous < second && second <= seconds;
}

Vector3 linePoint(int i, float t)
{
    // Dividing by one less than the count puts the first point at -300 and the last at 300.
    const float x = -300.0f + 600.0f * static_cast<float>(i) / (linePoints - 1);
    // The height stays within 100 to 180. As t goes from 0 to 1 the phase makes two whole turns,
    // so the line ends in the shape it began with.
    return {x, 140.0f + 40.0f * std::sin(x / 60.0f + t * Math::TWO_PI * 2), -200.0f};
}

void describeEntity(std::ostream& out, const char* label, const Entity& entity)
{
    out << "  " << label << ":";
    for (unsigned int i = 0; i < entity.getNumSubEntities(); ++i) {
        const SubEntity& sub = *entity.getSubEntity(i);
        const MaterialPtr& material = sub.getMaterial();
        out << ' ' << sub.getMaterialName();
        // An entity part without a material is listed by its material name alone.
        if (material) {
            const ColourValue& d = material->getTechnique(0)->getPass(0)->getDiffuse();
            out << " (" << d.r << ' ' << d.g << ' ' << d.b << ' ' << d.a << ')';
        }
    }
    out << '\n';
}

} // namespace

StreamedMesh::StreamedMesh() : SimpleRenderable("streamed")
{
    streams.PrepareForDevice();
    streams.MakeRenderOperation(renderOperation);
    renderOperation.operationType = RenderOperation::OT_TRIANGLE_LIST;
    renderOperation.useIndexes = true;
    setMaterial("Demo/Streamed");
    // The indexes are built once, since update moves the vertices but not how they join. The loops
    // stop one short of the edge because a quad reaches to the next column and row.
    for (int y = 0; y + 1 < gridSize; ++y)
        for (int x = 0; x + 1 < gridSize; ++x) {
            // Indexes are 16 bits wide, so gridSize may be at most 256: 256 * 256 vertices use up
            // the range.
            const auto v = static_cast<std::uint16_t>(y * gridSize + x);
            // Two triangles share the diagonal from v + 1 to v + gridSize, and both wind the same
            // way, counter-clockwise seen from above.
            const std::uint16_t quad[6] = {v,
                                           static_cast<std::uint16_t>(v + gridSize),
                                           static_cast<std::uint16_t>(v + 1),
                                           static_cast<std::uint16_t>(v + 1),
                                           static_cast<std::uint16_t>(v + gridSize),
                                           static_cast<std::uint16_t>(v + gridSize + 1)};
            indexes.insert(indexes.end(), quad, quad + 6);
        }
}

StreamedMesh::~StreamedMesh()
{
    streams.ReleaseForDevice();
}

void StreamedMesh::update(float phase)
{
    // Clearing keeps the capacity, so later updates refill the same storage.
    positions.clear();
    normals.clear();
    texcoords.clear();
    colours.clear();
    const float spacing = 20.0f;
    for (int y = 0; y < gridSize; ++y)
        for (int x = 0; x < gridSize; ++x) {
            const float px = (float(x) - gridSize * 0.5f) * spacing, pz = (float(y) - gridSize * 0.5f) * spacing;
            // The height stays within 15 either way, inside the 20 given to the bounding box
            // below.
            const float h = 15.0f * std::sin(px / 40.0f + phase) * std::cos(pz / 40.0f + phase);
            positions.insert(positions.end(), {px, h, pz});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            texcoords.insert(texcoords.end(), {float(x) / (gridSize - 1), float(y) / (gridSize - 1)});
            const float u = float(x) / (gridSize - 1), w = float(y) / (gridSize - 1);
            colours.push_back(ColourValue(0.2f + 0.8f * u, 0.3f, 0.2f + 0.8f * w).getAsRGBA());
        }
    // A count of vertices, not of array elements: each has three floats of position and of normal,
    // two of texture coordinate and one packed colour.
    const unsigned int count = gridSize * gridSize;
    streams.StartStream();
    streams.AddNewStream(QSS_POSITION, positions.data(), count);
    streams.AddNewStream(QSS_NORMAL, normals.data(), count);
    streams.AddNewStream(QSS_DIFFUSE, colours.data(), count);
    streams.AddNewStream(QSS_TEXCOORD0, texcoords.data(), count);
    streams.AddIndexStream(HardwareIndexBuffer::IT_16BIT, indexes.data(), static_cast<unsigned int>(indexes.size()));
    streams.EndStram();
    // The stream buffers keep their capacity as counts: draw only what was written.
    renderOperation.vertexData->vertexCount = count;
    renderOperation.indexData->indexCount = indexes.size();
    const float extent = spacing * gridSize / 2;
    boundingBox.setExtents(Vector3(-extent, -20, -extent), Vector3(extent, 20, extent));
}

void StreamedMesh::describe(std::ostream& out) const
{
    out << "  streamed mesh:";
    for (const VertexElement& e : renderOperation.vertexData->vertexDeclaration->getElements())
        out << " [source " << e.getSource() << " type " << e.getType() << " semantic " << e.getSemantic() << " index "
            << e.getIndex() << ']';
    out << ", " << renderOperation.vertexData->vertexCount << " vertices, " << renderOperation.indexData->indexCount
        << " indexes\n";
}

Real StreamedMesh::getSquaredViewDepth(const Camera* cam) const
{
    // The node is used unchecked, so the mesh must be attached to one before its depth is asked
    // for.
    return (cam->getDerivedPosition() - getParentSceneNode()->_getDerivedPosition()).squaredLength();
}

DemoScene::DemoScene(Root& root, unsigned int width, unsigned int height) : width(width), height(height)
{
    // The constructor's width and height stay in the members as the base size, which a new orbit
    // returns to and the late resizing scales from.
    target = root.createRenderTarget("demo", width, height);
    scene = root.createSceneManager("demo");
    scene->setAmbientLight(ColourValue(0.35f, 0.35f, 0.35f));
    scene->setDirectionalLight(Vector3(-0.4f, -1.0f, -0.6f), ColourValue(0.8f, 0.8f, 0.8f));
    camera = scene->createCamera("orbit");
    camera->setNearClipDistance(5);
    camera->setFarClipDistance(5000);
    target->addViewport(camera)->setBackgroundColour(ColourValue(0.12f, 0.14f, 0.18f));

    // Materials the library expects the application to supply, and the demo's own.
    makeMaterial("BaseWhite", ColourValue::White);
    makeMaterial("BaseWhiteNoLighting", ColourValue(1.0f, 0.95f, 0.3f), false);
    makeMaterial("Examples/Compass", ColourValue::White, false);
    makeMaterial("Demo/Crate", ColourValue(0.9f, 0.55f, 0.2f));
    makeMaterial("Demo/Glass", ColourValue(0.3f, 0.6f, 1.0f));
    makeMaterial("Demo/Pin", ColourValue(1.0f, 0.3f, 0.6f));
    makeMaterial("Demo/Streamed", ColourValue::White);

    MeshManager& meshes = MeshManager::getSingleton();
    SceneNode* world = scene->getRootSceneNode();
    // Two boxes share one material; only the first fades.
    meshes.createBox("crate", Vector3(120, 120, 120), "Demo/Crate");
    fader = scene->createEntity("fader", "crate");
    twin = scene->createEntity("twin", "crate");
    world->createChildSceneNode("faderNode", Vector3(-150, 60, 0))->attachObject(fader);
    world->createChildSceneNode("twinNode", Vector3(150, 60, 0))->attachObject(twin);
    fade = std::make_unique<EntityMaterialInstance>(fader);

    // A shared material given manual alpha for a while: both pillars change together.
    meshes.createBox("pillar", Vector3(60, 200, 60), "Demo/Glass");
    // These two are also the list that both ghosting calls leave untouched.
    kept = {scene->createEntity("pillarA", "pillar"), scene->createEntity("pillarB", "pillar")};
    world->createChildSceneNode("pillarA", Vector3(-60, 100, 200))->attachObject(kept[0]);
    world->createChildSceneNode("pillarB", Vector3(60, 100, 200))->attachObject(kept[1]);
    glass = std::make_unique<MaterialTransparencyHelper>("Demo/Glass");

    line = std::make_unique<Line3D>();
    // The points are added once here; moveLine later changes them in place, so their number stays
    // linePoints.
    for (int i = 0; i < linePoints; ++i)
        line->addPoint(linePoint(i, 0));
    line->drawLines();
    world->createChildSceneNode("lineNode")->attachObject(line.get());

    streamed = std::make_unique<StreamedMesh>();
    // Fills the buffers and the bounding box before the mesh joins the scene.
    streamed->update(0);
    world->createChildSceneNode("streamedNode", Vector3(0, -10, 0))->attachObject(streamed.get());

    MeshPtr pinMesh = meshes.createBox("pin", Vector3(8, 8, 8), "Demo/Pin");
    pinned = std::make_unique<ScreenCoordObject>("pinned", pinMesh, scene);
    pinned->create();
    pinned->getParentSceneNode()->setOrientation(
        Quaternion(Radian::fromDegrees(30), Vector3(1, 1, 0).normalisedCopy()));
    pinned->setScreenPosition(70, 70);
    pinned->setScreenDepth(30);
    // Added to the root by hand, so the destructor takes it off and deletes it by hand too.
    scene->getRootSceneNode()->addChild(pinned->getParentSceneNode());

    // Further from the corner than its radius, so that the letters stay whole whichever way it turns.
    compass.setAnchor({ScreenCorner::BottomRight, compassMargin, compassMargin});
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setScreenDepth(1300);
    compass.setPixelSize(compassPixelSize);
    compass.create("compass");

    navigator = std::make_unique<CameraNavigator>(camera, lookAt);
    // The target has this size already; the call is for the camera's aspect ratio, which has not
    // been set up to here.
    resize(width, height);
}

DemoScene::~DemoScene()
{
    compass.destory();
    // The node is fetched while pinned still exists, taken off its parent so that no dangling
    // child remains, and deleted after the object that used it.
    SceneNode* pinNode = pinned->getParentSceneNode();
    pinNode->getParentSceneNode()->removeChild(pinNode);
    pinned.reset();
    delete pinNode;
}

void DemoScene::update(float t)
{
    const float seconds = t * orbitSeconds;
    float previous = time * orbitSeconds;
    // A smaller fraction than last time means that the orbit has started over. Restoring over 0
    // seconds drops a ghosting at once instead of fading it, and previous goes to 0 so that the
    // events fire again.
    if (t < time) {
        // A new orbit: as at the start.
        previous = 0;
        ghosting.restore(0);
        ghosting.update(0);
        resize(width, height);
    }
    time = t;
    moveCamera(seconds, previous);
    ghost(seconds, previous);

    // Through the first half turn the crate fades out and back in, and the glass takes manual alpha for a
    // while; the crate is left opaque once the turn is over, for the ghosting to take over.
    const float angle = Math::TWO_PI * std::min(seconds, turnEnd) / turnEnd;
    // Testing previous, not seconds, lets the frame that crosses turnEnd still write the final 0.
    // The transparency goes from 0 to 1 at second 2 and back to 0 at second 4.
    if (previous < turnEnd)
        fade->setTransparency(0.5f - 0.5f * std::cos(angle));
    const bool glassOn = seconds >= turnEnd / 4 && seconds < turnEnd * 3 / 4;
    glass->setManualAlphaEnabled(glassOn);
    // Manual alpha is on from second 1 to 3, and in that time swings twice from 0.9 down to 0.1
    // and back.
    if (glassOn)
        glass->setManualAlphaValue(0.5f + 0.4f * std::cos(angle * 4));

    if (seconds >= resizeStart) {
        // Runs from 0 to 1 over the last stretch. It scales the base size, not the current one, so
        // the steps do not build up: 640 x 480 heads for 864 x 360.
        const float grown = (seconds - resizeStart) / (orbitSeconds - resizeStart);
        resize(static_cast<unsigned int>(std::lround(width * (1 + 0.35f * grown))),
               static_cast<unsigned int>(std::lround(height * (1 - 0.25f * grown))));
    }

    moveLine(t);
    streamed->update(angle * 2);
}

void DemoScene::moveLine(float t)
{
    for (int i = 0; i < linePoints; ++i)
        line->updatePoint(static_cast<unsigned short>(i), linePoint(i, t));
    // Called once after the whole line has been changed, with the address of its first point.
    line->updateLine(&line->getPoint(0));
}

void DemoScene::setGhosted(bool ghosted)
{
    if (ghosted)
        ghosting.ghost(scene, kept, ghostTransparency, ghostSeconds);
    else
        ghosting.restore(ghostSeconds);
}

void DemoScene::advance(float seconds)
{
    // Leaves the member time alone: this is the interactive clock, apart from the script that
    // update follows.
    navigator->update(seconds);
    ghosting.update(seconds);
}

void DemoScene::wave(float t)
{
    moveLine(t);
    // The same two turns as in linePoint, so mesh and line both close their loop when t wraps from
    // 1 to 0.
    streamed->update(t * Math::TWO_PI * 2);
}

void DemoScene::resize(unsigned int newWidth, unsigned int newHeight)
{
    // The new size is not stored in width and height, so the base size survives. The new height
    // must not be 0, as the ratio divides by it.
    target->resize(newWidth, newHeight);
    camera->setAspectRatio(float(newWidth) / float(newHeight));
}

void DemoScene::moveCamera(float seconds, float previous)
{
    if (seconds < turnEnd) {
        // Starts on the +Z side and reaches the -Z side after 4 seconds. The position is set
        // outright here, without the navigator, so this part does not depend on earlier frames.
        const float angle = turnRate * seconds;
        camera->setPosition(
            lookAt + Vector3(orbitRadius * std::sin(angle), orbitHeight - lookAt.y, orbitRadius * std::cos(angle)));
        camera->lookAt(lookAt);
        return;
    }
    // Each snap starts at its own second within the frame's stretch of time.
    float at = std::max(previous, snapsStart);
    for (std::size_t i = 0; i < std::size(views); ++i) {
        const float second = snapsStart + snapSlot * static_cast<float>(i);
        if (due(second, previous, seconds)) {
            // The running snap gets its time up to the new one's start, and the new one gets the
            // rest. For a frame from 4.8 to 4.9 the snap at 4.833 is given about 0.067 seconds, so
            // the motion does not hang on the frame rate.
            navigator->update(second - at);
            at = second;
            navigator->snapTo(views[i], snapSeconds);
        }
    }
    navigator->update(seconds - at);
    if (seconds > climbStart) {
        // The orbit adds up the differences, so the camera stands where the climb says at every second.
        const float from = std::max(previous, climbStart);
        const float perPixel = navigator->getOrbitSpeed().valueRadians();
        // orbit takes a drag in pixels, so the change in radians is divided by the radians one
        // pixel turns.
        navigator->orbit(-(climbYaw(seconds) - climbYaw(from)) / perPixel,
                         (climbPitch(seconds) - climbPitch(from)) / perPixel);
    }
}

void DemoScene::ghost(float seconds, float previous)
{
    // As with the snaps, the frame's time is cut at each event. Should one frame span both, the
    // ghosting still gets its 2 seconds before the restoring begins.
    float at = previous;
    if (due(ghostStart, previous, seconds)) {
        ghosting.update(ghostStart - at);
        at = ghostStart;
        ghosting.ghost(scene, kept, ghostTransparency, ghostSeconds);
    }
    if (due(restoreStart, previous, seconds)) {
        ghosting.update(restoreStart - at);
        at = restoreStart;
        ghosting.restore(ghostSeconds);
    }
    ghosting.update(seconds - at);
}

void DemoScene::describe(std::ostream& out) const
{
    out << "  fade " << fade->getTransparency() << ", manual alpha "
        << (glass->getManualAlphaEnabled() ? "on " : "off ") << glass->getManualAlphaValue() << '\n';
    const std::optional<ViewAxis> view = navigator->getView();
    // Indexed by the value of ViewAxis, so the names must stand in the order of its enumerators.
    static const char* const viewNames[] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
    // The twin stands for the ghosted objects here: it is not among those kept, and the scripted
    // fade does not touch it.
    out << "  view " << (view ? viewNames[static_cast<int>(*view)] : "free") << ", ghost "
        << ghosting.getTransparency(twin) << ", target " << target->getWidth() << 'x' << target->getHeight() << '\n';
    describeEntity(out, "fader", *fader);
    describeEntity(out, "twin ", *twin);
    streamed->describe(out);
    const Vector3 pin = pinned->getParentSceneNode()->getPosition();
    out << "  pinned mesh at (" << pin.x << ' ' << pin.y << ' ' << pin.z << "), line box "
        << line->getBoundingBox().getMinimum().y << " .. " << line->getBoundingBox().getMaximum().y << '\n';
}

} // namespace Demo
