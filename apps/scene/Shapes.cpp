/*
 * Makes a named material whose first pass takes one colour for both diffuse and ambient, lit or
 * unlit as asked.
 */
#include "Shapes.h"

namespace Demo {

using namespace Tarn;

MaterialPtr makeMaterial(const String& name, const ColourValue& diffuse, bool lit)
{
    MaterialPtr material = MaterialManager::getSingleton().create(name);
    Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setDiffuse(diffuse);
    pass->setAmbient(diffuse);
    pass->setLightingEnabled(lit);
    return material;
}

} // namespace Demo
