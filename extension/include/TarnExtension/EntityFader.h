// EntityFader fades entities to a transparency over time, for effects such as ghosting everything of a
// scene but what the user looks at. It holds one EntityMaterialInstance per entity it has been asked to
// fade and steps every running fade by the time of each frame: added as a frame listener it follows the
// frames by itself, or a host calls update with its own clock. A fade asked for while one runs on the same
// entity starts from the value shown now. A restore fades back to opaque and then ends the instance, so the
// entity shows its own material again and its copies leave the material manager. An entity may be
// destroyed while the fader holds it, alone or with its scene manager or root: from then on the fader
// neither touches it nor holds anything for it (an entity made later at its address is another one), and
// the next update drops its fade, its copies leaving the material manager, while the other fades go on as
// they were. Destroying the fader ends every instance at once. An entity that another material instance
// fades meanwhile shows whichever of the two set its materials last.
#pragma once

#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/Export.h>

#include <Tarn/Frame.h>

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Tarn {

// How a fade moves from its start to its target over its duration.
enum class FadeEasing {
    Linear,    // steady
    EaseIn,    // slow start (quadratic)
    EaseOut,   // slow end (quadratic)
    EaseInOut, // slow start and end (smoothstep)
};

class TARN_EXTENSION_EXPORT EntityFader : public FrameListener {
public:
    // Called once every entity of a request has arrived, been taken over by a later request or been
    // destroyed; arrived is false in the last two cases. Called from update, after every fade has stepped.
    using Completion = std::function<void(bool arrived)>;

    EntityFader();
    // Every entity gets its own material back at once; pending completions are not called.
    ~EntityFader() override;
    EntityFader(const EntityFader&) = delete;
    EntityFader& operator=(const EntityFader&) = delete;

    // Fades to the transparency (clamped to 0 to 1, NaN to 0) over seconds (none or less: at the next
    // update). Throws ERR_INVALIDPARAMS for a null entity, changing nothing.
    void fadeTo(Entity* entity, float transparency, Real seconds, FadeEasing easing = FadeEasing::EaseInOut,
                const Completion& done = Completion());
    // The same for each entity, one completion for them all.
    void fadeTo(const std::vector<Entity*>& entities, float transparency, Real seconds,
                FadeEasing easing = FadeEasing::EaseInOut, const Completion& done = Completion());
    // Fades to the transparency every entity of the scene manager but those kept and those hung on a node
    // outside the scene's graph, such as a compass's arrows, whose node an overlay draws (an entity attached
    // to no node is faded); kept ones that the fader holds are restored. Throws ERR_INVALIDPARAMS for a
    // null scene manager.
    void ghost(SceneManager* sceneManager, const std::vector<Entity*>& keep, float transparency, Real seconds,
               FadeEasing easing = FadeEasing::EaseInOut, const Completion& done = Completion());
    // Fades each of these entities that the fader holds back to opaque, then ends its instance; the others
    // are left alone.
    void restore(const std::vector<Entity*>& entities, Real seconds, FadeEasing easing = FadeEasing::EaseInOut,
                 const Completion& done = Completion());
    // The same for every entity the fader holds.
    void restore(Real seconds, FadeEasing easing = FadeEasing::EaseInOut, const Completion& done = Completion());

    // Drops the fades of destroyed entities, steps every running fade by seconds (negative or NaN count as
    // none), ends the instances of restores that arrived, then calls the completions that are due. Allocates
    // nothing but the copy materials that an entity's first step above 0 makes.
    void update(Real seconds);
    // update(event.timeSinceLastFrame).
    bool frameStarted(const FrameEvent& event) override;

    // The transparency the entity shows through this fader; 0 when it holds none for it.
    float getTransparency(const Entity* entity) const;
    bool isFading(const Entity* entity) const;
    // Whether any fade runs.
    bool isFading() const;
    // The instance the fader holds for the entity, or null; it lives until the entity is restored. A fade
    // that runs overrides its transparency at the next update.
    EntityMaterialInstance* getInstance(const Entity* entity) const;

private:
    // The completion of one request and the fades it still waits for.
    struct Request {
        Completion done;
        std::size_t pending = 0;
        bool arrived = true;
    };
    struct Fade {
        const Entity* entity = nullptr;
        std::weak_ptr<const void> lifetime; // the entity's
        std::unique_ptr<EntityMaterialInstance> instance;
        float from = 0;
        float to = 0;
        Real elapsed = 0;
        Real duration = 0;
        FadeEasing easing = FadeEasing::Linear;
        Request* request = nullptr; // null when nobody waits for this fade
        bool running = false;
        bool endWhenDone = false;
    };
    // In the order the fader took the entities on, and stepped in one sweep over contiguous storage.
    using Fades = std::vector<Fade>;

    // The fade of the entity, or null when the fader holds none for it.
    Fade* find(const Entity* entity);
    const Fade* find(const Entity* entity) const;
    // The fade at the entity's address, which may be that of a destroyed entity; null when none is.
    const Fade* atAddress(const Entity* entity) const;
    // Drops the fades of destroyed entities; the requests they counted for no longer wait for them.
    void dropGone();
    // Whether the fade's entity is gone; then the request it counted for no longer waits for it. The
    // instance, which touches nothing of the entity, is to be ended with the fade.
    static bool letGoIfGone(Fade& fade);
    // Drops every fade that gone(fade) picks, keeping the others in order and their positions in step.
    template <typename Gone>
    void drop(Gone gone);
    // Makes an instance for each of the entities the fader does not hold yet.
    void hold(const std::vector<Entity*>& entities);
    // Null when there is no completion to wait for.
    Request* makeRequest(const Completion& done);
    // From the value shown now; the request this fade counted for no longer waits for it.
    void start(Fade& fade, float transparency, Real seconds, FadeEasing easing, Request* request, bool endWhenDone);

    Fades fades;
    // Where each held entity's fade stands in fades, so that finding one costs the same however many are held.
    std::unordered_map<const Entity*, std::size_t> positions;
    // Stable addresses: fades point at their request.
    std::list<Request> requests;
};

} // namespace Tarn
