// The driver of callgrind-budget.sh. Each section makes one call to leave first-use costs behind, then
// makes 1000 more with callgrind collecting, and dumps the counts under the section's name; the script
// turns the sections into instructions per call. Outside callgrind the requests do nothing.
#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/AnchoredScreenCoordObject.h>
#include <TarnExtension/CameraNavigator.h>
#include <TarnExtension/Compass.h>
#include <TarnExtension/EntityFader.h>
#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/Line3D.h>
#include <TarnExtension/QuickStreamOperation.h>
#include <TarnExtension/ScreenCoordObject.h>

#include <Tarn/Tarn.h>

#include <valgrind/callgrind.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Tarn;

constexpr int CALLS = 1000;

template <class Call>
void section(const char* name, Call call)
{
    call();
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < CALLS; ++i)
        call();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name);
}

// The camera notification is protected in ScreenCoordObject and public in MovableObject.
void notify(MovableObject& object, Camera* camera)
{
    object._notifyCurrentCamera(camera);
}

void screen(SceneManager& scene, Camera& camera)
{
    MeshPtr mesh =
        MeshManager::getSingleton().createManual("marker", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    mesh->createSubMesh();
    ScreenCoordObject marker("marker", mesh, &scene);
    scene.getRootSceneNode()->createChildSceneNode("markerNode")->attachObject(&marker);
    marker.setScreenPosition(200, 150);
    marker.setScreenDepth(2);
    section("ScreenCoordObject::_notifyCurrentCamera", [&] { notify(marker, &camera); });

    MaterialManager::getSingleton().create("Examples/Compass");
    Compass compass;
    compass.setSceneManager(&scene);
    compass.setCamera(&camera);
    compass.setScreenPosition(700, 500);
    compass.create("compass");
    const FrameEvent event;
    section("Compass::frameStarted", [&] { compass.frameStarted(event); });

    AnchoredScreenCoordObject anchoredMarker("anchoredMarker", mesh, &scene,
                                             ScreenAnchor{ScreenCorner::BottomRight, 100, 100});
    scene.getRootSceneNode()->createChildSceneNode("anchoredMarkerNode")->attachObject(&anchoredMarker);
    section("AnchoredScreenCoordObject::_notifyCurrentCamera", [&] { notify(anchoredMarker, &camera); });

    AnchoredCompass anchored(ScreenAnchor{ScreenCorner::BottomRight, 100, 100});
    anchored.setSceneManager(&scene);
    anchored.setCamera(&camera);
    anchored.create("anchored");
    section("AnchoredCompass::frameStarted", [&] { anchored.frameStarted(event); });

    AnchoredCompass sized(ScreenAnchor{ScreenCorner::BottomRight, 100, 100});
    sized.setSceneManager(&scene);
    sized.setCamera(&camera);
    sized.setPixelSize(40);
    sized.create("sized");
    section("AnchoredCompass::frameStarted/sized", [&] { sized.frameStarted(event); });
}

// A frame of a snap that lasts longer than the section.
void navigation(Camera& camera)
{
    const Vector3 position = camera.getPosition();
    const Quaternion orientation = camera.getOrientation();
    CameraNavigator navigator(&camera, Vector3::ZERO);
    navigator.snapTo(ViewAxis::PositiveX, 10 * CALLS);
    section("CameraNavigator::update", [&] { navigator.update(1); });
    camera.setPosition(position);
    camera.setOrientation(orientation);
}

// Stream sets of one stream of one position; the figure is the AddNewStream in each, its copy included: a
// copy this short costs what the call to it does, with no bulk to leave out.
void streams()
{
    float position[] = {1, 2, 3};
    QuickStreamOperation stream;
    stream.PrepareForDevice();
    section("AddNewStream", [&] {
        stream.StartStream();
        stream.AddNewStream(QSS_POSITION, position, 1);
    });
    stream.ReleaseForDevice();
}

// Lines of 100 and 1100 points: their difference is 1000 points, without the fixed costs.
void lines()
{
    MaterialManager::getSingleton().create("BaseWhiteNoLighting");
    for (const unsigned int n : {100u, 1100u}) {
        std::vector<Vector3> points;
        for (unsigned int i = 0; i < n; ++i)
            points.emplace_back(static_cast<float>(i % 7), static_cast<float>(i % 11), -static_cast<float>(i % 13));
        Line3D line;
        for (const Vector3& p : points)
            line.addPoint(p);
        line.drawLines();
        const String name = "updateLine/" + std::to_string(n);
        section(name.c_str(), [&] { line.updateLine(points.data()); });
    }
}

// The step of FADED running fades, and setTransparency on an instance of each of as many entities: the
// script sets one beside the other.
constexpr int FADED = 100;

void fades(SceneManager& scene)
{
    MaterialManager::getSingleton().create("crowd");
    MeshManager::getSingleton()
        .createManual("crowd", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME)
        ->createSubMesh()
        ->setMaterialName("crowd");
    std::vector<Entity*> entities;
    entities.reserve(FADED);
    for (int i = 0; i < FADED; ++i)
        entities.push_back(scene.createEntity("crowd/" + std::to_string(i), "crowd"));
    {
        EntityFader fader;
        fader.fadeTo(entities, 0.5f, 0);
        fader.update(0);
        fader.fadeTo(entities, 1, 1e6f);
        section("EntityFader::update", [&] { fader.update(1.0f / 60); });
    }
    std::vector<std::unique_ptr<EntityMaterialInstance>> direct;
    direct.reserve(FADED);
    for (Entity* entity : entities) {
        direct.push_back(std::make_unique<EntityMaterialInstance>(entity));
        direct.back()->setTransparency(0.5f);
    }
    float t = 0.25f;
    section("EntityMaterialInstance::setTransparency", [&] {
        for (const auto& fade : direct)
            fade->setTransparency(t);
        t = 0.75f - t;
    });
}

} // namespace

int main()
{
    Root root;
    RenderTarget* target = root.createRenderTarget("main", 800, 600);
    SceneManager* scene = root.createSceneManager("scene");
    Camera* camera = scene->createCamera("eye");
    camera->setPosition(10, 20, 30);
    camera->lookAt(Vector3::ZERO);
    camera->setNearClipDistance(1);
    target->addViewport(camera);

    screen(*scene, *camera);
    navigation(*camera);
    streams();
    lines();
    fades(*scene);
    return 0;
}
