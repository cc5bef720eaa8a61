/*
 * Builds a scene through the one header, from a root that draws in software to a camera's viewport
 * and an entity, and renders a frame.
 */
#include <Tarn/Tarn.h>

bool useTarnTarn()
{
    Tarn::Root root(std::make_unique<Tarn::SoftwareRenderSystem>());
    Tarn::SceneManager* scene = root.createSceneManager("scene");
    Tarn::Camera* camera = scene->createCamera("eye");
    root.createRenderTarget("picture", 64, 48)->addViewport(camera);
    // Made before the entity, whose second argument refers to the mesh by name.
    Tarn::MeshManager::getSingleton().createBox("crate", Tarn::Vector3(1, 1, 1));
    scene->getRootSceneNode()->attachObject(scene->createEntity("crate", "crate"));
    return root.renderOneFrame();
}
