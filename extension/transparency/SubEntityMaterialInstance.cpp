#include <TarnExtension/SubEntityMaterialInstance.h>

#include <Tarn/Exception.h>
#include <Tarn/Scene.h>

namespace Tarn {

SubEntityMaterialInstance::SubEntityMaterialInstance(SubEntity* subEntity) : subEntity(subEntity), enabled(true)
{
    if (!subEntity)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "SubEntityMaterialInstance needs a sub-entity, not null");
    subEntityLifetime = subEntity->getLifetime();
    // A subclass is not built yet: this class's own look-up is the one that runs.
    SubEntityMaterialInstance::initOriginalMaterial();
}

SubEntityMaterialInstance& SubEntityMaterialInstance::operator=(const SubEntityMaterialInstance& other)
{
    if (this == &other)
        return *this;
    // A sub-entity made where a gone one was is another one.
    const bool sameSubEntity = subEntity == other.subEntity && subEntityThere() && other.subEntityThere();
    // Otherwise the sub-entity left behind would keep showing a copy that nobody controls.
    if (!sameSubEntity)
        showOriginal();
    // The base removes this instance's own copy, which the shared sub-entity may be showing.
    const bool copyRemoved = copyMaterial && copyMaterial != other.copyMaterial;
    MaterialInstance::operator=(other);
    subEntity = other.subEntity;
    subEntityLifetime = other.subEntityLifetime;
    enabled = other.enabled;
    if (sameSubEntity && copyRemoved)
        showForTransparency();
    return *this;
}

SubEntityMaterialInstance::~SubEntityMaterialInstance()
{
    // Once the root has gone, so has the material manager that showing a material needs.
    if (MaterialManager::getSingletonPtr())
        showOriginal();
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the name is taken by value, as documented
void SubEntityMaterialInstance::setMaterialName(String name)
{
    if (letGoIfGone())
        return;
    clearCopyMaterial();
    subEntity->setMaterialName(name);
    initOriginalMaterial();
    setTransparency(transparency);
}

void SubEntityMaterialInstance::setTransparency(float value)
{
    letGoIfGone();
    MaterialInstance::setTransparency(value);
    showForTransparency();
}

void SubEntityMaterialInstance::setEnabled(bool value)
{
    letGoIfGone();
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

bool SubEntityMaterialInstance::subEntityThere() const
{
    return !subEntityLifetime.expired();
}

bool SubEntityMaterialInstance::letGoIfGone()
{
    if (subEntityThere())
        return false;
    clearCopyMaterial();
    originalMaterial.reset();
    return true;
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
    if (!copyMaterial || !subEntityThere())
        return;
    renewCopyMaterial();
    show(copyMaterial);
}

void SubEntityMaterialInstance::showOriginal()
{
    if (originalMaterial && subEntityThere())
        show(originalMaterial);
}

void SubEntityMaterialInstance::show(const MaterialPtr& material)
{
    // The sub-entity found this listed material by its name, so it shows it under that name already: naming
    // it again would only repeat a look-up by name, on a path that a fade takes every frame.
    if (subEntity->getMaterial() != material || !material->isListed())
        subEntity->setMaterialName(material->getName());
}

} // namespace Tarn
