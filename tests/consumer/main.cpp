// Uses the engine and one extension class through the installed headers and libraries only, and checks
// what it sees: a named material given manual alpha and restored.
#include <Tarn/Tarn.h>
#include <TarnExtension/MaterialTransparencyHelper.h>

#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "consumer: %s\n", what);
        ++failures;
    }
}

} // namespace

int main()
{
    Tarn::Root root;
    Tarn::MaterialManager& materials = Tarn::MaterialManager::getSingleton();
    Tarn::MaterialPtr white = materials.create("BaseWhite");
    // Restoring copies the backup's passes over the material's: the pass is looked up each time.
    const auto blends = [&] { return white->getTechnique(0)->getPass(0)->isTransparent(); };
    {
        Tarn::MaterialTransparencyHelper glass("BaseWhite");
        check(materials.getResourceCount() == 2, "the helper registers no backup material");
        glass.setManualAlphaValue(0.5f);
        glass.setManualAlphaEnabled(true);
        check(blends(), "manual alpha leaves the pass opaque");
        glass.setManualAlphaEnabled(false);
        check(!blends(), "switching manual alpha off leaves the pass blending");
    }
    check(materials.getResourceCount() == 1, "the backup material outlives the helper");
    check(materials.resourceExists("BaseWhite"), "BaseWhite is gone");
    if (failures == 0)
        std::puts("consumer: ok");
    return failures == 0 ? 0 : 1;
}
