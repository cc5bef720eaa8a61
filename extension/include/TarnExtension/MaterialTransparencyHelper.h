// MaterialTransparencyHelper switches one named material between its normal look and a look with a manual
// alpha value. Unlike the material instances it changes the named material itself, so every object using
// it changes too. At construction it clones the material as a backup, registered with the material manager
// under "MaterialTransparencyHelper" and the instance's address; switching manual alpha off copies the
// backup back over the material, undoing every change made since construction.
#pragma once

#include <TarnExtension/Export.h>

#include <Tarn/Material.h>

#include <cstdint>

namespace Tarn {

class TARN_EXTENSION_EXPORT MaterialTransparencyHelper {
public:
    // Leaves the material as it is. Throws ERR_ITEM_NOT_FOUND naming the material when the material
    // manager does not know it; then nothing is registered.
    explicit MaterialTransparencyHelper(const String& materialName);
    // Copies share the target, the backup and the added layer.
    MaterialTransparencyHelper(const MaterialTransparencyHelper& other) = default;
    // Lets go of this instance's own backup first, as its destructor would, unless the other shares it;
    // taking the values of a sharer that is off switches this one off first (restoring the material).
    MaterialTransparencyHelper& operator=(const MaterialTransparencyHelper& other);
    // Restores the material if manual alpha is on, then removes the backup from the material manager. After
    // the root is gone it does nothing.
    virtual ~MaterialTransparencyHelper();

    // On: a layer whose alpha is the manual value is added to the first pass of the first technique, and
    // that pass blends by alpha. Off: the material is restored from the backup.
    void setManualAlphaEnabled(bool enabled);
    bool getManualAlphaEnabled() const;
    // Not clamped; applied at once while on, else at the next switch on.
    void setManualAlphaValue(float value);
    float getManualAlphaValue() const;

protected:
    MaterialPtr targetMaterial;
    MaterialPtr backupMaterial;
    float manualAlphaValue;
    std::int16_t alphaUnitIndex;

private:
    void release();
};

} // namespace Tarn
