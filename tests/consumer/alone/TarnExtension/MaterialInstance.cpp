/*
 * A subclass supplies the original material through a hook; the function sets blending and
 * transparency on the instance and returns its copy material.
 */
#include <TarnExtension/MaterialInstance.h>

#include <utility>

namespace {

// A subclass says where the original material comes from.
class NamedMaterialInstance : public Tarn::MaterialInstance {
public:
    // Inside the initialiser the name means the parameter, which is moved into the member.
    explicit NamedMaterialInstance(Tarn::MaterialPtr original) : original(std::move(original)) {}

protected:
    // Hands the base the same material, not a duplicate of it.
    void initOriginalMaterial() override { originalMaterial = original; }

private:
    Tarn::MaterialPtr original;
};

} // namespace

Tarn::MaterialPtr useTarnExtensionMaterialInstance(const Tarn::MaterialPtr& original)
{
    NamedMaterialInstance instance(original);
    instance.setSceneBlending(Tarn::SBT_ADD);
    instance.setTransparency(0.5f);
    return instance.getCopyMaterial();
}
