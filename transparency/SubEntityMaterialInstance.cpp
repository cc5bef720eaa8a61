#include <TarnExtension/SubEntityMaterialInstance.h>

#include <Tarn/Exception.h>
#include <Tarn/Scene.h>

namespace Tarn {

SubEntityMaterialInstance::SubEntityMaterialInstance(SubEntity* subEntity) : subEntity(subEntity), enabled(true)
{
    if (!subEntity)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "SubEntityMaterialInstance needs a sub-entity, not null");
    // A subclass is not built yet: this class's own look-up is the one that runs.
    SubEntityMaterialInstance::initOriginalMaterial();
}

SubEntityMaterialInstance& SubEntityMaterialInstance::operator=(const SubEntityMaterialInstance& other)
{
    if (this == &other)
        return *this;
    const bool sameSubEntity = subEntity == other.subEntity;
    // Otherwise the sub-entity left behind would keep showing a copy that nobody controls.
    if (!sameSubEntity)
        showOriginal();
    // The base removes this instance's own copy, which the shared sub-entity may be showing.
    const bool copyRemoved = copyMaterial && copyMaterial != other.copyMaterial;
    MaterialInstance::operator=(other);
    subEntity = other.subEntity;
    enabled = other.enabled;
    if (sameSubEntity && copyRemoved)
        showForTransparency();
    return *this;
}

SubEntityMaterialInstance::~SubEntityMaterialInstance()
{
    // Once the root has gone, so have the material manager and the sub-entity.
    if (MaterialManager::getSingletonPtr())
        showOriginal();
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the name is taken by value, as documented
void SubEntityMaterialInstance::setMaterialName(String name)
{
    clearCopyMaterial();
    subEntity->setMaterialName(name);
    initOriginalMaterial();
    setTransparency(transparency);
}

void SubEntityMaterialInstance::setTransparency(float value)
{
    MaterialInstance::setTransparency(value);
    showForTransparency();
}

void SubEntityMaterialInstance::setEnabled(bool value)
{
    enabled = value;
    if (enabled)
        showCopy();
    else
        showOriginal();
}

bool SubEntityMaterialInstance::getEnabled()
{
    return enabled;
}

void SubEntityMaterialInstance::initOriginalMaterial()
{
    const MaterialManager& materials = MaterialManager::getSingleton();
    originalMaterial = materials.getByName(subEntity->getMaterialName());
    if (!originalMaterial)
        originalMaterial = materials.getByName("BaseWhite");
}

void SubEntityMaterialInstance::showForTransparency()
{
    if (transparency > 0 && enabled && copyMaterial)
        showCopy();
    else
        showOriginal();
}

void SubEntityMaterialInstance::showCopy()
{
    if (!copyMaterial)
        return;
    renewCopyMaterial();
    subEntity->setMaterialName(copyMaterial->getName());
}

void SubEntityMaterialInstance::showOriginal()
{
    if (originalMaterial)
        subEntity->setMaterialName(originalMaterial->getName());
}

} // namespace Tarn
