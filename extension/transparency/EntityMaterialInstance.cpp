/*
 * Fans one entity's material changes out to its sub-entities. The constructor makes an instance
 * for each sub-entity, and each setter passes its value to them in turn; they do the copying and
 * swapping of materials. The transparency and enabled flag kept here are what the getters answer
 * with, not a reading of the instances.
 */
#include "BlendTypeCheck.h"

#include <TarnExtension/EntityMaterialInstance.h>

#include <Tarn/Exception.h>
#include <Tarn/Scene.h>

namespace Tarn {

EntityMaterialInstance::EntityMaterialInstance(Entity* entity) : transparency(0), enabled(true)
{
    if (!entity)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "EntityMaterialInstance needs an entity, not null");
    const unsigned int count = entity->getNumSubEntities();
    // Room is reserved first so that push_back cannot throw on growth and leak the instance just
    // made.
    subEntityInstances.reserve(count);
    try {
        for (unsigned int i = 0; i < count; ++i)
            subEntityInstances.push_back(new SubEntityMaterialInstance(entity->getSubEntity(i)));
    } catch (...) {
        // A constructor that throws gets no destructor call, so the instances already made are
        // deleted here.
        deleteSubEntityInstances();
        throw;
    }
}

EntityMaterialInstance::~EntityMaterialInstance()
{
    // Each instance deleted puts its sub-entity's original material back, if that sub-entity still
    // exists, and then removes its copy.
    deleteSubEntityInstances();
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the name is taken by value, as documented
void EntityMaterialInstance::setMaterialName(String name)
{
    for (SubEntityMaterialInstance* instance : subEntityInstances)
        instance->setMaterialName(name);
}

void EntityMaterialInstance::setSceneBlending(SceneBlendType sceneBlending)
{
    // Before the first sub-entity instance takes it, so that a rejected type leaves every one as it was.
    checkSceneBlendType(sceneBlending);
    for (SubEntityMaterialInstance* instance : subEntityInstances)
        instance->setSceneBlending(sceneBlending);
}

void EntityMaterialInstance::setTransparency(float value)
{
    transparency = value;
    if (transparency > 1)
        transparency = 1;
    // Negated so that NaN, which fails both comparisons, ends as 0 like -0.5 does.
    if (!(transparency >= 0))
        transparency = 0;
    for (SubEntityMaterialInstance* instance : subEntityInstances)
        instance->setTransparency(transparency);
}

float EntityMaterialInstance::getTransparency() const
{
    return transparency;
}

// The instances stay owned by this object, and changes made through the iterator do not reach the
// getters here.
VectorIterator<EntityMaterialInstance::SubEntityMaterialInstances>
EntityMaterialInstance::getSubEntityMaterialInstancesIterator()
{
    return VectorIterator<SubEntityMaterialInstances>(subEntityInstances.begin(), subEntityInstances.end());
}

void EntityMaterialInstance::setEnabled(bool value)
{
    enabled = value;
    for (SubEntityMaterialInstance* instance : subEntityInstances)
        instance->setEnabled(enabled);
}

bool EntityMaterialInstance::getEnabled()
{
    return enabled;
}

void EntityMaterialInstance::deleteSubEntityInstances()
{
    // Every instance was made here as exactly this type, so the non-virtual destructor is the right one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    for (SubEntityMaterialInstance* instance : subEntityInstances)
        delete instance;
#pragma GCC diagnostic pop
    subEntityInstances.clear();
}

} // namespace Tarn
