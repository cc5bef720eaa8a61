/*
 * Fades a material through a clone, so the original keeps its own colours and blending.
 * setTransparency makes the clone when a value above 0 first meets a set original, then recomputes
 * the clone's colours from originalMaterial, pass by pass. Assignment lets several instances hold
 * one clone, which is why clearCopyMaterial checks what the manager holds under that name before
 * removing anything.
 */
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

} // namespace

MaterialInstance::MaterialInstance() : transparency(0), sceneBlending(SBT_TRANSPARENT_ALPHA) {}

MaterialInstance& MaterialInstance::operator=(const MaterialInstance& other)
{
    if (this == &other)
        return *this;
    // The copy this instance made would otherwise stay registered with nobody to remove it.
    if (copyMaterial != other.copyMaterial)
        clearCopyMaterial();
    // Runs only after the old copy is cleared, because clearCopyMaterial needs the old pointer to
    // find what to remove.
    originalMaterial = other.originalMaterial;
    copyMaterial = other.copyMaterial;
    transparency = other.transparency;
    sceneBlending = other.sceneBlending;
    return *this;
}

MaterialInstance::~MaterialInstance()
{
    clearCopyMaterial();
}

void MaterialInstance::setSceneBlending(SceneBlendType type)
{
    sceneBlending = type;
    // Without a copy there is nothing to update yet: createCopyMaterial reads the stored type when
    // it builds one.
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
    // Written as a negated test so that NaN, which fails every comparison, also ends up as 0. An
    // existing copy is kept with its last colours for later use.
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
        // The indices fit both materials because the copy is a clone, with its techniques and
        // passes in the original's order.
        const Pass& source = *originalMaterial->getTechnique(i)->getPass(j);
        const ColourValue d = source.getDiffuse();
        // Additive blending fades by darkening, the other types by alpha. With t = 0.25, a red of
        // 0.8 becomes 0.6 under SBT_ADD; otherwise red stays 0.8 and an alpha of 1 becomes 0.75.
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
    String name;
    do {
        name = originalMaterial->getName() +
               StringConverter::toString(Math::UnitRandom(), 6, 0, ' ', std::ios::fmtflags());
    } while (materials.resourceExists(name));

    MaterialPtr copy = originalMaterial->clone(name, false, StringUtil::BLANK);
    const SceneBlendType type = sceneBlending;
    try {
        forEachPass(*copy, [type](Pass& pass, unsigned short, unsigned short) {
            // A see-through surface that wrote depth would hide whatever is drawn behind it
            // afterwards.
            pass.setDepthWriteEnabled(false);
            pass.setSceneBlending(type); // the engine rejects a type it does not know
        });
    } catch (...) {
        materials.remove(name);
        throw;
    }
    // Set last, so a throw above leaves copyMaterial null and the half-prepared clone removed from
    // the manager.
    copyMaterial = std::move(copy);
}

void MaterialInstance::clearCopyMaterial()
{
    if (!copyMaterial)
        return;
    // A sharer may have removed it already, and its name may since have gone to another material.
    MaterialManager& materials = MaterialManager::getSingleton();
    if (materials.getByName(copyMaterial->getName()) == copyMaterial)
        materials.remove(copyMaterial->getName());
    // Drops only this instance's reference; another instance sharing the copy still holds its own
    // pointer.
    copyMaterial.reset();
}

} // namespace Tarn
