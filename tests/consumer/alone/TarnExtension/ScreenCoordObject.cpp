/*
 * Places a box mesh at a pixel position of its own rather than an anchor, setting position and
 * depth after create.
 */
#include <TarnExtension/ScreenCoordObject.h>

void useTarnExtensionScreenCoordObject(Tarn::SceneManager* scene)
{
    Tarn::MeshPtr mesh = Tarn::MeshManager::getSingleton().createBox("pin", Tarn::Vector3(8, 8, 8));
    Tarn::ScreenCoordObject pinned("pinned", mesh, scene);
    pinned.create();
    pinned.setScreenPosition(70, 70);
    pinned.setScreenDepth(30);
}
