// EntityMaterialInstance fades a whole entity: it makes one SubEntityMaterialInstance for each sub-entity
// the entity has at construction, owns them, and passes every call on to all of them in sub-entity order.
// The entity may be destroyed first, alone or with its scene manager or root: the sub-entity instances then
// touch nothing of it and let their copies leave the material manager (see SubEntityMaterialInstance). The
// instance cannot be copied.
#pragma once

#include <TarnExtension/Export.h>
#include <TarnExtension/SubEntityMaterialInstance.h>

#include <Tarn/Iterator.h>

#include <vector>

namespace Tarn {

class TARN_EXTENSION_EXPORT EntityMaterialInstance {
public:
    using SubEntityMaterialInstances = std::vector<SubEntityMaterialInstance*>;

    // Changes no sub-entity's material. Throws ERR_INVALIDPARAMS for a null entity.
    explicit EntityMaterialInstance(Entity* entity);
    EntityMaterialInstance(const EntityMaterialInstance&) = delete;
    EntityMaterialInstance& operator=(const EntityMaterialInstance&) = delete;
    // Every sub-entity gets its original material back; every copy leaves the material manager. Once the
    // entity is gone only the copies leave; after the root is gone it only frees the sub-entity instances.
    ~EntityMaterialInstance();

    void setMaterialName(String name);
    // Passed on only; not stored here. A type the engine rejects changes no sub-entity instance: the
    // engine's ERR_INVALIDPARAMS passes to the caller.
    void setSceneBlending(SceneBlendType sceneBlending);
    // Clamped to 0 (also for NaN) to 1, stored, and passed on.
    void setTransparency(float transparency);
    float getTransparency() const;
    // Changes made through it leave this instance's own transparency and enabled flag as they are.
    VectorIterator<SubEntityMaterialInstances> getSubEntityMaterialInstancesIterator();
    void setEnabled(bool enabled);
    bool getEnabled();

private:
    void deleteSubEntityInstances();

    SubEntityMaterialInstances subEntityInstances;
    float transparency;
    bool enabled;
};

} // namespace Tarn
