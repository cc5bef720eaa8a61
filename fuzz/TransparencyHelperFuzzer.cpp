// MaterialTransparencyHelper driven by the fuzzer: helpers made on known and unknown materials, copied,
// assigned and destroyed, several on one material at once; manual alpha switched on and off and its value
// set (NaN and infinities included), also through copies whose sharer switched off already; other code
// changing the material in between; the material manager made to fail on a chosen call; now and then the
// root destroyed before the helpers, whose destructors must then change nothing. After every call
// each material must look exactly as the sequence of calls says (a layer added to its first pass on
// switching on, the look at construction copied back on switching off), every backup must keep that look
// and be listed under "MaterialTransparencyHelper" and its helper's address until its first holder lets go.
// When every helper on a material that none of them ever saw changed is gone, the material looks as it did
// at the start (Material::sameLookAs).
#include "EngineFaults.h"
#include "FuzzSupport.h"

#include <TarnExtension/MaterialTransparencyHelper.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace Tarn;
using TarnFuzz::both;
using TarnFuzz::Failure;
using TarnFuzz::Input;
using TarnFuzz::sameBits;

constexpr unsigned targetCount = 2;
constexpr unsigned helperCount = 4;
constexpr unsigned maxCalls = 48;

bool sameBits(const ColourValue& a, const ColourValue& b)
{
    return sameBits(a.r, b.r) && sameBits(a.g, b.g) && sameBits(a.b, b.b) && sameBits(a.a, b.a);
}

bool sameBits(const LayerBlendModeEx& a, const LayerBlendModeEx& b)
{
    return a.operation == b.operation && a.source1 == b.source1 && a.source2 == b.source2 &&
           sameBits(a.colourArg1, b.colourArg1) && sameBits(a.colourArg2, b.colourArg2) &&
           sameBits(a.alphaArg1, b.alphaArg1) && sameBits(a.alphaArg2, b.alphaArg2) && sameBits(a.factor, b.factor);
}

// Material::sameLookAs bit for bit, so that a NaN manual alpha value compares equal to itself.
bool sameLook(const Material& a, const Material& b)
{
    if (a.getNumTechniques() != b.getNumTechniques())
        return false;
    for (unsigned short t = 0; t < a.getNumTechniques(); ++t) {
        const Technique& ta = *a.getTechnique(t);
        const Technique& tb = *b.getTechnique(t);
        if (ta.getNumPasses() != tb.getNumPasses())
            return false;
        for (unsigned short p = 0; p < ta.getNumPasses(); ++p) {
            const Pass& pa = *ta.getPass(p);
            const Pass& pb = *tb.getPass(p);
            if (!sameBits(pa.getAmbient(), pb.getAmbient()) || !sameBits(pa.getDiffuse(), pb.getDiffuse()) ||
                !sameBits(pa.getSpecular(), pb.getSpecular()) ||
                !sameBits(pa.getSelfIllumination(), pb.getSelfIllumination()) ||
                pa.getLightingEnabled() != pb.getLightingEnabled() ||
                pa.getDepthCheckEnabled() != pb.getDepthCheckEnabled() ||
                pa.getDepthWriteEnabled() != pb.getDepthWriteEnabled() ||
                pa.getDepthFunction() != pb.getDepthFunction() ||
                pa.getSourceBlendFactor() != pb.getSourceBlendFactor() ||
                pa.getDestBlendFactor() != pb.getDestBlendFactor() ||
                pa.getNumTextureUnitStates() != pb.getNumTextureUnitStates())
                return false;
            for (unsigned short u = 0; u < pa.getNumTextureUnitStates(); ++u) {
                const TextureUnitState& ua = *pa.getTextureUnitState(u);
                const TextureUnitState& ub = *pb.getTextureUnitState(u);
                if (ua.getTextureName() != ub.getTextureName() ||
                    !sameBits(ua.getColourBlendMode(), ub.getColourBlendMode()) ||
                    !sameBits(ua.getAlphaBlendMode(), ub.getAlphaBlendMode()))
                    return false;
            }
        }
    }
    return true;
}

std::unique_ptr<Material> snapshot(const Material& material)
{
    auto copy = std::make_unique<Material>("snapshot", material.getGroup());
    *copy = material;
    return copy;
}

Pass* firstPass(const Material& material)
{
    if (material.getNumTechniques() == 0 || material.getTechnique(0)->getNumPasses() == 0)
        return nullptr;
    return material.getTechnique(0)->getPass(0);
}

void setManualAlpha(TextureUnitState& unit, float value)
{
    unit.setAlphaOperation(LBX_SOURCE1, LBS_MANUAL, LBS_CURRENT, value, 1.0f, 0.0f);
}

// One backup and the helpers that share it.
struct Backup {
    unsigned target;
    MaterialPtr material;
    std::unique_ptr<Material> look; // the target's look at construction
    bool listed = true;
};

struct Helper {
    std::unique_ptr<MaterialTransparencyHelper> object;
    std::shared_ptr<Backup> backup;
    float value = 0;
    int index = -1;
};

class Run {
public:
    Run(Input& in, TarnFuzz::Engine& engine) : in(in), engine(engine) {}

    void operator()()
    {
        setUp();
        for (unsigned call = 0; call < maxCalls && in.more(); ++call) {
            if (!step()) {
                engine.root.reset();
                for (Helper& h : helpers)
                    h.object.reset();
                for (unsigned t = 0; t < targetCount; ++t)
                    FUZZ_CHECK(sameLook(*targets[t], *expected[t]));
                return;
            }
            verify();
        }
        failCreateCall(materials(), 0);
        for (Helper& h : helpers)
            destroy(h);
        verify();
        FUZZ_CHECK(materials().getResourceNames() == (std::vector<String>{"T0", "T1"}));
        for (unsigned t = 0; t < targetCount; ++t) {
            if (untouched[t])
                FUZZ_CHECK(targets[t]->sameLookAs(*original[t]));
        }
    }

private:
    static MaterialManager& materials() { return MaterialManager::getSingleton(); }

    ColourValue colour()
    {
        return ColourValue(in.byte() / 255.0f, in.byte() / 255.0f, in.byte() / 255.0f, in.byte() / 255.0f);
    }

    void setUp()
    {
        for (unsigned t = 0; t < targetCount; ++t) {
            targets[t] = materials().create("T" + std::to_string(t));
            Material& m = *targets[t];
            m.removeAllTechniques();
            for (unsigned techniques = in.byte() % 3 + (in.byte() % 4 != 0); techniques > 0; --techniques) {
                Technique* technique = m.createTechnique();
                for (unsigned passes = in.byte() % 3 + 1; passes > 0; --passes) {
                    Pass* pass = technique->createPass();
                    pass->setDiffuse(colour());
                    pass->setSceneBlending(static_cast<SceneBlendFactor>(in.byte() % 10),
                                           static_cast<SceneBlendFactor>(in.byte() % 10));
                    pass->setDepthFunction(static_cast<CompareFunction>(in.byte() % 8));
                    for (unsigned units = in.byte() % 3; units > 0; --units) {
                        TextureUnitState* unit = pass->createTextureUnitState("texture" + std::to_string(units));
                        unit->setColourOperationEx(LBX_MODULATE, LBS_TEXTURE, LBS_DIFFUSE, colour(), colour(),
                                                   in.byte() / 255.0f);
                    }
                }
            }
            original[t] = snapshot(m);
            expected[t] = snapshot(m);
        }
    }

    bool nextCreateFails()
    {
        if (failIn == 0)
            return false;
        return --failIn == 0;
    }

    // ---- the model, as the class promises ----

    void switchOff(Helper& h)
    {
        if (h.index < 0)
            return;
        *expected[h.backup->target] = *h.backup->look;
        h.index = -1;
    }

    Failure switchOn(Helper& h)
    {
        if (h.index >= 0)
            return {};
        Pass* pass = firstPass(*expected[h.backup->target]);
        if (!pass)
            return Exception::ERR_INVALIDPARAMS;
        h.index = pass->getNumTextureUnitStates();
        TextureUnitState* unit = pass->createTextureUnitState();
        setManualAlpha(*unit, h.value);
        unit->setColourOperationEx(LBX_SOURCE1, LBS_CURRENT, LBS_CURRENT, ColourValue::White, ColourValue::White, 0.0f);
        pass->setSceneBlending(SBF_SOURCE_ALPHA, SBF_ONE_MINUS_SOURCE_ALPHA);
        return {};
    }

    void setValue(Helper& h, float value)
    {
        h.value = value;
        if (h.index < 0)
            return;
        // A copy whose sharer switched off may name a layer the restored material lacks: nothing happens then.
        Pass* pass = firstPass(*expected[h.backup->target]);
        if (pass && h.index < pass->getNumTextureUnitStates())
            setManualAlpha(*pass->getTextureUnitState(static_cast<unsigned short>(h.index)), value);
    }

    void letGo(Helper& h)
    {
        switchOff(h);
        h.backup->listed = false;
    }

    // ---- calls ----

    // False when the run ends with the root destroyed before the helpers.
    bool step()
    {
        Helper& h = helpers[in.below(helperCount)];
        switch (in.byte() % 10) {
        case 0:
            make(h);
            break;
        case 1: {
            const Helper& source = helpers[in.below(helperCount)];
            if (h.object || !source.object)
                break;
            h.object = std::make_unique<MaterialTransparencyHelper>(*source.object);
            h.backup = source.backup;
            h.value = source.value;
            h.index = source.index;
            break;
        }
        case 2: {
            const Helper& source = helpers[in.below(helperCount)];
            if (!h.object || !source.object)
                break;
            *h.object = *source.object;
            if (h.backup != source.backup)
                letGo(h);
            else if (source.index < 0)
                switchOff(h);
            h.backup = source.backup;
            h.value = source.value;
            h.index = source.index;
            break;
        }
        case 3:
            destroy(h);
            break;
        case 4:
        case 5:
            if (h.object) {
                const bool on = in.flag();
                both([&] { h.object->setManualAlphaEnabled(on); },
                     [&]() -> Failure {
                         if (on)
                             return switchOn(h);
                         switchOff(h);
                         return {};
                     });
            }
            break;
        case 6:
            if (h.object) {
                const float value = in.real();
                h.object->setManualAlphaValue(value);
                setValue(h, value);
            }
            break;
        case 7:
            meddle();
            break;
        default:
            if (in.byte() % 8 == 7)
                return false;
            failIn = 1 + in.below(3);
            failCreateCall(materials(), failIn);
            break;
        }
        return true;
    }

    void make(Helper& h)
    {
        if (h.object)
            return;
        const unsigned which = in.below(targetCount + 1);
        const String name = which < targetCount ? "T" + std::to_string(which) : "Nope";
        const std::vector<String> before = materials().getResourceNames();
        Failure wanted;
        if (which == targetCount)
            wanted = Exception::ERR_ITEM_NOT_FOUND;
        else if (nextCreateFails())
            wanted = Exception::ERR_INTERNAL_ERROR;
        both([&] { h.object = std::make_unique<MaterialTransparencyHelper>(name); }, [&] { return wanted; });
        if (wanted) {
            FUZZ_CHECK(!h.object && materials().getResourceNames() == before);
            return;
        }
        // The backup is listed under the class's name and the helper's address.
        const String backupName = "MaterialTransparencyHelper" +
                                  std::to_string(static_cast<long>(reinterpret_cast<std::intptr_t>(h.object.get())));
        MaterialPtr backup = materials().getByName(backupName);
        FUZZ_CHECK(backup != nullptr);
        if (!sameLook(*expected[which], *original[which]))
            untouched[which] = false;
        h.backup = std::make_shared<Backup>(Backup{which, backup, snapshot(*expected[which]), true});
        h.value = 0;
        h.index = -1;
    }

    void destroy(Helper& h)
    {
        if (!h.object)
            return;
        h.object.reset();
        letGo(h);
        h.backup.reset();
    }

    // Other code changes a material while helpers hold it: the same change is made to the expected look.
    void meddle()
    {
        const unsigned t = in.below(targetCount);
        untouched[t] = false;
        const std::uint8_t kind = in.byte();
        const ColourValue c = colour();
        for (Material* m : {targets[t].get(), expected[t].get()}) {
            Pass* pass = firstPass(*m);
            switch (kind % 5) {
            case 0:
                if (pass)
                    pass->setDiffuse(c);
                break;
            case 1:
                if (pass)
                    pass->createTextureUnitState("scribble");
                break;
            case 2:
                if (pass)
                    pass->removeAllTextureUnitStates();
                break;
            case 3:
                m->createTechnique()->createPass();
                break;
            default:
                m->removeAllTechniques();
                break;
            }
        }
    }

    void verify() const
    {
        std::vector<String> names{"T0", "T1"};
        for (const Helper& h : helpers) {
            if (!h.object)
                continue;
            FUZZ_CHECK(h.object->getManualAlphaEnabled() == (h.index >= 0));
            FUZZ_CHECK(sameBits(h.object->getManualAlphaValue(), h.value));
            const Backup& b = *h.backup;
            FUZZ_CHECK(sameLook(*b.material, *b.look));
            if (b.listed && std::find(names.begin(), names.end(), b.material->getName()) == names.end()) {
                names.push_back(b.material->getName());
                FUZZ_CHECK(materials().getByName(b.material->getName()) == b.material);
            }
        }
        std::sort(names.begin(), names.end());
        FUZZ_CHECK(materials().getResourceNames() == names);
        for (unsigned t = 0; t < targetCount; ++t)
            FUZZ_CHECK(sameLook(*targets[t], *expected[t]));
    }

    Input& in;
    TarnFuzz::Engine& engine;
    MaterialPtr targets[targetCount];
    std::unique_ptr<Material> original[targetCount];
    std::unique_ptr<Material> expected[targetCount];
    // No helper on the material saw it changed, and no other code changed it.
    bool untouched[targetCount] = {true, true};
    Helper helpers[helperCount];
    std::size_t failIn = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    TarnFuzz::Engine engine(in.u16());
    Run run(in, engine);
    run();
    return 0;
}
