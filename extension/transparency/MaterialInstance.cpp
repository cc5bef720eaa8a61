#include "BlendTypeCheck.h"

#include <TarnExtension/MaterialInstance.h>

#include <Tarn/String.h>

namespace Tarn {

namespace {

// Calls f(pass, techniqueIndex, passIndex) for every pass of every technique, in order.
template <typename F>
void forEachPass(Material& material, F f)
{
    Material::TechniqueIterator techniques = material.getTechniqueIterator();
    for (unsigned short i = 0; techniques.hasMoreElements(); ++i) {
        Technique::PassIterator passes = techniques.getNext()->getPassIterator();
        for (unsigned short j = 0; passes.hasMoreElements(); ++j)
            f(*passes.getNext(), i, j);
    }
}

// The prefix and a random number, drawn again while the material manager knows the name.
String unusedName(const MaterialManager& materials, const String& prefix)
{
    String name;
    do {
        name = prefix + StringConverter::toString(Math::UnitRandom(), 6, 0, ' ', std::ios::fmtflags());
    } while (materials.resourceExists(name));
    return name;
}

} // namespace

MaterialInstance::MaterialInstance() : transparency(0), sceneBlending(SBT_TRANSPARENT_ALPHA) {}

MaterialInstance& MaterialInstance::operator=(const MaterialInstance& other)
{
    if (this == &other)
        return *this;
    // The copy this instance made would otherwise stay registered with nobody to remove it.
    if (copyMaterial != other.copyMaterial)
        clearCopyMaterial();
    originalMaterial = other.originalMaterial;
    copyMaterial = other.copyMaterial;
    transparency = other.transparency;
    sceneBlending = other.sceneBlending;
    return *this;
}

MaterialInstance::~MaterialInstance()
{
    // Once the root has gone, so has every material it listed.
    if (MaterialManager::getSingletonPtr())
        clearCopyMaterial();
}

void MaterialInstance::setSceneBlending(SceneBlendType type)
{
    // Checked first: without a copy the type would only fail at the next setTransparency.
    checkSceneBlendType(type);
    sceneBlending = type;
    if (copyMaterial)
        forEachPass(*copyMaterial, [type](Pass& pass, unsigned short, unsigned short) { pass.setSceneBlending(type); });
}

SceneBlendType MaterialInstance::getSceneBlending() const
{
    return sceneBlending;
}

void MaterialInstance::setTransparency(float value)
{
    transparency = value;
    if (!(transparency > 0)) {
        transparency = 0;
        return;
    }
    if (transparency > 1)
        transparency = 1;
    if (!originalMaterial)
        return;
    if (!copyMaterial)
        createCopyMaterial();

    // Always from the original's colours, so that repeated calls do not compound.
    const float t = transparency;
    const bool darken = sceneBlending == SBT_ADD;
    forEachPass(*copyMaterial, [this, t, darken](Pass& pass, unsigned short i, unsigned short j) {
        const Pass& source = *originalMaterial->getTechnique(i)->getPass(j);
        const ColourValue d = source.getDiffuse();
        if (darken) {
            pass.setAmbient(ColourValue::Black);
            pass.setDiffuse(ColourValue(d.r - d.r * t, d.g - d.g * t, d.b - d.b * t, d.a));
        } else {
            pass.setAmbient(source.getAmbient());
            pass.setDiffuse(ColourValue(d.r, d.g, d.b, (1 - t) * d.a));
        }
    });
}

float MaterialInstance::getTransparency() const
{
    return transparency;
}

MaterialPtr MaterialInstance::getCopyMaterial()
{
    return copyMaterial;
}

void MaterialInstance::createCopyMaterial()
{
    MaterialManager& materials = MaterialManager::getSingleton();
    const String name = unusedName(materials, originalMaterial->getName());
    MaterialPtr copy = originalMaterial->clone(name, false, StringUtil::BLANK);
    const SceneBlendType type = sceneBlending;
    try {
        forEachPass(*copy, [type](Pass& pass, unsigned short, unsigned short) {
            pass.setDepthWriteEnabled(false);
            pass.setSceneBlending(type); // a subclass may have stored a type the engine rejects
        });
    } catch (...) {
        materials.remove(name);
        throw;
    }
    copyMaterial = std::move(copy);
}

void MaterialInstance::clearCopyMaterial()
{
    if (!copyMaterial)
        return;
    // A sharer may have removed it already, and its name may since have gone to another material.
    if (copyMaterial->isListed())
        MaterialManager::getSingleton().remove(copyMaterial->getName());
    copyMaterial.reset();
}

void MaterialInstance::renewCopyMaterial()
{
    if (copyMaterial && !copyMaterial->isListed())
        copyMaterial = copyMaterial->clone(unusedName(MaterialManager::getSingleton(), originalMaterial->getName()),
                                           false, StringUtil::BLANK);
}

} // namespace Tarn
