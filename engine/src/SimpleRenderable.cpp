/*
 * Gives an object with a single render operation and a named material its place in the render
 * queue, drawn with the full transform of its node.
 */
#include <Tarn/Scene.h>

namespace Tarn {

namespace {

String nextDefaultName()
{
    static unsigned long counter = 0;
    return "SimpleRenderable" + std::to_string(counter++);
}

} // namespace

SimpleRenderable::SimpleRenderable() : MovableObject(nextDefaultName()) {}

SimpleRenderable::SimpleRenderable(const String& name) : MovableObject(name) {}

void SimpleRenderable::setMaterial(const String& name)
{
    materialName = name;
    // Looked up once, here: a material created under this name later needs another call.
    material = MaterialManager::getSingleton().getByName(name);
}

void SimpleRenderable::getWorldTransforms(Matrix4* xform) const
{
    *xform = _getParentNodeFullTransform();
}

const String& SimpleRenderable::getMovableType() const
{
    static const String type = "SimpleRenderable";
    return type;
}

void SimpleRenderable::_updateRenderQueue(RenderQueue* queue)
{
    // Without a material or any vertices the object is left out quietly.
    if (material && renderOperation.vertexData && renderOperation.vertexData->vertexCount > 0)
        queue->addRenderable(this);
}

} // namespace Tarn
