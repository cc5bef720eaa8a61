// MaterialInstance lets one object fade out without touching the material it shares with others. It keeps
// a handle to the object's original material and, from the first transparency above 0, a private copy
// registered with the material manager under a name of its own; transparency and scene blending change the
// copy only. A subclass says where the original comes from and which of the two materials the object shows.
#pragma once

#include <TarnExtension/Export.h>

#include <Tarn/Material.h>

namespace Tarn {

class TARN_EXTENSION_EXPORT MaterialInstance {
public:
    MaterialInstance();
    // Copies share the original and the copy material; the first of them to clear the copy removes it
    // from the material manager.
    MaterialInstance(const MaterialInstance& other) = default;
    // Lets go of this instance's own copy first (removing it from the material manager) unless the other
    // shares it.
    MaterialInstance& operator=(const MaterialInstance& other);
    // Removes the copy material from the material manager; after the root is gone it does nothing. Not
    // virtual: destroy through the most derived type.
    ~MaterialInstance();

    // Stored, and given to every pass of the copy; colours follow at the next setTransparency. A type the
    // engine rejects changes nothing: the engine's ERR_INVALIDPARAMS passes to the caller.
    void setSceneBlending(SceneBlendType sceneBlending);
    SceneBlendType getSceneBlending() const;
    // Clamped to 0 (also for NaN) to 1. Above 0 the copy is made if needed and recoloured from the original;
    // at 0 the copy keeps its colours. Without an original material the value is only stored.
    void setTransparency(float transparency);
    float getTransparency() const;
    // A new handle to the copy material; empty while there is none.
    MaterialPtr getCopyMaterial();

protected:
    // Clones the original under a name that the material manager does not know yet.
    void createCopyMaterial();
    // Removes the copy from the material manager and drops it.
    void clearCopyMaterial();
    // A sharer that cleared the copy removed it from the material manager, and its name may since have gone
    // to another material: then the copy is cloned, look and all, under a fresh name that the manager lists.
    void renewCopyMaterial();
    // Fills originalMaterial.
    virtual void initOriginalMaterial() = 0;

    MaterialPtr originalMaterial;
    MaterialPtr copyMaterial;
    float transparency;
    SceneBlendType sceneBlending;
};

} // namespace Tarn
