/*
 * Ghosts a scene but for one spared entity, then restores it, with an update after each request.
 */
#include <TarnExtension/EntityFader.h>

void useTarnExtensionEntityFader(Tarn::SceneManager* scene, Tarn::Entity* spared)
{
    Tarn::EntityFader fader;
    fader.ghost(scene, {spared}, 0.8f, 0.5f);
    fader.update(0.25f);
    fader.restore(0.5f, Tarn::FadeEasing::EaseOut, [](bool arrived) { (void)arrived; });
    fader.update(1.0f);
}
