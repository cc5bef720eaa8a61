// EntityMaterialInstance::setTransparency against recolouring the same passes by hand; EntityFader's step
// of 10^2 to 10^5 running fades against calling setTransparency on each entity directly, and against itself
// at 10^2; its fadeTo one entity at a time against one call for all; its ghost and restore as the scene
// grows; and the making of a copy material as the material manager grows.
#include "BenchSupport.h"

#include <TarnExtension/EntityFader.h>
#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/SubEntityMaterialInstance.h>

#include <Tarn/Tarn.h>

#include <memory>
#include <string>
#include <vector>

namespace TarnBench {
namespace {

using namespace Tarn;

constexpr unsigned short SUB_ENTITIES = 8;
constexpr unsigned short PASSES = 4;
// Entities stepped, ghosted or restored in one iteration of the crowd benchmarks, whatever their number:
// their times then compare per entity.
constexpr std::size_t STEPS = 100000;

MaterialPtr makeMaterial(const String& name, unsigned short passes)
{
    MaterialPtr material = MaterialManager::getSingleton().create(name);
    Technique* technique = material->getTechnique(0);
    while (technique->getNumPasses() < passes)
        technique->createPass();
    for (unsigned short p = 0; p < passes; ++p)
        technique->getPass(p)->setDiffuse(ColourValue(0.8f, 0.6f, 0.4f, 1.0f));
    return material;
}

// An entity of subEntities sub-entities, sub-entity i showing material "fade/i" of passes passes, and
// fillers more materials in the manager.
struct FadeScene {
    FadeScene(unsigned short subEntities, unsigned short passes, std::size_t fillers = 0)
    {
        for (std::size_t i = 0; i < fillers; ++i)
            makeMaterial("filler/" + std::to_string(i), 1);
        MeshPtr mesh =
            MeshManager::getSingleton().createManual("fade", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        for (unsigned short i = 0; i < subEntities; ++i) {
            originals.push_back(makeMaterial("fade/" + std::to_string(i), passes));
            mesh->createSubMesh()->setMaterialName(originals.back()->getName());
        }
        scene = root.createSceneManager("scene");
        entity = scene->createEntity("fade", "fade");
        scene->getRootSceneNode()->createChildSceneNode("fadeNode")->attachObject(entity);
    }

    Root root;
    SceneManager* scene = nullptr;
    Entity* entity = nullptr;
    std::vector<MaterialPtr> originals;
};

// Alternates between two values so that every call recolours.
void setTransparency(benchmark::State& state)
{
    FadeScene scene(SUB_ENTITIES, PASSES);
    EntityMaterialInstance fade(scene.entity);
    fade.setTransparency(0.5f);
    float t = 0.25f;
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        fade.setTransparency(t);
        t = 0.75f - t;
    }
}

// The least setTransparency must do: read each original pass and set two colours on its copy.
void recolourByHand(benchmark::State& state)
{
    FadeScene scene(SUB_ENTITIES, PASSES);
    std::vector<MaterialPtr> copies;
    for (const MaterialPtr& original : scene.originals)
        copies.push_back(original->clone(original->getName() + " copy"));
    float t = 0.25f;
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t m = 0; m < copies.size(); ++m) {
            const Technique& from = *scene.originals[m]->getTechnique(0);
            Technique& to = *copies[m]->getTechnique(0);
            for (unsigned short p = 0; p < PASSES; ++p) {
                const Pass& o = *from.getPass(p);
                const ColourValue& d = o.getDiffuse();
                to.getPass(p)->setAmbient(o.getAmbient());
                to.getPass(p)->setDiffuse(ColourValue(d.r, d.g, d.b, (1 - t) * d.a));
            }
        }
        t = 0.75f - t;
    }
}

// count entities of one sub-entity, each on a node of its own, all showing one material.
struct CrowdScene {
    explicit CrowdScene(std::size_t count)
    {
        makeMaterial("crowd", 1);
        MeshManager::getSingleton()
            .createManual("crowd", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME)
            ->createSubMesh()
            ->setMaterialName("crowd");
        scene = root.createSceneManager("scene");
        for (std::size_t i = 0; i < count; ++i) {
            entities.push_back(scene->createEntity("crowd/" + std::to_string(i), "crowd"));
            scene->getRootSceneNode()->createChildSceneNode()->attachObject(entities.back());
        }
    }

    Root root;
    SceneManager* scene = nullptr;
    std::vector<Entity*> entities;
};

// Every entity on its way from 0.5 to 1 over a duration no run reaches, a sixtieth of a second a step.
void fadeCrowd(benchmark::State& state, std::size_t count)
{
    CrowdScene crowd(count);
    EntityFader fader;
    fader.fadeTo(crowd.entities, 0.5f, 0);
    fader.update(0); // the copies are made here
    fader.fadeTo(crowd.entities, 1, 1e6f);
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state)
        for (std::size_t step = 0; step < STEPS / count; ++step)
            fader.update(1.0f / 60);
}

// What the fader's step stands for: setTransparency on an instance of each entity.
void setCrowdTransparency(benchmark::State& state, std::size_t count)
{
    CrowdScene crowd(count);
    // Every instance first, then every copy, as the fader makes them: the same layout in memory.
    std::vector<std::unique_ptr<EntityMaterialInstance>> fades;
    for (Entity* entity : crowd.entities)
        fades.push_back(std::make_unique<EntityMaterialInstance>(entity));
    for (const auto& fade : fades)
        fade->setTransparency(0.5f);
    float t = 0.25f;
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state)
        for (std::size_t step = 0; step < STEPS / count; ++step) {
            for (const auto& fade : fades)
                fade->setTransparency(t);
            t = 0.75f - t;
        }
}

// A fresh fader asked to fade every entity, one call each or one call for them all; the fader is made and
// destroyed outside the timing.
void fadeEach(benchmark::State& state, std::size_t count, bool oneByOne)
{
    CrowdScene crowd(count);
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        meter.pause();
        auto fader = std::make_unique<EntityFader>();
        meter.resume();
        if (oneByOne)
            for (Entity* entity : crowd.entities)
                fader->fadeTo(entity, 0.5f, 1);
        else
            fader->fadeTo(crowd.entities, 0.5f, 1);
        meter.pause();
        fader.reset();
        meter.resume();
    }
}

// The whole scene ghosted, its copies made by the update that follows, then restored and its instances
// ended by the next update: the ghost or the restore half timed, STEPS entities an iteration.
void ghostOrRestore(benchmark::State& state, std::size_t count, bool ghost)
{
    CrowdScene crowd(count);
    EntityFader fader;
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state)
        for (std::size_t round = 0; round < STEPS / count; ++round) {
            if (!ghost)
                meter.pause();
            fader.ghost(crowd.scene, {}, 0.5f, 0);
            fader.update(0);
            if (ghost)
                meter.pause();
            else
                meter.resume();
            fader.restore(0);
            fader.update(0);
            if (ghost)
                meter.resume();
        }
}

// A fresh instance's first transparency makes the copy; its destruction removes it again.
void makeCopy(benchmark::State& state, std::size_t fillers)
{
    FadeScene scene(1, 1, fillers);
    SubEntity* sub = scene.entity->getSubEntity(0);
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        SubEntityMaterialInstance fade(sub);
        fade.setTransparency(0.5f);
    }
}

// The engine's share of it: a clone registered under a new name, then removed.
void cloneAndRemove(benchmark::State& state, std::size_t fillers)
{
    FadeScene scene(1, 1, fillers);
    const MaterialPtr& original = scene.originals.front();
    Meter meter(state);
    for ([[maybe_unused]] auto _ : state) {
        original->clone("fade/0 copy");
        MaterialManager::getSingleton().remove("fade/0 copy");
    }
}

} // namespace

void registerTransparency()
{
    pair("EntityMaterialInstance::setTransparency/8x4", setTransparency, "recolour by hand/8x4", recolourByHand, {});
    // Per entity: each size against direct setTransparency, and 10^5 against 10^2.
    const auto power = [](std::size_t count) { return "10^" + std::to_string(std::to_string(count).size() - 1); };
    const std::size_t counts[] = {100, 1000, 10000, 100000};
    for (std::size_t count : counts)
        pair(
            "EntityFader::update/" + power(count) + " fading", [=](benchmark::State& s) { fadeCrowd(s, count); },
            "EntityMaterialInstance::setTransparency x " + power(count),
            [=](benchmark::State& s) { setCrowdTransparency(s, count); }, {1.1, true});
    pair(
        "EntityFader::update/10^5 fading", [](benchmark::State& s) { fadeCrowd(s, 100000); },
        "EntityFader::update/10^2 fading", [](benchmark::State& s) { fadeCrowd(s, 100); }, {1.5, true});
    for (std::size_t count : {10000, 100000})
        pair(
            "EntityFader::fadeTo one by one/" + power(count), [=](benchmark::State& s) { fadeEach(s, count, true); },
            "EntityFader::fadeTo all at once/" + power(count), [=](benchmark::State& s) { fadeEach(s, count, false); },
            {});
    for (const bool ghost : {true, false}) {
        const std::string what = ghost ? "EntityFader::ghost/" : "EntityFader::restore/";
        for (std::size_t count : {1000, 10000, 100000})
            pair(
                what + power(count), [=](benchmark::State& s) { ghostOrRestore(s, count, ghost); }, what + "10^2",
                [=](benchmark::State& s) { ghostOrRestore(s, 100, ghost); }, {1.5, false});
    }
    const auto baseline = [](benchmark::State& s) { makeCopy(s, 100); };
    pair("copy material/100", baseline, "Material::clone+remove/100",
         [](benchmark::State& s) { cloneAndRemove(s, 100); }, {});
    // Flat: the cost with a full manager against the cost with 100 materials.
    for (std::size_t fillers : {10000, 100000})
        pair("copy material/" + std::to_string(fillers), [=](benchmark::State& s) { makeCopy(s, fillers); },
             "copy material/100", baseline, {1.5, false});
}

} // namespace TarnBench
