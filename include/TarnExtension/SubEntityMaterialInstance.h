// SubEntityMaterialInstance fades one sub-entity of an entity. The material the sub-entity shows when the
// instance is made becomes the original ("BaseWhite" when the material manager does not know it); the
// instance then switches the sub-entity, by material name, between that original and its private copy as
// the transparency and the enabled flag require. Destroying the instance gives the sub-entity its original
// material back. The sub-entity must outlive the instance.
#pragma once

#include <TarnExtension/Export.h>
#include <TarnExtension/MaterialInstance.h>

namespace Tarn {

class TARN_EXTENSION_EXPORT SubEntityMaterialInstance : public MaterialInstance {
public:
    // Changes nothing on the sub-entity. Throws ERR_INVALIDPARAMS for a null sub-entity.
    explicit SubEntityMaterialInstance(SubEntity* subEntity);
    // Both then control the same sub-entity with the same materials.
    SubEntityMaterialInstance(const SubEntityMaterialInstance& other) = default;
    // Lets go of what this instance controlled first, as its destructor would, unless the other shares it.
    SubEntityMaterialInstance& operator=(const SubEntityMaterialInstance& other);
    // Not virtual: destroy through this type.
    ~SubEntityMaterialInstance();

    // Gives the sub-entity this material and starts over from it, keeping the stored transparency.
    void setMaterialName(String name);
    // Shows the copy while the transparency is above 0 and the instance is enabled, else the original.
    void setTransparency(float transparency);
    // When enabled, shows the copy if one exists (whatever the transparency); when not, the original.
    void setEnabled(bool enabled);
    bool getEnabled();

protected:
    void initOriginalMaterial() override;

    SubEntity* subEntity;
    bool enabled;

private:
    // Gives the sub-entity this material's name; an empty handle changes nothing.
    void show(const MaterialPtr& material);
};

} // namespace Tarn
