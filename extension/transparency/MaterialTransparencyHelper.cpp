#include <TarnExtension/MaterialTransparencyHelper.h>

#include <Tarn/Exception.h>
#include <Tarn/String.h>

namespace Tarn {

namespace {

Pass* firstPass(const Material& material)
{
    return material.getTechnique(0)->getPass(0);
}

// The layer's alpha is the manual value itself.
void applyManualAlpha(TextureUnitState& unit, float value)
{
    unit.setAlphaOperation(LBX_SOURCE1, LBS_MANUAL, LBS_CURRENT, value, 1.0f, 0.0f);
}

} // namespace

MaterialTransparencyHelper::MaterialTransparencyHelper(const String& materialName)
    : targetMaterial(MaterialManager::getSingleton().getByName(materialName)), manualAlphaValue(0), alphaUnitIndex(-1)
{
    if (!targetMaterial)
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "MaterialTransparencyHelper: no material named '" + materialName + "'");
    const long address = static_cast<long>(reinterpret_cast<std::intptr_t>(this));
    backupMaterial = targetMaterial->clone("MaterialTransparencyHelper" +
                                               StringConverter::toString(address, 0, ' ', std::ios::fmtflags()),
                                           false, StringUtil::BLANK);
}

MaterialTransparencyHelper& MaterialTransparencyHelper::operator=(const MaterialTransparencyHelper& other)
{
    if (this == &other)
        return *this;
    // The backup this instance made would otherwise stay registered, and its target changed, for good.
    if (backupMaterial != other.backupMaterial)
        release();
    // Taking a sharer's "off" while on would leave the added layer with nobody to undo it.
    else if (!other.getManualAlphaEnabled())
        setManualAlphaEnabled(false);
    targetMaterial = other.targetMaterial;
    backupMaterial = other.backupMaterial;
    manualAlphaValue = other.manualAlphaValue;
    alphaUnitIndex = other.alphaUnitIndex;
    return *this;
}

MaterialTransparencyHelper::~MaterialTransparencyHelper()
{
    // Once the root has gone, so has every material it listed: there is nothing to restore or remove.
    if (MaterialManager::getSingletonPtr())
        release();
}

void MaterialTransparencyHelper::setManualAlphaEnabled(bool enabled)
{
    if (enabled == getManualAlphaEnabled())
        return;
    if (!enabled) {
        *targetMaterial = *backupMaterial;
        alphaUnitIndex = -1;
        return;
    }
    Pass* pass = firstPass(*targetMaterial);
    const auto index = static_cast<std::int16_t>(pass->getNumTextureUnitStates());
    TextureUnitState* unit = pass->createTextureUnitState();
    applyManualAlpha(*unit, manualAlphaValue);
    unit->setColourOperationEx(LBX_SOURCE1, LBS_CURRENT, LBS_CURRENT, ColourValue::White, ColourValue::White, 0.0f);
    pass->setSceneBlending(SBF_SOURCE_ALPHA, SBF_ONE_MINUS_SOURCE_ALPHA);
    alphaUnitIndex = index;
}

bool MaterialTransparencyHelper::getManualAlphaEnabled() const
{
    return alphaUnitIndex >= 0;
}

void MaterialTransparencyHelper::setManualAlphaValue(float value)
{
    manualAlphaValue = value;
    if (!getManualAlphaEnabled())
        return;
    // After a copy of this instance switched off, the restored material may no longer have the layer.
    const Material& target = *targetMaterial;
    if (target.getNumTechniques() == 0 || target.getTechnique(0)->getNumPasses() == 0)
        return;
    Pass* pass = firstPass(target);
    if (alphaUnitIndex < pass->getNumTextureUnitStates())
        applyManualAlpha(*pass->getTextureUnitState(static_cast<unsigned short>(alphaUnitIndex)), value);
}

float MaterialTransparencyHelper::getManualAlphaValue() const
{
    return manualAlphaValue;
}

void MaterialTransparencyHelper::release()
{
    setManualAlphaEnabled(false);
    // A copy of this instance may have removed the backup already, and its name may since have gone to
    // another instance at the same address.
    MaterialManager& materials = MaterialManager::getSingleton();
    if (materials.getByName(backupMaterial->getName()) == backupMaterial)
        materials.remove(backupMaterial->getName());
}

} // namespace Tarn
