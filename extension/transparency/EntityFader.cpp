#include <TarnExtension/EntityFader.h>

#include <Tarn/Exception.h>
#include <Tarn/Scene.h>

#include <algorithm>
#include <utility>

namespace Tarn {

namespace {

// Where an easing stands at the fraction x of its duration, from 0 at 0 to 1 at 1.
float ease(FadeEasing easing, float x)
{
    switch (easing) {
    case FadeEasing::EaseIn:
        return x * x;
    case FadeEasing::EaseOut:
        return x * (2 - x);
    case FadeEasing::EaseInOut:
        return x * x * (3 - 2 * x); // smoothstep, x being within 0 to 1 already
    case FadeEasing::Linear:
        break;
    }
    return x;
}

float clamped(float transparency)
{
    return transparency > 1 ? 1 : transparency >= 0 ? transparency : 0;
}

void checkEntities(const std::vector<Entity*>& entities)
{
    if (std::find(entities.begin(), entities.end(), nullptr) != entities.end())
        TARN_EXCEPT(ERR_INVALIDPARAMS, "EntityFader needs entities, not null");
}

// Whether the entity hangs on a node that is not in the scene's graph, as a compass's arrows do (their node
// is drawn by an overlay): a ghost of the scene leaves such entities as they are.
bool hangsOutsideScene(const Entity& entity, const SceneNode* root)
{
    const SceneNode* top = entity.getParentSceneNode();
    if (!top)
        return false;
    while (const SceneNode* parent = top->getParentSceneNode())
        top = parent;
    return top != root;
}

} // namespace

EntityFader::EntityFader() = default;

EntityFader::~EntityFader() = default;

template <typename Gone>
void EntityFader::drop(Gone gone)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < fades.size(); ++i) {
        Fade& fade = fades[i];
        if (gone(fade)) {
            positions.erase(fade.entity);
            continue;
        }
        if (kept != i) {
            positions.find(fade.entity)->second = kept;
            fades[kept] = std::move(fade);
        }
        ++kept;
    }
    fades.erase(fades.begin() + static_cast<std::ptrdiff_t>(kept), fades.end());
}

void EntityFader::fadeTo(Entity* entity, float transparency, Real seconds, FadeEasing easing, const Completion& done)
{
    fadeTo(std::vector<Entity*>{entity}, transparency, seconds, easing, done);
}

void EntityFader::fadeTo(const std::vector<Entity*>& entities, float transparency, Real seconds, FadeEasing easing,
                         const Completion& done)
{
    checkEntities(entities);
    hold(entities);
    Request* request = makeRequest(done);
    for (Entity* entity : entities)
        start(*find(entity), transparency, seconds, easing, request, false);
}

void EntityFader::ghost(SceneManager* sceneManager, const std::vector<Entity*>& keep, float transparency, Real seconds,
                        FadeEasing easing, const Completion& done)
{
    if (!sceneManager)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "EntityFader::ghost needs a scene manager, not null");
    std::vector<Entity*> kept = keep;
    std::sort(kept.begin(), kept.end());
    std::vector<Entity*> ghosted;
    const SceneNode* root = sceneManager->getRootSceneNode();
    auto entities = sceneManager->getEntityIterator();
    while (entities.hasMoreElements()) {
        Entity* entity = entities.getNext();
        if (!std::binary_search(kept.begin(), kept.end(), entity) && !hangsOutsideScene(*entity, root))
            ghosted.push_back(entity);
    }
    hold(ghosted);
    Request* request = makeRequest(done);
    for (Entity* entity : kept)
        if (Fade* fade = find(entity))
            start(*fade, 0, seconds, easing, request, true);
    for (Entity* entity : ghosted)
        start(*find(entity), transparency, seconds, easing, request, false);
}

void EntityFader::restore(const std::vector<Entity*>& entities, Real seconds, FadeEasing easing, const Completion& done)
{
    Request* request = makeRequest(done);
    for (Entity* entity : entities)
        if (Fade* fade = find(entity))
            start(*fade, 0, seconds, easing, request, true);
}

void EntityFader::restore(Real seconds, FadeEasing easing, const Completion& done)
{
    Request* request = makeRequest(done);
    for (Fade& fade : fades)
        if (!fade.lifetime.expired())
            start(fade, 0, seconds, easing, request, true);
}

void EntityFader::update(Real seconds)
{
    if (!(seconds > 0))
        seconds = 0;
    // Destroyed entities are only passed over here and dropped after the sweep, in the one pass over what
    // ends: a sweep that only steps costs no more than the steps.
    bool ending = false;
    for (Fade& fade : fades) {
        if (fade.lifetime.expired()) {
            ending = true;
            continue;
        }
        if (!fade.running)
            continue;
        fade.elapsed += seconds;
        if (fade.elapsed < fade.duration) {
            fade.instance->setTransparency(fade.from +
                                           (fade.to - fade.from) * ease(fade.easing, fade.elapsed / fade.duration));
            continue;
        }
        fade.instance->setTransparency(fade.to);
        fade.running = false;
        if (fade.request)
            --fade.request->pending;
        fade.request = nullptr;
        ending = ending || fade.endWhenDone;
    }
    // Apart from the sweep above, so that a throwing step leaves every fade whole. Ending an instance gives
    // the entity its own material back and removes the copies.
    if (ending)
        drop([](Fade& fade) { return letGoIfGone(fade) || (!fade.running && fade.endWhenDone); });
    // A completion may ask for new fades, which adds requests behind the one being called.
    for (auto it = requests.begin(); it != requests.end();) {
        if (it->pending != 0) {
            ++it;
            continue;
        }
        const Completion done = std::move(it->done);
        const bool arrived = it->arrived;
        it = requests.erase(it);
        if (done)
            done(arrived);
    }
}

bool EntityFader::frameStarted(const FrameEvent& event)
{
    update(event.timeSinceLastFrame);
    return true;
}

float EntityFader::getTransparency(const Entity* entity) const
{
    const Fade* fade = find(entity);
    return fade ? fade->instance->getTransparency() : 0;
}

bool EntityFader::isFading(const Entity* entity) const
{
    const Fade* fade = find(entity);
    return fade && fade->running;
}

bool EntityFader::isFading() const
{
    return std::any_of(fades.begin(), fades.end(),
                       [](const Fade& fade) { return fade.running && !fade.lifetime.expired(); });
}

EntityMaterialInstance* EntityFader::getInstance(const Entity* entity) const
{
    const Fade* fade = find(entity);
    return fade ? fade->instance.get() : nullptr;
}

EntityFader::Fade* EntityFader::find(const Entity* entity)
{
    return const_cast<Fade*>(std::as_const(*this).find(entity));
}

const EntityFader::Fade* EntityFader::find(const Entity* entity) const
{
    const Fade* fade = atAddress(entity);
    return fade && !fade->lifetime.expired() ? fade : nullptr;
}

const EntityFader::Fade* EntityFader::atAddress(const Entity* entity) const
{
    const auto position = positions.find(entity);
    return position == positions.end() ? nullptr : &fades[position->second];
}

void EntityFader::dropGone()
{
    drop(letGoIfGone);
}

bool EntityFader::letGoIfGone(Fade& fade)
{
    if (!fade.lifetime.expired())
        return false;
    if (fade.request) {
        --fade.request->pending;
        fade.request->arrived = false;
        fade.request = nullptr;
    }
    return true;
}

void EntityFader::hold(const std::vector<Entity*>& entities)
{
    std::vector<Entity*> missing;
    bool replacesGone = false;
    for (Entity* entity : entities) {
        const Fade* held = atAddress(entity);
        if (held && !held->lifetime.expired())
            continue;
        missing.push_back(entity);
        replacesGone = replacesGone || held;
    }
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    if (missing.empty())
        return;
    // Made aside first, so that a failure leaves the fader as it was.
    Fades added;
    added.reserve(missing.size());
    for (Entity* entity : missing)
        added.push_back(Fade{entity, entity->getLifetime(), std::make_unique<EntityMaterialInstance>(entity)});
    // An entity made at the address of a destroyed one takes over that address's place in the positions.
    // Dropping early changes nothing that can be seen: the next update would drop the same fades.
    if (replacesGone)
        dropGone();
    const std::size_t held = fades.size();
    try {
        for (Fade& fade : added) {
            fades.push_back(std::move(fade));
            positions.emplace(fades.back().entity, fades.size() - 1);
        }
    } catch (...) {
        for (const Entity* entity : missing)
            positions.erase(entity);
        fades.erase(fades.begin() + static_cast<std::ptrdiff_t>(held), fades.end());
        throw;
    }
}

EntityFader::Request* EntityFader::makeRequest(const Completion& done)
{
    // Without a completion nobody waits: the request is not kept.
    if (!done)
        return nullptr;
    requests.push_back(Request{done});
    return &requests.back();
}

void EntityFader::start(Fade& fade, float transparency, Real seconds, FadeEasing easing, Request* request,
                        bool endWhenDone)
{
    if (fade.request) {
        --fade.request->pending;
        if (fade.request != request)
            fade.request->arrived = false;
    }
    fade.from = fade.instance->getTransparency();
    fade.to = clamped(transparency);
    fade.elapsed = 0;
    fade.duration = seconds;
    fade.easing = easing;
    fade.request = request;
    if (request)
        ++request->pending;
    fade.running = true;
    fade.endWhenDone = endWhenDone;
}

} // namespace Tarn
