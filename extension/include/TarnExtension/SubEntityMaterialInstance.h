// SubEntityMaterialInstance fades one sub-entity of an entity. The material the sub-entity shows when the
// instance is made becomes the original ("BaseWhite" when the material manager does not know it); the
// instance then switches the sub-entity, by material name, between that original and its private copy as
// the transparency and the enabled flag require. A copy that a sharer removed from the material manager is
// renewed under a fresh name before it is shown, so that the sub-entity only ever shows listed materials of
// its own. Destroying the instance gives the sub-entity its original material back. The sub-entity may go
// first, with its entity, scene manager or root, or replaced by an assignment to its entity: from then on
// the instance never touches it, and its next setter or its destructor lets go of both materials, the copy
// leaving the material manager.
#pragma once

#include <TarnExtension/Export.h>
#include <TarnExtension/MaterialInstance.h>

#include <memory>

namespace Tarn {

class TARN_EXTENSION_EXPORT SubEntityMaterialInstance : public MaterialInstance {
public:
    // Changes nothing on the sub-entity. Throws ERR_INVALIDPARAMS for a null sub-entity.
    explicit SubEntityMaterialInstance(SubEntity* subEntity);
    // Both then control the same sub-entity with the same materials.
    SubEntityMaterialInstance(const SubEntityMaterialInstance& other) = default;
    // Lets go of what this instance controlled first, as its destructor would, unless the other shares it.
    // On the same sub-entity, a copy of this instance's that the sub-entity may show is removed: the
    // sub-entity then shows what setTransparency would with the values taken over.
    SubEntityMaterialInstance& operator=(const SubEntityMaterialInstance& other);
    // Not virtual: destroy through this type. After the root is gone it does nothing.
    ~SubEntityMaterialInstance();

    // Gives the sub-entity this material and starts over from it, keeping the stored transparency. Once the
    // sub-entity is gone, only lets go of both materials.
    void setMaterialName(String name);
    // Shows the copy while the transparency is above 0 and the instance is enabled, else the original. Once
    // the sub-entity is gone, lets go of both materials and only stores the value.
    void setTransparency(float transparency);
    // When enabled, shows the copy if one exists (whatever the transparency); when not, the original. Once
    // the sub-entity is gone, lets go of both materials and only stores the flag.
    void setEnabled(bool enabled);
    bool getEnabled();

protected:
    void initOriginalMaterial() override;

    SubEntity* subEntity;
    bool enabled;

private:
    bool subEntityThere() const;
    // Whether the sub-entity is gone; then the copy leaves the material manager and the original is let go,
    // so that nothing is made or shown again.
    bool letGoIfGone();

    // The copy while the transparency is above 0 and the instance is enabled, else the original.
    void showForTransparency();
    // Gives the sub-entity the copy's name, renewing the copy first if a sharer removed it; without a copy,
    // or once the sub-entity is gone, nothing changes.
    void showCopy();
    // Gives the sub-entity the original's name; without an original, or once the sub-entity is gone,
    // nothing changes.
    void showOriginal();
    // Gives the sub-entity the material's name unless it shows that listed material already.
    void show(const MaterialPtr& material);

    std::weak_ptr<const void> subEntityLifetime;
};

} // namespace Tarn
