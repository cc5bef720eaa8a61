/*
 * Builds the demo scene, moves it to a given point of a looping camera orbit and prints the state
 * that results. The DemoScene constructor makes the materials first, then the meshes and entities
 * that name them, then the helpers that work on those entities. Each update computes camera,
 * transparency, line and grid from t alone, with whole numbers of cycles per orbit, so the motion
 * at t = 1 would meet t = 0. StreamedMesh builds its indexes once and refills its vertex arrays at
 * each update. The destructor takes apart by hand the compass and the pinned mesh's node.
 */
#include "DemoScene.h"

#include "Shapes.h"

#include <cmath>
#include <ostream>

namespace Demo {

using namespace Tarn;

namespace {

// The constructor adds this many points and update rewrites the same number, so both loops have to
// keep using this one constant.
constexpr int linePoints = 64;

// Point i of a sine wave across the scene: i = 0 gives x = -300 and i = 63 gives x = 300, because
// the division is by the number of gaps, not of points. The height stays between 100 and 180. The
// phase grows by two full turns while t goes from 0 to 1, so the wave closes with the orbit.
Vector3 linePoint(int i, float t)
{
    const float x = -300.0f + 600.0f * static_cast<float>(i) / (linePoints - 1);
    return {x, 140.0f + 40.0f * std::sin(x / 60.0f + t * Math::TWO_PI * 2), -200.0f};
}

// Prints the material each sub-entity shows now, with the diffuse colour of its first pass, so a
// faded entity can be told from one that still shows the shared material. A sub-entity with a null
// material prints its name alone.
void describeEntity(std::ostream& out, const char* label, const Entity& entity)
{
    out << "  " << label << ":";
    for (unsigned int i = 0; i < entity.getNumSubEntities(); ++i) {
        const SubEntity& sub = *entity.getSubEntity(i);
        const MaterialPtr& material = sub.getMaterial();
        out << ' ' << sub.getMaterialName();
        if (material) {
            const ColourValue& d = material->getTechnique(0)->getPass(0)->getDiffuse();
            out << " (" << d.r << ' ' << d.g << ' ' << d.b << ' ' << d.a << ')';
        }
    }
    out << '\n';
}

} // namespace

// Sets up what stays the same for the life of the mesh: the render operation, the material and the
// triangle indexes. The material "Demo/Streamed" is set by name here, and DemoScene makes it
// before it constructs this object.
StreamedMesh::StreamedMesh() : SimpleRenderable("streamed")
{
    streams.PrepareForDevice();
    // update writes through the vertexData and indexData of this operation, so it must be made
    // before the first update.
    streams.MakeRenderOperation(renderOperation);
    renderOperation.operationType = RenderOperation::OT_TRIANGLE_LIST;
    renderOperation.useIndexes = true;
    setMaterial("Demo/Streamed");
    for (int y = 0; y + 1 < gridSize; ++y)
        for (int x = 0; x + 1 < gridSize; ++x) {
            // v is the corner of a grid cell with the lowest index, and the cell becomes two
            // triangles sharing the edge from v + 1 to v + gridSize. Cell 0 gives 0, 12, 1 and 1,
            // 12, 13. The loops stop one short of the last row and column, so the largest index is
            // 143, well within 16 bits, and the 121 cells make 726 indexes.
            const auto v = static_cast<std::uint16_t>(y * gridSize + x);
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

// Refills the four vertex arrays, streams them with the unchanged indexes, then corrects the draw
// counts and the bounding box. A phase larger by a full turn gives the same surface.
void StreamedMesh::update(float phase)
{
    // Clearing keeps the vectors' capacity, so later updates refill the same storage without
    // allocating again.
    positions.clear();
    normals.clear();
    texcoords.clear();
    colours.clear();
    const float spacing = 20.0f;
    for (int y = 0; y < gridSize; ++y)
        for (int x = 0; x < gridSize; ++x) {
            // With 12 vertices a side, 20 apart, px and pz run from -120 to 100.
            const float px = (float(x) - gridSize * 0.5f) * spacing, pz = (float(y) - gridSize * 0.5f) * spacing;
            const float h = 15.0f * std::sin(px / 40.0f + phase) * std::cos(pz / 40.0f + phase);
            positions.insert(positions.end(), {px, h, pz});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            texcoords.insert(texcoords.end(), {float(x) / (gridSize - 1), float(y) / (gridSize - 1)});
            const float u = float(x) / (gridSize - 1), w = float(y) / (gridSize - 1);
            colours.push_back(ColourValue(0.2f + 0.8f * u, 0.3f, 0.2f + 0.8f * w).getAsRGBA());
        }
    // Each array above holds exactly one entry per vertex for this count: three floats of position
    // and normal, two of texture coordinate, one packed colour.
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
    // The box reaches 120 each way, which covers every px and pz, and 20 up and down, which leaves
    // room around waves of at most 15. getBoundingRadius is computed from this box.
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

// Leaves the distance squared, which spares a square root. The mesh must be attached to a scene
// node, since its parent node is dereferenced here.
Real StreamedMesh::getSquaredViewDepth(const Camera* cam) const
{
    return (cam->getDerivedPosition() - getParentSceneNode()->_getDerivedPosition()).squaredLength();
}

DemoScene::DemoScene(Root& root, unsigned int width, unsigned int height) : root(root)
{
    target = root.createRenderTarget("demo", width, height);
    scene = root.createSceneManager("demo");
    scene->setAmbientLight(ColourValue(0.35f, 0.35f, 0.35f));
    scene->setDirectionalLight(Vector3(-0.4f, -1.0f, -0.6f), ColourValue(0.8f, 0.8f, 0.8f));
    camera = scene->createCamera("orbit");
    camera->setNearClipDistance(5);
    camera->setFarClipDistance(5000);
    // Both sides are converted before dividing: in whole numbers 640 / 480 would give 1.
    camera->setAspectRatio(float(width) / float(height));
    target->addViewport(camera)->setBackgroundColour(ColourValue(0.12f, 0.14f, 0.18f));

    // Materials the library expects the application to supply, and the demo's own.
    makeMaterial("BaseWhite", ColourValue::White);
    makeMaterial("BaseWhiteNoLighting", ColourValue(1.0f, 0.95f, 0.3f), false);
    makeMaterial("Examples/Compass", ColourValue::White, false);
    makeMaterial("Demo/Crate", ColourValue(0.9f, 0.55f, 0.2f));
    makeMaterial("Demo/Glass", ColourValue(0.3f, 0.6f, 1.0f));
    makeMaterial("Demo/Pin", ColourValue(1.0f, 0.3f, 0.6f));
    makeMaterial("Demo/Streamed", ColourValue::White);

    SceneNode* world = scene->getRootSceneNode();
    // Two boxes share one material; only the first fades.
    makeBoxMesh("crate", Vector3(120, 120, 120), {"Demo/Crate"});
    fader = scene->createEntity("fader", "crate");
    twin = scene->createEntity("twin", "crate");
    world->createChildSceneNode("faderNode", Vector3(-150, 60, 0))->attachObject(fader);
    world->createChildSceneNode("twinNode", Vector3(150, 60, 0))->attachObject(twin);
    fade = std::make_unique<EntityMaterialInstance>(fader);

    // A shared material given manual alpha for a while: both pillars change together.
    makeBoxMesh("pillar", Vector3(60, 200, 60), {"Demo/Glass"});
    world->createChildSceneNode("pillarA", Vector3(-60, 100, 200))
        ->attachObject(scene->createEntity("pillarA", "pillar"));
    world->createChildSceneNode("pillarB", Vector3(60, 100, 200))
        ->attachObject(scene->createEntity("pillarB", "pillar"));
    glass = std::make_unique<MaterialTransparencyHelper>("Demo/Glass");

    line = std::make_unique<Line3D>();
    // All points are added before the lines are drawn; afterwards update only moves these points
    // and adds none.
    for (int i = 0; i < linePoints; ++i)
        line->addPoint(linePoint(i, 0));
    line->drawLines();
    world->createChildSceneNode("lineNode")->attachObject(line.get());

    streamed = std::make_unique<StreamedMesh>();
    // The first update gives the mesh its vertices, counts and bounding box before it joins the
    // scene.
    streamed->update(0);
    world->createChildSceneNode("streamedNode", Vector3(0, -10, 0))->attachObject(streamed.get());

    MeshPtr pinMesh = makeBoxMesh("pin", Vector3(8, 8, 8), {"Demo/Pin"});
    pinned = std::make_unique<ScreenCoordObject>("pinned", pinMesh, scene);
    // create must come before the calls below, which use the object's parent node.
    pinned->create();
    pinned->getParentSceneNode()->setOrientation(
        Quaternion(Radian::fromDegrees(30), Vector3(1, 1, 0).normalisedCopy()));
    pinned->setScreenPosition(70, 70);
    pinned->setScreenDepth(30);
    scene->getRootSceneNode()->addChild(pinned->getParentSceneNode());

    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setObjectScale(0.25f);
    compass.setScreenDepth(1300);
    compass.create("compass");
    // The sizes become int before the subtraction because a side may be under 90: a width of 16
    // gives -74, where unsigned arithmetic would wrap to a huge number.
    compass.setScreenPosition(static_cast<int>(width) - 90, static_cast<int>(height) - 90);
}

// The pinned object's node is fetched while the object still exists, unhooked from its own parent,
// and deleted only after the object is gone. The remaining helpers are destroyed after this body,
// in reverse order of declaration.
DemoScene::~DemoScene()
{
    compass.destory();
    SceneNode* pinNode = pinned->getParentSceneNode();
    pinNode->getParentSceneNode()->removeChild(pinNode);
    pinned.reset();
    delete pinNode;
}

void DemoScene::update(float t)
{
    time = t;
    const float angle = t * Math::TWO_PI;
    // A circle of radius 700 at height 320: t = 0 puts the camera at z = 700, and t = 0.25 at x =
    // 700.
    camera->setPosition(Vector3(700 * std::sin(angle), 320, 700 * std::cos(angle)));
    camera->lookAt(Vector3(0, 40, 0));

    // Fades out and back in over the orbit.
    fade->setTransparency(0.5f - 0.5f * std::cos(angle));

    // Manual alpha through the middle of the orbit, restored afterwards.
    const bool glassOn = t >= 0.25f && t < 0.75f;
    glass->setManualAlphaEnabled(glassOn);
    if (glassOn)
        glass->setManualAlphaValue(0.5f + 0.4f * std::cos(angle * 4));

    // Every point is moved first, and updateLine follows once for the whole set.
    for (int i = 0; i < linePoints; ++i)
        line->updatePoint(static_cast<unsigned short>(i), linePoint(i, t));
    line->updateLine(&line->getPoint(0));

    streamed->update(angle * 2);
}

// Reports the state the last update left. The twin is printed beside the fader because both began
// with the same material, so a difference between the two lines comes from the fade.
void DemoScene::describe(std::ostream& out) const
{
    out << "  fade " << fade->getTransparency() << ", manual alpha "
        << (glass->getManualAlphaEnabled() ? "on " : "off ") << glass->getManualAlphaValue() << '\n';
    describeEntity(out, "fader", *fader);
    describeEntity(out, "twin ", *twin);
    streamed->describe(out);
    const Vector3 pin = pinned->getParentSceneNode()->getPosition();
    out << "  pinned mesh at (" << pin.x << ' ' << pin.y << ' ' << pin.z << "), line box "
        << line->getBoundingBox().getMinimum().y << " .. " << line->getBoundingBox().getMaximum().y << '\n';
}

} // namespace Demo
