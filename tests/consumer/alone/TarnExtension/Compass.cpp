/*
 * Scene, camera and scale are set before create builds the compass, the screen position after it.
 */
#include <TarnExtension/Compass.h>

void useTarnExtensionCompass(Tarn::SceneManager* scene, Tarn::Camera* camera)
{
    Tarn::Compass compass;
    compass.setSceneManager(scene);
    compass.setCamera(camera);
    compass.setObjectScale(0.25f);
    compass.create("compass");
    compass.setScreenPosition(60, 60);
    compass.destory();
}
