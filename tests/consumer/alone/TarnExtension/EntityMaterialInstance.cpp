/*
 * Fades one entity through a local instance, which is destroyed on return.
 */
#include <TarnExtension/EntityMaterialInstance.h>

void useTarnExtensionEntityMaterialInstance(Tarn::Entity* entity)
{
    Tarn::EntityMaterialInstance fade(entity);
    fade.setTransparency(0.4f);
}
