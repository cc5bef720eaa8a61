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
    // Otherwise the sub-entity left behind would keep showing a copy that nobody controls.
    if (subEntity != other.subEntity)
        show(originalMaterial);
    MaterialInstance::operator=(other);
    subEntity = other.subEntity;
    enabled = other.enabled;
    return *this;
}

SubEntityMaterialInstance::~SubEntityMaterialInstance()
{
    show(originalMaterial);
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
    show(transparency > 0 && enabled && copyMaterial ? copyMaterial : originalMaterial);
}

void SubEntityMaterialInstance::setEnabled(bool value)
{
    enabled = value;
    show(enabled ? copyMaterial : originalMaterial);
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

void SubEntityMaterialInstance::show(const MaterialPtr& material)
{
    if (material)
        subEntity->setMaterialName(material->getName());
}

} // namespace Tarn
