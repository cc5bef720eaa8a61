/*
 * Assembles a world in order of dependence: the Root takes over the render system and makes target
 * and scene, the scene makes the camera, and the viewport joins camera to target.
 */
#include "World.h"

namespace TarnTest {

using namespace Tarn;

World::World(std::unique_ptr<RenderSystem> system, const String& targetName, int width, int height)
    : root(std::make_unique<Root>(std::move(system)))
{
    target = root->createRenderTarget(targetName, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    scene = root->createSceneManager("scene");
    camera = scene->createCamera("eye");
    camera->setNearClipDistance(1);
    camera->setFarClipDistance(1000);
    // Cast before dividing, since 800 / 600 in whole numbers would give 1.
    camera->setAspectRatio(static_cast<Real>(width) / static_cast<Real>(height));
    viewport = target->addViewport(camera);
}

} // namespace TarnTest
