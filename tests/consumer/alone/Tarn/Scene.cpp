/*
 * Sets a scene's ambient light, then places and scales a child of the root node and returns its
 * derived position.
 */
#include <Tarn/Scene.h>

Tarn::Vector3 useTarnScene()
{
    Tarn::SceneManager scene("scene");
    scene.setAmbientLight(Tarn::ColourValue(0.3f, 0.3f, 0.3f));
    Tarn::SceneNode* node = scene.getRootSceneNode()->createChildSceneNode("node", Tarn::Vector3(1, 2, 3));
    node->setScale(Tarn::Vector3(2, 2, 2));
    return node->_getDerivedPosition();
}
