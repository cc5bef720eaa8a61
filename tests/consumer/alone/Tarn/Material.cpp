/*
 * Styles a new material's first pass as blended and unculled, then compares a clone with it.
 */
#include <Tarn/Material.h>

bool useTarnMaterial()
{
    Tarn::MaterialManager materials;
    Tarn::MaterialPtr glass = materials.create("Glass");
    Tarn::Pass* pass = glass->getTechnique(0)->getPass(0);
    pass->setDiffuse(Tarn::ColourValue(0.3f, 0.6f, 1.0f, 0.5f));
    pass->setSceneBlending(Tarn::SBT_TRANSPARENT_ALPHA);
    pass->setCullingMode(Tarn::CULL_NONE);
    // Cloning comes after the pass is set up, so the comparison covers those settings.
    return glass->clone("Glass copy")->sameLookAs(*glass);
}
