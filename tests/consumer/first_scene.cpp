// A first scene: two crates on a floor, one of them faded, a yellow line above them and the compass in
// the corner, drawn on the CPU into first-scene.png.
#include <Tarn/Tarn.h>
#include <TarnExtension/Compass.h>
#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/Line3D.h>

#include <iostream>

int main()
{
    try {
        // Without a render system the root draws nothing; this one draws into the target's pixels.
        Tarn::Root root(std::make_unique<Tarn::SoftwareRenderSystem>());
        Tarn::RenderTarget* target = root.createRenderTarget("main", 640, 480);
        Tarn::SceneManager* scene = root.createSceneManager("scene");
        scene->setAmbientLight(Tarn::ColourValue(0.35f, 0.35f, 0.35f));
        scene->setDirectionalLight(Tarn::Vector3(-1, -2, -1.5f), Tarn::ColourValue(0.8f, 0.8f, 0.8f));
        Tarn::Camera* camera = scene->createCamera("eye");
        camera->setNearClipDistance(5);
        camera->setAspectRatio(640.0f / 480.0f);
        camera->setPosition(120, 260, 520);
        camera->lookAt(Tarn::Vector3(0, 30, 0));
        target->addViewport(camera)->setBackgroundColour(Tarn::ColourValue(0.12f, 0.14f, 0.18f));

        // Materials come from the application: the library's lines show "BaseWhiteNoLighting" and the
        // compass's arrows "Examples/Compass", so those two must exist before a line or a compass is made.
        Tarn::MaterialManager& materials = Tarn::MaterialManager::getSingleton();
        Tarn::MaterialPtr lineColour = materials.create("BaseWhiteNoLighting");
        lineColour->setLightingEnabled(false);
        lineColour->setDiffuse(Tarn::ColourValue(1.0f, 0.95f, 0.3f));
        materials.create("Examples/Compass")->setLightingEnabled(false);
        Tarn::MaterialPtr crate = materials.create("Crate");
        crate->setDiffuse(Tarn::ColourValue(0.9f, 0.55f, 0.2f));
        crate->setAmbient(Tarn::ColourValue(0.9f, 0.55f, 0.2f));
        materials.create("Floor")->setDiffuse(Tarn::ColourValue(0.7f, 0.7f, 0.75f));

        // The engine's ready-made meshes: no vertex arrays needed.
        Tarn::MeshManager& meshes = Tarn::MeshManager::getSingleton();
        meshes.createBox("crate", Tarn::Vector3(100, 100, 100), "Crate");
        meshes.createPlane("floor", 600, 400, "Floor");

        Tarn::SceneNode* world = scene->getRootSceneNode();
        world->createChildSceneNode("floor")->attachObject(scene->createEntity("floor", "floor"));
        Tarn::Entity* solid = scene->createEntity("solid", "crate");
        Tarn::Entity* faded = scene->createEntity("faded", "crate");
        world->createChildSceneNode("solid", Tarn::Vector3(-110, 50, 0))->attachObject(solid);
        world->createChildSceneNode("faded", Tarn::Vector3(110, 50, 0))->attachObject(faded);

        // This crate only; the other one shares its material and stays as it is.
        Tarn::EntityMaterialInstance fade(faded);
        fade.setTransparency(0.5f);

        Tarn::Line3D line;
        for (int i = 0; i <= 8; ++i)
            line.addPoint(Tarn::Vector3(-200.0f + 50.0f * i, 150.0f + (i % 2 == 0 ? 0.0f : 30.0f), 0));
        line.drawLines();
        world->createChildSceneNode("line")->attachObject(&line);

        Tarn::Compass compass;
        compass.setSceneManager(scene);
        compass.setCamera(camera);
        compass.setObjectScale(0.25f);
        compass.setScreenDepth(1300);
        compass.create("compass");
        compass.setScreenPosition(560, 400);

        root.renderOneFrame();
        target->writeContentsToFile("first-scene.png");
        std::cout << "first-scene.png written\n";
    } catch (const Tarn::Exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
