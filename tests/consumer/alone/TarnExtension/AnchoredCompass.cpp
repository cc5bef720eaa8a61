/*
 * Takes a compass through its life: scene and camera are set before create, and the anchor is
 * changed while it is built.
 */
#include <TarnExtension/AnchoredCompass.h>

void useTarnExtensionAnchoredCompass(Tarn::SceneManager* scene, Tarn::Camera* camera)
{
    Tarn::AnchoredCompass compass({Tarn::ScreenCorner::BottomRight, 90, 90});
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.create("anchored");
    compass.setAnchor({Tarn::ScreenCorner::TopLeft, 60, 60});
    compass.destory();
}
