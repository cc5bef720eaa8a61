/*
 * Names a material, sets its alpha before switching manual alpha on, and returns the switch's
 * state.
 */
#include <TarnExtension/MaterialTransparencyHelper.h>

bool useTarnExtensionMaterialTransparencyHelper()
{
    Tarn::MaterialTransparencyHelper glass("Glass");
    glass.setManualAlphaValue(0.5f);
    glass.setManualAlphaEnabled(true);
    return glass.getManualAlphaEnabled();
}
