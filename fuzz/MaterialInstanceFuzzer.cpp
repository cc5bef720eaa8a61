// The material instance family driven by the fuzzer: entities with random sub-entity counts showing
// materials of random technique and pass counts (known, unknown or blank names, "BaseWhite" there or not);
// sub-entity instances made, copied, assigned and destroyed, several at once on one sub-entity; entity
// instances made and destroyed, driven whole or one sub-entity instance at a time through their iterator;
// transparency with NaN, infinities and zeros of both signs, enabled, blend types known and unknown (the
// unknown ones rejected, changing nothing), setMaterialName with known names, unknown ones and names of
// copies; sharers removing each other's copy; the material manager made to fail on a chosen call; now and
// then the root destroyed before the instances. After every call: what each sub-entity shows follows the
// state table, a copy shown is the instance's own and listed (a copy a sharer removed is renewed under a
// fresh name first), the values read back are the clamped ones, every copy is coloured and blended from
// its original as promised, the originals are untouched, and the material manager lists the originals and
// exactly the copies that their instances have not removed. Once every instance is gone it lists no copy.
#include "EngineFaults.h"
#include "FuzzSupport.h"

#include <TarnExtension/EntityMaterialInstance.h>

#include <map>
#include <optional>
#include <vector>

namespace {

using namespace Tarn;
using TarnFuzz::both;
using TarnFuzz::Failure;
using TarnFuzz::Input;
using TarnFuzz::sameBits;

constexpr unsigned entityCount = 3;
constexpr unsigned looseCount = 4;
constexpr unsigned wholeCount = 2;
constexpr unsigned maxCalls = 48;
const char* const baseNames[] = {"M0", "M1", "M2", "BaseWhite"};

bool knownBlend(SceneBlendType type)
{
    return type >= SBT_TRANSPARENT_ALPHA && type <= SBT_REPLACE;
}

// The factors each blend type stands for.
std::pair<SceneBlendFactor, SceneBlendFactor> factorsOf(SceneBlendType type)
{
    switch (type) {
    case SBT_TRANSPARENT_ALPHA:
        return {SBF_SOURCE_ALPHA, SBF_ONE_MINUS_SOURCE_ALPHA};
    case SBT_TRANSPARENT_COLOUR:
        return {SBF_SOURCE_COLOUR, SBF_ONE_MINUS_SOURCE_COLOUR};
    case SBT_ADD:
        return {SBF_ONE, SBF_ONE};
    case SBT_MODULATE:
        return {SBF_DEST_COLOUR, SBF_ZERO};
    default:
        return {SBF_ONE, SBF_ZERO};
    }
}

bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

bool near(const ColourValue& a, const ColourValue& b)
{
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) && near(a.a, b.a);
}

// One SubEntityMaterialInstance and what it promises.
struct Instance {
    SubEntityMaterialInstance* object = nullptr;
    SubEntity* sub = nullptr;
    MaterialPtr original;
    MaterialPtr copy;
    float transparency = 0;
    bool enabled = true;
    SceneBlendType blend = SBT_TRANSPARENT_ALPHA;
};

// The class's destructor is not virtual: its objects are deleted through their own type, as here.
struct DeleteInstance {
    void operator()(SubEntityMaterialInstance* object) const
    {
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdelete-non-abstract-non-virtual-dtor"
        delete object;
#pragma clang diagnostic pop
    }
};

struct Loose {
    std::unique_ptr<SubEntityMaterialInstance, DeleteInstance> object;
    Instance model;
};

struct Whole {
    std::unique_ptr<EntityMaterialInstance> object;
    std::vector<Instance> subs;
    float transparency = 0;
    bool enabled = true;
};

// How a copy must look: made from its original, coloured for the last transparency above 0 under the
// blend type of that moment, every pass blended by the type last set.
struct CopyLook {
    MaterialPtr original;
    float transparency = 0;
    SceneBlendType colourBlend = SBT_TRANSPARENT_ALPHA;
    SceneBlendType passBlend = SBT_TRANSPARENT_ALPHA;
};

class Run {
public:
    Run(Input& in, TarnFuzz::Engine& engine) : in(in), engine(engine) {}

    void operator()()
    {
        setUp();
        for (unsigned call = 0; call < maxCalls && in.more(); ++call) {
            if (!step()) {
                // The root goes first: the instances' destructors must do nothing, and throw nothing.
                engine.root.reset();
                for (Loose& l : loose)
                    l.object.reset();
                for (Whole& w : wholes)
                    w.object.reset();
                return;
            }
            verify();
        }
        failCreateCall(materials(), 0);
        for (Loose& l : loose)
            destroy(l);
        for (Whole& w : wholes)
            destroy(w);
        verify();
        std::vector<String> onlyOriginals;
        for (const auto& base : bases)
            onlyOriginals.push_back(base.first);
        FUZZ_CHECK(materials().getResourceNames() == onlyOriginals);
    }

private:
    static MaterialManager& materials() { return MaterialManager::getSingleton(); }

    ColourValue colour()
    {
        return ColourValue(in.byte() / 255.0f, in.byte() / 255.0f, in.byte() / 255.0f, in.byte() / 255.0f);
    }

    void setUp()
    {
        const bool withBaseWhite = in.byte() % 4 != 0;
        for (const char* name : baseNames) {
            if (String(name) == "BaseWhite" && !withBaseWhite)
                continue;
            MaterialPtr material = materials().create(name);
            material->removeAllTechniques();
            for (unsigned t = in.byte() % 3; t > 0; --t) {
                Technique* technique = material->createTechnique();
                for (unsigned p = in.byte() % 4; p > 0; --p) {
                    Pass* pass = technique->createPass();
                    pass->setDiffuse(colour());
                    pass->setAmbient(colour());
                }
            }
            auto snapshot = std::make_unique<Material>("snapshot", material->getGroup());
            *snapshot = *material;
            bases[name] = std::move(snapshot);
            registered[name] = material;
        }
        const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        for (unsigned e = 0; e < entityCount; ++e) {
            const String name = "E" + std::to_string(e);
            MeshPtr mesh =
                MeshManager::getSingleton().createManual(name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
            for (unsigned s = in.byte() % 5; s > 0; --s) {
                SubMesh* sub = mesh->createSubMesh();
                sub->setMaterialName(pickName());
                sub->vertexData->vertexDeclaration->addElement(0, 0, VET_FLOAT3, VES_POSITION);
                HardwareVertexBufferSharedPtr buffer = HardwareBufferManager::getSingleton().createVertexBuffer(
                    12, 3, HardwareBuffer::HBU_STATIC_WRITE_ONLY);
                buffer->writeData(0, sizeof corners, corners);
                sub->vertexData->vertexBufferBinding->setBinding(0, buffer);
                sub->vertexData->vertexCount = 3;
            }
            mesh->_setBounds(AxisAlignedBox(Vector3(0, 0, 0), Vector3(1, 1, 0)));
            mesh->_setBoundingSphereRadius(1);
            entities[e] = engine.scene->createEntity(name, name);
            engine.scene->getRootSceneNode()->createChildSceneNode(name)->attachObject(entities[e]);
            for (unsigned s = 0; s < entities[e]->getNumSubEntities(); ++s) {
                SubEntity* sub = entities[e]->getSubEntity(s);
                shown[sub] = sub->getMaterialName();
            }
        }
    }

    // Known, unknown and blank names, and names of copies, present or removed.
    String pickName()
    {
        switch (in.byte() % 8) {
        case 0:
            return "Nope";
        case 1:
            return "";
        case 2:
        case 3:
            if (!copyNames.empty())
                return copyNames[in.below(static_cast<unsigned>(copyNames.size()))];
            return "M0";
        default:
            return baseNames[in.byte() % 4];
        }
    }

    SubEntity* pickSubEntity()
    {
        Entity* entity = entities[in.below(entityCount)];
        if (entity->getNumSubEntities() == 0)
            return nullptr;
        return entity->getSubEntity(in.below(entity->getNumSubEntities()));
    }

    float transparency()
    {
        if (in.byte() % 4 == 0)
            return in.real();
        return static_cast<float>(in.byte()) / 200.0f - 0.1f;
    }

    SceneBlendType blend()
    {
        const std::uint8_t b = in.byte();
        return static_cast<SceneBlendType>(b % 16 < 14 ? b % 5 : 5 + b % 3);
    }

    bool nextCreateFails()
    {
        if (failIn == 0)
            return false;
        return --failIn == 0;
    }

    MaterialPtr lookUp(const String& name) const
    {
        const auto it = registered.find(name);
        return it == registered.end() ? MaterialPtr() : it->second;
    }

    // ---- the model of one sub-entity instance, step by step as the classes promise ----

    void show(const Instance& x, const MaterialPtr& material)
    {
        if (material)
            shown[x.sub] = material->getName();
    }

    bool listed(const MaterialPtr& material) const { return lookUp(material->getName()) == material; }

    // A new copy the class made: its name starts with the original's and was not taken.
    void registerCopy(Instance& x)
    {
        const MaterialPtr copy = x.object->getCopyMaterial();
        FUZZ_CHECK(copy != nullptr && copy != x.copy);
        const String& name = copy->getName();
        const String& prefix = x.original->getName();
        FUZZ_CHECK(name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0);
        FUZZ_CHECK(registered.count(name) == 0);
        registered[name] = copy;
        copyNames.push_back(name);
        x.copy = copy;
    }

    // A copy that a sharer removed is cloned, look and all, under a fresh name before it is shown.
    Failure showCopy(Instance& x)
    {
        if (!x.copy)
            return {};
        if (!listed(x.copy)) {
            if (nextCreateFails())
                return Exception::ERR_INTERNAL_ERROR;
            const CopyLook look = looks.at(x.copy);
            registerCopy(x);
            looks[x.copy] = look;
        }
        show(x, x.copy);
        return {};
    }

    Failure showForTransparency(Instance& x)
    {
        if (x.transparency > 0 && x.enabled && x.copy)
            return showCopy(x);
        show(x, x.original);
        return {};
    }

    void clearCopy(Instance& x)
    {
        if (!x.copy)
            return;
        const auto it = registered.find(x.copy->getName());
        if (it != registered.end() && it->second == x.copy)
            registered.erase(it);
        x.copy.reset();
    }

    void findOriginal(Instance& x)
    {
        x.original = lookUp(shown[x.sub]);
        if (!x.original)
            x.original = lookUp("BaseWhite");
    }

    Failure setTransparency(Instance& x, float t)
    {
        x.transparency = t;
        if (!(x.transparency > 0))
            x.transparency = 0;
        else if (x.transparency > 1)
            x.transparency = 1;
        if (x.transparency > 0 && x.original) {
            if (!x.copy) {
                if (nextCreateFails())
                    return Exception::ERR_INTERNAL_ERROR;
                registerCopy(x);
                looks[x.copy] = CopyLook{x.original, 0, x.blend, x.blend};
            }
            looks[x.copy].transparency = x.transparency;
            looks[x.copy].colourBlend = x.blend;
        }
        return showForTransparency(x);
    }

    Failure setEnabled(Instance& x, bool e)
    {
        x.enabled = e;
        if (e)
            return showCopy(x);
        show(x, x.original);
        return {};
    }

    // A type the engine rejects is not stored; the model of an entity instance checks it first as well.
    static Failure checkBlend(SceneBlendType b)
    {
        if (!knownBlend(b))
            return Exception::ERR_INVALIDPARAMS;
        return {};
    }

    Failure setSceneBlending(Instance& x, SceneBlendType b)
    {
        if (Failure f = checkBlend(b))
            return f;
        x.blend = b;
        if (x.copy)
            looks[x.copy].passBlend = b;
        return {};
    }

    Failure setMaterialName(Instance& x, const String& name)
    {
        clearCopy(x);
        shown[x.sub] = name;
        findOriginal(x);
        return setTransparency(x, x.transparency);
    }

    void destroyModel(Instance& x)
    {
        show(x, x.original);
        clearCopy(x);
    }

    // ---- calls: the class first, then the model; both must agree on the failure ----

    void drive(SubEntityMaterialInstance& object, Instance& x)
    {
        switch (in.byte() % 4) {
        case 0: {
            const float t = transparency();
            both([&] { object.setTransparency(t); }, [&] { return setTransparency(x, t); });
            break;
        }
        case 1: {
            const bool e = in.flag();
            both([&] { object.setEnabled(e); }, [&] { return setEnabled(x, e); });
            break;
        }
        case 2: {
            const SceneBlendType b = blend();
            both([&] { object.setSceneBlending(b); }, [&] { return setSceneBlending(x, b); });
            break;
        }
        default: {
            const String name = pickName();
            both([&] { object.setMaterialName(name); }, [&] { return setMaterialName(x, name); });
            break;
        }
        }
    }

    // False when the run ends with the root destroyed before the instances.
    bool step()
    {
        switch (in.byte() % 9) {
        case 0: {
            Loose& l = loose[in.below(looseCount)];
            SubEntity* sub = pickSubEntity();
            if (l.object || !sub)
                break;
            l.object.reset(new SubEntityMaterialInstance(sub));
            l.model = Instance{l.object.get(), sub, nullptr, nullptr, 0, true, SBT_TRANSPARENT_ALPHA};
            findOriginal(l.model);
            break;
        }
        case 1: {
            Loose& l = loose[in.below(looseCount)];
            const Loose& source = loose[in.below(looseCount)];
            if (l.object || !source.object)
                break;
            l.object.reset(new SubEntityMaterialInstance(*source.object));
            l.model = source.model;
            l.model.object = l.object.get();
            break;
        }
        case 2: {
            Loose& l = loose[in.below(looseCount)];
            const Loose& source = loose[in.below(looseCount)];
            if (!l.object || !source.object)
                break;
            Instance& y = l.model;
            both([&] { *l.object = *source.object; },
                 [&] {
                     const bool sameSub = y.sub == source.model.sub;
                     if (!sameSub)
                         show(y, y.original);
                     const bool copyRemoved = y.copy && y.copy != source.model.copy;
                     if (copyRemoved)
                         clearCopy(y);
                     SubEntityMaterialInstance* object = y.object;
                     y = source.model;
                     y.object = object;
                     // The sub-entity may have shown the copy just removed.
                     return sameSub && copyRemoved ? showForTransparency(y) : Failure();
                 });
            break;
        }
        case 3:
            destroy(loose[in.below(looseCount)]);
            break;
        case 4:
        case 5: {
            Loose& l = loose[in.below(looseCount)];
            if (l.object)
                drive(*l.object, l.model);
            break;
        }
        case 6:
            wholeStep(wholes[in.below(wholeCount)]);
            break;
        case 7:
            if (in.byte() % 8 == 7)
                return false;
            engine.root->renderOneFrame();
            break;
        default:
            failIn = 1 + in.below(4);
            failCreateCall(materials(), failIn);
            break;
        }
        return true;
    }

    void wholeStep(Whole& w)
    {
        if (!w.object) {
            Entity* entity = entities[in.below(entityCount)];
            w.object = std::make_unique<EntityMaterialInstance>(entity);
            w.transparency = 0;
            w.enabled = true;
            w.subs.clear();
            auto it = w.object->getSubEntityMaterialInstancesIterator();
            for (unsigned s = 0; s < entity->getNumSubEntities(); ++s) {
                FUZZ_CHECK(it.hasMoreElements());
                Instance x{it.getNext(), entity->getSubEntity(s), nullptr, nullptr, 0, true, SBT_TRANSPARENT_ALPHA};
                findOriginal(x);
                w.subs.push_back(x);
            }
            FUZZ_CHECK(!it.hasMoreElements());
            return;
        }
        EntityMaterialInstance& object = *w.object;
        switch (in.byte() % 6) {
        case 0: {
            const float t = transparency();
            both([&] { object.setTransparency(t); },
                 [&]() -> Failure {
                     w.transparency = t;
                     if (w.transparency > 1)
                         w.transparency = 1;
                     if (!(w.transparency >= 0))
                         w.transparency = 0;
                     for (Instance& x : w.subs) {
                         if (Failure f = setTransparency(x, w.transparency))
                             return f;
                     }
                     return {};
                 });
            break;
        }
        case 1: {
            const bool e = in.flag();
            both([&] { object.setEnabled(e); },
                 [&]() -> Failure {
                     w.enabled = e;
                     for (Instance& x : w.subs) {
                         if (Failure f = setEnabled(x, e))
                             return f;
                     }
                     return {};
                 });
            break;
        }
        case 2: {
            const SceneBlendType b = blend();
            both([&] { object.setSceneBlending(b); },
                 [&]() -> Failure {
                     if (Failure f = checkBlend(b))
                         return f;
                     for (Instance& x : w.subs) {
                         if (Failure f = setSceneBlending(x, b))
                             return f;
                     }
                     return {};
                 });
            break;
        }
        case 3: {
            const String name = pickName();
            both([&] { object.setMaterialName(name); },
                 [&]() -> Failure {
                     for (Instance& x : w.subs) {
                         if (Failure f = setMaterialName(x, name))
                             return f;
                     }
                     return {};
                 });
            break;
        }
        case 4:
            // One sub-entity instance at a time, through the iterator; the entity-level values stay.
            if (!w.subs.empty()) {
                Instance& x = w.subs[in.below(static_cast<unsigned>(w.subs.size()))];
                drive(*x.object, x);
            }
            break;
        default:
            destroy(w);
            break;
        }
    }

    void destroy(Loose& l)
    {
        if (!l.object)
            return;
        l.object.reset();
        destroyModel(l.model);
    }

    void destroy(Whole& w)
    {
        if (!w.object)
            return;
        w.object.reset();
        for (Instance& x : w.subs)
            destroyModel(x);
        w.subs.clear();
    }

    // ---- what must hold after every call ----

    void verify(const Instance& x) const
    {
        SubEntityMaterialInstance& object = *x.object;
        FUZZ_CHECK(sameBits(object.getTransparency(), x.transparency));
        FUZZ_CHECK(object.getTransparency() >= 0 && object.getTransparency() <= 1);
        FUZZ_CHECK(object.getEnabled() == x.enabled);
        FUZZ_CHECK(object.getSceneBlending() == x.blend);
        FUZZ_CHECK(object.getCopyMaterial() == x.copy);
    }

    void verifyCopy(const Material& copy, const CopyLook& look) const
    {
        const Material& original = *look.original;
        FUZZ_CHECK(copy.getNumTechniques() == original.getNumTechniques());
        // Colours are compared only with an original that never changes (not with another instance's copy).
        const bool stillOriginal = bases.count(original.getName()) && registered.count(original.getName()) &&
                                   lookUp(original.getName()).get() == &original;
        const auto factors = factorsOf(look.passBlend);
        for (unsigned short i = 0; i < copy.getNumTechniques(); ++i) {
            const Technique& technique = *copy.getTechnique(i);
            FUZZ_CHECK(technique.getNumPasses() == original.getTechnique(i)->getNumPasses());
            for (unsigned short j = 0; j < technique.getNumPasses(); ++j) {
                const Pass& pass = *technique.getPass(j);
                FUZZ_CHECK(!pass.getDepthWriteEnabled());
                FUZZ_CHECK(pass.getSourceBlendFactor() == factors.first && pass.getDestBlendFactor() == factors.second);
                if (!stillOriginal)
                    continue;
                const Pass& source = *original.getTechnique(i)->getPass(j);
                const ColourValue d = source.getDiffuse();
                const float t = look.transparency;
                if (look.colourBlend == SBT_ADD) {
                    FUZZ_CHECK(near(pass.getDiffuse(), ColourValue(d.r - d.r * t, d.g - d.g * t, d.b - d.b * t, d.a)));
                    FUZZ_CHECK(pass.getAmbient() == ColourValue::Black);
                } else {
                    FUZZ_CHECK(near(pass.getDiffuse(), ColourValue(d.r, d.g, d.b, (1 - t) * d.a)));
                    FUZZ_CHECK(pass.getAmbient() == source.getAmbient());
                }
            }
        }
    }

    void verify()
    {
        std::map<MaterialPtr, CopyLook> held;
        auto visit = [&](const Instance& x) {
            verify(x);
            if (x.copy)
                held[x.copy] = looks.at(x.copy);
        };
        for (const Loose& l : loose) {
            if (l.object)
                visit(l.model);
        }
        for (const Whole& w : wholes) {
            if (!w.object)
                continue;
            FUZZ_CHECK(sameBits(w.object->getTransparency(), w.transparency));
            FUZZ_CHECK(w.object->getEnabled() == w.enabled);
            auto it = w.object->getSubEntityMaterialInstancesIterator();
            for (const Instance& x : w.subs) {
                FUZZ_CHECK(it.hasMoreElements() && it.getNext() == x.object);
                visit(x);
            }
            FUZZ_CHECK(!it.hasMoreElements());
        }
        // Copies nobody holds any more are forgotten, so that their memory can go.
        looks.swap(held);
        for (const auto& [copy, look] : looks)
            verifyCopy(*copy, look);

        for (const auto& [sub, name] : shown)
            FUZZ_CHECK(sub->getMaterialName() == name);
        for (const auto& [name, snapshot] : bases)
            FUZZ_CHECK(materials().getByName(name)->sameLookAs(*snapshot));
        std::vector<String> names;
        for (const auto& [name, material] : registered) {
            names.push_back(name);
            FUZZ_CHECK(materials().getByName(name) == material);
        }
        FUZZ_CHECK(materials().getResourceNames() == names);
    }

    Input& in;
    TarnFuzz::Engine& engine;
    Entity* entities[entityCount] = {};
    Loose loose[looseCount];
    Whole wholes[wholeCount];
    // The look of each original at the start, and what the material manager must list.
    std::map<String, std::unique_ptr<Material>> bases;
    std::map<String, MaterialPtr> registered;
    std::map<MaterialPtr, CopyLook> looks;
    std::map<SubEntity*, String> shown;
    std::vector<String> copyNames;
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
