/*
 * Pins a box mesh to the top-right corner; the depth is set once the object has been created.
 */
#include <TarnExtension/AnchoredScreenCoordObject.h>

void useTarnExtensionAnchoredScreenCoordObject(Tarn::SceneManager* scene)
{
    // No mesh manager is made here, so one must already exist.
    Tarn::MeshPtr mesh = Tarn::MeshManager::getSingleton().createBox("corner-pin", Tarn::Vector3(8, 8, 8));
    Tarn::AnchoredScreenCoordObject pinned("corner-pinned", mesh, scene, {Tarn::ScreenCorner::TopRight, 40, 40});
    pinned.create();
    pinned.setScreenDepth(30);
}
