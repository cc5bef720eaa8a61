/*
 * Fades a single sub-entity rather than a whole entity, through a local instance.
 */
#include <TarnExtension/SubEntityMaterialInstance.h>

void useTarnExtensionSubEntityMaterialInstance(Tarn::SubEntity* subEntity)
{
    Tarn::SubEntityMaterialInstance fade(subEntity);
    fade.setTransparency(0.25f);
}
