// EntityFader, CameraNavigator, Compass, AnchoredCompass and CompassPicker driven by the fuzzer, among
// entities, cameras and scene managers that come and go in any order: entities made and destroyed by their
// scene manager, by a compass that takes its arrows down, or made again by us where a destroyed one stood
// (so that a new object has an old one's address); cameras likewise; scene managers destroyed with all
// they hold; fades, ghosting and restores with completions, stepped directly or by engine frames; snaps,
// orbits and zooms with bad values among the good; compasses built, placed, hidden and picked on; the root
// destroyed before or after the helpers.
// After every call a model must hold. The fader: each live entity it holds shows exactly the transparency
// its fade reached by its easing from where it started, fades exactly the entities asked for, and shows its
// copy materials, listed by the material manager, from its first value above 0 until its restore arrives;
// an entity destroyed meanwhile is dropped without being touched (AddressSanitizer watches), its copies gone
// by the next update, and a new one at its address is not taken for it; completions come once, when every
// fade of their request has arrived, been taken over or lost its entity; once the fader is gone only the
// application's materials are listed. The navigator: a
// snap ends exactly on its view, an orbit keeps the distance and looks at the target upright, a zoom keeps
// the camera on its line, off the target and at a finite distance, and bad values throw ERR_INVALIDPARAMS
// moving nothing; once its camera is destroyed every call throws ERR_INVALID_STATE and its updates do
// nothing. The compass: a frame places a standing node in front of its live camera (at the anchored pixel)
// and turns it against the camera, and does nothing for a destroyed camera; the picker finds nothing before
// the first frame has placed the compass, nor for a hidden, torn-down or camera-less one. Every live camera
// keeps a finite position and orientation.
#include "FuzzSupport.h"

#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/CameraNavigator.h>
#include <TarnExtension/CompassPicker.h>
#include <TarnExtension/EntityFader.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Tarn;
using TarnFuzz::Failure;
using TarnFuzz::Input;
using TarnFuzz::sameValue;

constexpr unsigned maxCalls = 64;
constexpr unsigned twinCount = 2;
constexpr unsigned navigatorCount = 2;
constexpr unsigned compassCount = 2;
constexpr unsigned maxManagers = 4; // made over one input, the engine's own included
constexpr unsigned maxCameras = 6;
constexpr unsigned maxEntities = 24;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

const char* const meshNames[] = {"one", "two", "three"};

bool finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(const Quaternion& q)
{
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

bool sameValue(const Quaternion& a, const Quaternion& b)
{
    return sameValue(a.w, b.w) && sameValue(a.x, b.x) && sameValue(a.y, b.y) && sameValue(a.z, b.z);
}

// Equal, or within the tolerance of the expected value, relative to it once it is above 1.
bool close(float actual, float expected, float tolerance)
{
    return sameValue(actual, expected) ||
           std::fabs(actual - expected) <= tolerance * std::max(1.0f, std::fabs(expected));
}

bool close(const Vector3& actual, const Vector3& expected, float tolerance)
{
    return close(actual.x, expected.x, tolerance) && close(actual.y, expected.y, tolerance) &&
           close(actual.z, expected.z, tolerance);
}

template <typename F>
Failure outcome(F&& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.getNumber();
    }
    return std::nullopt;
}

// Storage where an object can be made again at the same address once the one before is destroyed.
template <typename T>
class Place {
public:
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() { destroy(); }

    template <typename... Args>
    T* make(Args&&... args)
    {
        object = new (storage) T(std::forward<Args>(args)...);
        return object;
    }
    void destroy()
    {
        if (object)
            object->~T();
        object = nullptr;
    }
    T* get() const { return object; }

private:
    alignas(T) unsigned char storage[sizeof(T)];
    T* object = nullptr;
};

// An entity of our own, which no scene manager lists or destroys.
class Twin : public Entity {
public:
    Twin(const String& name, MeshPtr& mesh, SceneManager* creator) : Entity(name, mesh, creator) {}
};

// The engine's frames come at whatever the clock says; the model needs the time each frame reports, so the
// listeners take the frame's time from the run.
class Fader : public EntityFader {
public:
    explicit Fader(const Real& clock) : clock(clock) {}
    bool frameStarted(const FrameEvent&) override
    {
        FrameEvent event;
        event.timeSinceLastFrame = clock;
        return EntityFader::frameStarted(event);
    }

private:
    const Real& clock;
};

class Navigator : public CameraNavigator {
public:
    Navigator(Camera* camera, const Vector3& target, const Real& clock) : CameraNavigator(camera, target), clock(clock)
    {
    }
    bool frameStarted(const FrameEvent&) override
    {
        FrameEvent event;
        event.timeSinceLastFrame = clock;
        return CameraNavigator::frameStarted(event);
    }

private:
    const Real& clock;
};

struct Pose {
    Vector3 position;
    Quaternion orientation;
};

// Where nodes or cameras stand, to be held against where they stand later.
template <typename T>
using Poses = std::vector<std::pair<const T*, Pose>>;

template <typename T>
void expectUnmoved(const Poses<T>& poses)
{
    for (const auto& [object, pose] : poses) {
        FUZZ_CHECK(sameValue(object->getPosition(), pose.position));
        FUZZ_CHECK(sameValue(object->getOrientation(), pose.orientation));
    }
}

struct ManagerModel {
    SceneManager* scene;
    std::weak_ptr<const void> lifetime;
    bool alive() const { return !lifetime.expired(); }
};

// One completion the fader was given and the fades it waits for.
struct Request {
    unsigned id;
    std::size_t pending = 0;
    bool arrived = true;
    bool called = false;
};

struct Fade {
    float shown = 0;
    float from = 0;
    float to = 0;
    Real elapsed = 0;
    Real duration = 0;
    FadeEasing easing = FadeEasing::Linear;
    Request* request = nullptr;
    bool running = false;
    bool endWhenDone = false;
    // Shown above 0 once: every sub-entity has its copy material from then on.
    bool copies = false;
};

struct EntityModel {
    enum Kind { made, twin, arrow };
    Entity* entity;
    std::weak_ptr<const void> lifetime;
    Kind kind;
    const ManagerModel* manager;
    // What its sub-entities show of their own.
    std::vector<String> originals;
    // Held by the fader.
    std::optional<Fade> fade;
    // Its copy materials as last seen, which may stay listed after it is destroyed until the next update.
    std::vector<String> copies;
    bool gone = false;
};

struct CameraModel {
    Camera* camera;
    std::weak_ptr<const void> lifetime;
    const ManagerModel* manager;
    bool twin;
    bool alive() const { return !lifetime.expired(); }
};

bool alive(const CameraModel* camera)
{
    return camera && camera->alive();
}

struct Snap {
    ViewAxis view;
    Real seconds;
    Real elapsed;
    Real distance;
};

struct NavigatorSlot {
    std::unique_ptr<Navigator> navigator;
    const CameraModel* camera = nullptr;
    Vector3 target;
    std::optional<Snap> snap;
    bool listening = false;
};

struct CompassSlot {
    std::unique_ptr<Compass> compass;
    std::unique_ptr<CompassPicker> picker;
    bool anchored = false;
    ScreenAnchor anchor;
    const ManagerModel* manager = nullptr; // the one set
    const CameraModel* camera = nullptr;   // the one set
    int screenX = 0;
    int screenY = 0;
    float depth = 1500;
    // From a create that succeeded on.
    bool built = false;
    bool tornDown = false;
    const ManagerModel* builtIn = nullptr;
    SceneNode* node = nullptr;
    bool shown = false;
    bool placed = false;

    bool stands() const { return built && !tornDown && builtIn->alive(); }
    // Whether a frame must place the node now.
    bool places() const { return stands() && alive(camera); }
};

class Run {
public:
    Run(Input& in, TarnFuzz::Engine& engine) : in(in), engine(engine) {}

    void operator()()
    {
        setUp();
        for (unsigned call = 0; call < maxCalls && in.more(); ++call) {
            step();
            verify();
        }
        // The twins go before the root, which takes their scene managers along; the helpers before or after
        // it, in an order of the input's choosing.
        const bool twinsFirst = in.flag();
        const bool rootFirst = in.flag();
        const bool backwards = in.flag();
        if (twinsFirst || rootFirst) {
            destroyTwins();
            verify();
        }
        if (rootFirst)
            engine.root.reset();
        for (unsigned i = 0; i < 1 + navigatorCount + compassCount; ++i) {
            const unsigned helper = backwards ? navigatorCount + compassCount - i : i;
            if (helper == 0)
                destroyFader();
            else if (helper <= navigatorCount)
                destroyNavigator(navigators[helper - 1]);
            else
                destroyCompass(compasses[helper - 1 - navigatorCount]);
            verify();
        }
        if (rootAlive()) {
            destroyTwins();
            verify();
        }
    }

private:
    bool rootAlive() const { return engine.root != nullptr; }
    static MaterialManager& materials() { return MaterialManager::getSingleton(); }

    // ---- values ----

    // Eighths of a second mostly, so that sums are exact and fades arrive where the model says; sometimes
    // none, negative, not a number, infinite or huge.
    Real time()
    {
        static const Real edges[] = {0, -1, notANumber, infinity, -infinity, 16, 1000, 1e30f};
        const std::uint8_t b = in.byte();
        return b % 8 != 0 ? static_cast<Real>(b >> 3) / 8 : edges[(b >> 3) % 8];
    }

    // Sixteenths from below 0 to above 1 mostly, sometimes the edges.
    float level()
    {
        static const float edges[] = {notANumber, infinity, -infinity, -0.0f, 2, -1, 1, 0};
        const std::uint8_t b = in.byte();
        return b % 8 != 0 ? static_cast<float>(static_cast<int>(b >> 3) - 4) / 16 : edges[(b >> 3) % 8];
    }

    Real factor()
    {
        static const Real factors[] = {2,
                                       0.5f,
                                       1.25f,
                                       0.8f,
                                       10,
                                       0.1f,
                                       1e10f,
                                       1e-10f,
                                       1e30f,
                                       1e-30f,
                                       std::numeric_limits<Real>::max(),
                                       std::numeric_limits<Real>::min(),
                                       std::numeric_limits<Real>::denorm_min(),
                                       1,
                                       0,
                                       -1,
                                       notANumber,
                                       infinity,
                                       -infinity};
        const std::uint8_t b = in.byte();
        return b % 4 != 0 ? factors[(b >> 2) % (sizeof factors / sizeof factors[0])] : in.real();
    }

    // Quarters within 32 of the origin.
    Vector3 point()
    {
        const auto quarter = [this] { return static_cast<Real>(static_cast<std::int8_t>(in.byte())) / 4; };
        const Real x = quarter(), y = quarter(), z = quarter();
        return Vector3(x, y, z);
    }

    ViewAxis view() { return static_cast<ViewAxis>(in.below(6)); }

    FadeEasing easing() { return static_cast<FadeEasing>(in.below(4)); }

    // ---- set-up ----

    void setUp()
    {
        managers.push_back(std::make_unique<ManagerModel>(ManagerModel{engine.scene, engine.scene->getLifetime()}));
        makeMaterial("BaseWhite", {1}, ColourValue::White);
        makeMaterial("Examples/Compass", {1}, ColourValue::White);
        makeMaterial("Crate", {2}, ColourValue(0.8f, 0.6f, 0.4f, 1));
        makeMaterial("Glass", {1}, ColourValue(0.3f, 0.6f, 1, 0.5f));
        makeMaterial("Stone", {1, 2}, ColourValue(0.5f, 0.5f, 0.5f, 1));
        makeMesh(meshNames[0], {"Crate"});
        makeMesh(meshNames[1], {"Crate", "Glass"});
        makeMesh(meshNames[2], {"Glass", "Stone", "Crate"});
        const std::vector<String> names = materials().getResourceNames();
        base.insert(names.begin(), names.end());
        cameras.push_back(std::make_unique<CameraModel>(
            CameraModel{engine.camera, engine.camera->getLifetime(), managers.front().get(), false}));
    }

    static void makeMaterial(const String& name, const std::vector<unsigned short>& passesPerTechnique,
                             const ColourValue& diffuse)
    {
        MaterialPtr material = materials().create(name);
        material->removeAllTechniques();
        for (unsigned short passes : passesPerTechnique) {
            Technique* technique = material->createTechnique();
            for (unsigned short p = 0; p < passes; ++p)
                technique->createPass()->setDiffuse(diffuse);
        }
    }

    static void makeMesh(const String& name, const std::vector<String>& subMaterials)
    {
        MeshPtr mesh =
            MeshManager::getSingleton().createManual(name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        for (const String& material : subMaterials) {
            SubMesh* sub = mesh->createSubMesh();
            sub->setMaterialName(material);
            sub->vertexData->vertexDeclaration->addElement(0, 0, VET_FLOAT3, VES_POSITION);
            HardwareVertexBufferSharedPtr buffer =
                HardwareBufferManager::getSingleton().createVertexBuffer(12, 3, HardwareBuffer::HBU_STATIC_WRITE_ONLY);
            buffer->writeData(0, sizeof corners, corners);
            sub->vertexData->vertexBufferBinding->setBinding(0, buffer);
            sub->vertexData->vertexCount = 3;
            sub->operationType = RenderOperation::OT_TRIANGLE_LIST;
        }
        mesh->_setBounds(AxisAlignedBox(Vector3(0, 0, 0), Vector3(1, 1, 0)));
        mesh->_setBoundingSphereRadius(1);
    }

    // ---- what lives ----

    std::vector<ManagerModel*> liveManagers() const
    {
        std::vector<ManagerModel*> live;
        for (const auto& m : managers) {
            if (m->alive())
                live.push_back(m.get());
        }
        return live;
    }

    // One of them, or null when there are none.
    template <typename T>
    T* pickFrom(const std::vector<T*>& choices)
    {
        return choices.empty() ? nullptr : choices[in.below(static_cast<unsigned>(choices.size()))];
    }

    std::vector<EntityModel*> liveEntities() const
    {
        std::vector<EntityModel*> live;
        for (const auto& e : entities) {
            if (!e->gone)
                live.push_back(e.get());
        }
        return live;
    }

    std::vector<CameraModel*> liveCameras() const
    {
        std::vector<CameraModel*> live;
        for (const auto& c : cameras) {
            if (c->alive())
                live.push_back(c.get());
        }
        return live;
    }

    EntityModel* known(const Entity* entity)
    {
        for (const auto& e : entities) {
            if (!e->gone && e->entity == entity)
                return e.get();
        }
        return nullptr;
    }

    EntityModel& record(Entity* entity, EntityModel::Kind kind, const ManagerModel* manager)
    {
        std::vector<String> originals;
        for (unsigned int i = 0; i < entity->getNumSubEntities(); ++i)
            originals.push_back(entity->getSubEntity(i)->getMaterialName());
        entities.push_back(std::make_unique<EntityModel>(
            EntityModel{entity, entity->getLifetime(), kind, manager, std::move(originals), std::nullopt, {}}));
        return *entities.back();
    }

    // Whether the entity hangs on a node that the scene's root does not lead to, as the arrows of a standing
    // compass do: a ghost spares it.
    static bool outsideTheGraph(const Entity& entity, const SceneManager& scene)
    {
        const SceneNode* node = entity.getParentSceneNode();
        while (node && node->getParentSceneNode())
            node = node->getParentSceneNode();
        return node && node != scene.getRootSceneNode();
    }

    // Records the entities of the scene manager that the model does not know yet: a compass's arrows.
    void adopt(const ManagerModel& manager)
    {
        auto all = manager.scene->getEntityIterator();
        while (all.hasMoreElements()) {
            Entity* entity = all.getNext();
            if (!known(entity))
                record(entity, EntityModel::arrow, &manager);
        }
    }

    // What the model does when an entity goes: the fader must drop it, and its copies may stay listed
    // until the next update.
    void noteDestroyed()
    {
        for (const auto& e : entities) {
            if (e->gone || !e->lifetime.expired())
                continue;
            e->gone = true;
            if (!e->fade)
                continue;
            zombies.insert(e->copies.begin(), e->copies.end());
            // Its request no longer waits for it, and will not have arrived.
            if (Request* r = e->fade->request) {
                --r->pending;
                r->arrived = false;
            }
            e->fade.reset();
        }
    }

    // ---- steps ----

    void step()
    {
        switch (in.byte() % 26) {
        case 0:
            makeEntity();
            break;
        case 1:
            destroyEntity();
            break;
        case 2:
            twin();
            break;
        case 3:
            manager();
            break;
        case 4:
            camera();
            break;
        case 5:
            twinEye();
            break;
        case 6:
            moveCamera();
            break;
        case 7:
            fadeOne();
            break;
        case 8:
            fadeMany();
            break;
        case 9:
            ghost();
            break;
        case 10:
            restoreSome();
            break;
        case 11:
            restoreAll();
            break;
        case 12:
            faderUpdate();
            break;
        case 13:
            faderItself();
            break;
        case 14:
            navigator(navigators[in.below(navigatorCount)]);
            break;
        case 15:
            snap(navigators[in.below(navigatorCount)]);
            break;
        case 16:
            orbit(navigators[in.below(navigatorCount)]);
            break;
        case 17:
            zoom(navigators[in.below(navigatorCount)]);
            break;
        case 18:
            navigatorMore(navigators[in.below(navigatorCount)]);
            break;
        case 19:
            compass(compasses[in.below(compassCount)]);
            break;
        case 20:
            build(compasses[in.below(compassCount)]);
            break;
        case 21:
            compassSetter(compasses[in.below(compassCount)]);
            break;
        case 22:
            directFrame(compasses[in.below(compassCount)]);
            break;
        case 23:
            pick(compasses[in.below(compassCount)]);
            break;
        case 24:
            frame();
            break;
        default:
            viewport();
            break;
        }
        noteDestroyed();
    }

    // ---- entities, cameras, scene managers ----

    void makeEntity()
    {
        ManagerModel* manager = pickFrom(liveManagers());
        if (!manager || madeEntities == maxEntities)
            return;
        const String name = "e" + std::to_string(madeEntities++);
        Entity* entity = manager->scene->createEntity(name, meshNames[in.below(3)]);
        manager->scene->getRootSceneNode()->createChildSceneNode("n" + name)->attachObject(entity);
        record(entity, EntityModel::made, manager);
    }

    void destroyEntity()
    {
        std::vector<EntityModel*> made;
        for (EntityModel* e : liveEntities()) {
            if (e->kind == EntityModel::made)
                made.push_back(e);
        }
        if (EntityModel* e = pickFrom(made))
            e->manager->scene->destroyEntity(e->entity->getName());
    }

    // Made where the slot's last twin stood, or destroyed.
    void twin()
    {
        TwinSlot& slot = twins[in.below(twinCount)];
        if (slot.place.get()) {
            slot.place.destroy();
            return;
        }
        ManagerModel* manager = pickFrom(liveManagers());
        if (!manager)
            return;
        MeshPtr mesh = MeshManager::getSingleton().getByName(meshNames[in.below(3)]);
        slot.manager = manager;
        record(slot.place.make("twin" + std::to_string(madeTwins++), mesh, manager->scene), EntityModel::twin, manager);
    }

    void destroyTwins()
    {
        for (TwinSlot& slot : twins)
            slot.place.destroy();
        twinCamera.place.destroy();
        noteDestroyed();
    }

    void manager()
    {
        std::vector<ManagerModel*> live = liveManagers();
        if (live.size() < 3 && managers.size() < maxManagers && in.flag()) {
            SceneManager* made = engine.root->createSceneManager("manager" + std::to_string(managers.size()));
            managers.push_back(std::make_unique<ManagerModel>(ManagerModel{made, made->getLifetime()}));
            return;
        }
        ManagerModel* going = pickFrom(live);
        if (!going)
            return;
        // What we made with it as the creator goes first: the engine would look through it.
        for (TwinSlot& slot : twins) {
            if (slot.place.get() && slot.manager == going)
                slot.place.destroy();
        }
        if (twinCamera.place.get() && twinCamera.manager == going)
            twinCamera.place.destroy();
        engine.root->destroySceneManager(going->scene);
    }

    // Most cameras get a viewport of the main target, some the whole of it.
    Viewport* showIn(Camera* camera)
    {
        static const Real placements[][4] = {
            {0, 0, 1, 1}, {0, 0, 0.5f, 1}, {0.5f, 0, 0.5f, 0.5f}, {0.25f, 0.5f, 0.5f, 0.5f}};
        const Real* p = placements[in.below(4)];
        return engine.root->getRenderTarget("main")->addViewport(camera, zOrders++, p[0], p[1], p[2], p[3]);
    }

    void setUpCamera(Camera* camera)
    {
        static const Real nearClips[] = {1, 0.25f, 10};
        camera->setNearClipDistance(nearClips[in.below(3)]);
        camera->setFarClipDistance(1000);
        camera->setPosition(Vector3(0, 0, 50));
    }

    void camera()
    {
        ManagerModel* manager = pickFrom(liveManagers());
        if (manager && madeCameras < maxCameras && in.flag()) {
            Camera* camera = manager->scene->createCamera("camera" + std::to_string(madeCameras++));
            setUpCamera(camera);
            if (in.flag())
                showIn(camera);
            cameras.push_back(
                std::make_unique<CameraModel>(CameraModel{camera, camera->getLifetime(), manager, false}));
            return;
        }
        std::vector<CameraModel*> made;
        for (CameraModel* c : liveCameras()) {
            if (!c->twin)
                made.push_back(c);
        }
        if (CameraModel* c = pickFrom(made))
            c->manager->scene->destroyCamera(c->camera->getName());
    }

    // Made where the last one stood, or destroyed.
    void twinEye()
    {
        if (twinCamera.place.get()) {
            twinCamera.place.destroy();
            return;
        }
        ManagerModel* manager = pickFrom(liveManagers());
        if (!manager)
            return;
        Camera* camera = twinCamera.place.make("twin camera" + std::to_string(madeTwins++), manager->scene);
        twinCamera.manager = manager;
        setUpCamera(camera);
        showIn(camera);
        cameras.push_back(std::make_unique<CameraModel>(CameraModel{camera, camera->getLifetime(), manager, true}));
    }

    // Puts the camera near its navigator's target, or on it, and turns it.
    void moveCamera()
    {
        CameraModel* c = pickFrom(liveCameras());
        if (!c)
            return;
        Vector3 around = Vector3::ZERO;
        for (const NavigatorSlot& s : navigators) {
            if (s.navigator && s.camera == c)
                around = s.target;
        }
        const Vector3 offset = in.below(8) == 0 ? Vector3::ZERO : point();
        c->camera->setPosition(around + offset);
        switch (in.below(3)) {
        case 0:
            c->camera->setOrientation(CameraNavigator::canonicalOrientation(view()));
            break;
        case 1:
            if (!(offset == Vector3::ZERO))
                c->camera->lookAt(around);
            break;
        default:
            break;
        }
    }

    void viewport()
    {
        if (in.flag()) {
            engine.root->getRenderTarget("main")->resize(1 + in.below(256), 1 + in.below(256));
            return;
        }
        CameraModel* c = pickFrom(liveCameras());
        if (c && c->camera->getViewport())
            c->camera->getViewport()->setOverlaysEnabled(in.flag());
    }

    // ---- the fader ----

    static float clamped(float transparency) { return transparency > 1 ? 1 : transparency >= 0 ? transparency : 0; }

    static float ease(FadeEasing easing, float x)
    {
        switch (easing) {
        case FadeEasing::EaseIn:
            return x * x;
        case FadeEasing::EaseOut:
            return x * (2 - x);
        case FadeEasing::EaseInOut:
            return x * x * (3 - 2 * x);
        case FadeEasing::Linear:
            break;
        }
        return x;
    }

    // A completion for the next request, or none.
    EntityFader::Completion completion()
    {
        if (!in.flag())
            return EntityFader::Completion();
        const unsigned id = ++requestIds;
        return [this, id](bool arrived) { completed.emplace_back(id, arrived); };
    }

    Request* request(const EntityFader::Completion& done)
    {
        if (!done)
            return nullptr;
        requests.push_back(Request{requestIds});
        return &requests.back();
    }

    static void start(Fade& fade, float transparency, Real seconds, FadeEasing easing, Request* request,
                      bool endWhenDone)
    {
        if (fade.request) {
            --fade.request->pending;
            if (fade.request != request)
                fade.request->arrived = false;
        }
        fade.from = fade.shown;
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

    static void hold(EntityModel& e)
    {
        if (!e.fade)
            e.fade = Fade();
    }

    // Live entities, now and then with a null among them.
    std::vector<EntityModel*> someEntities(bool withNull)
    {
        std::vector<EntityModel*> live = liveEntities();
        std::vector<EntityModel*> chosen;
        for (unsigned n = in.below(5); n > 0; --n) {
            if (withNull && in.below(16) == 0)
                chosen.push_back(nullptr);
            else if (EntityModel* e = pickFrom(live))
                chosen.push_back(e);
        }
        return chosen;
    }

    static std::vector<Entity*> pointers(const std::vector<EntityModel*>& models)
    {
        std::vector<Entity*> result;
        result.reserve(models.size());
        for (const EntityModel* e : models)
            result.push_back(e ? e->entity : nullptr);
        return result;
    }

    // Calls the fader and checks that it failed as expected and called no completion.
    template <typename Call>
    void faderCall(Call&& call, Failure expected)
    {
        FUZZ_CHECK(outcome(call) == expected);
        FUZZ_CHECK(completed.empty());
    }

    void fadeOne()
    {
        if (!fader)
            return;
        EntityModel* e = in.below(16) == 0 ? nullptr : pickFrom(liveEntities());
        const float to = level();
        const Real seconds = time();
        const FadeEasing how = easing();
        const EntityFader::Completion done = completion();
        faderCall([&] { fader->fadeTo(e ? e->entity : nullptr, to, seconds, how, done); },
                  e ? Failure() : Exception::ERR_INVALIDPARAMS);
        if (!e)
            return;
        Request* r = request(done);
        hold(*e);
        start(*e->fade, to, seconds, how, r, false);
    }

    void fadeMany()
    {
        if (!fader)
            return;
        const std::vector<EntityModel*> chosen = someEntities(true);
        const float to = level();
        const Real seconds = time();
        const FadeEasing how = easing();
        const EntityFader::Completion done = completion();
        const bool withNull = std::find(chosen.begin(), chosen.end(), nullptr) != chosen.end();
        faderCall([&] { fader->fadeTo(pointers(chosen), to, seconds, how, done); },
                  withNull ? Exception::ERR_INVALIDPARAMS : Failure());
        if (withNull)
            return;
        Request* r = request(done);
        for (EntityModel* e : chosen)
            hold(*e);
        for (EntityModel* e : chosen)
            start(*e->fade, to, seconds, how, r, false);
    }

    void ghost()
    {
        if (!fader)
            return;
        ManagerModel* manager = in.below(16) == 0 ? nullptr : pickFrom(liveManagers());
        const std::vector<EntityModel*> keep = someEntities(false);
        const float to = level();
        const Real seconds = time();
        const FadeEasing how = easing();
        const EntityFader::Completion done = completion();
        if (manager)
            adopt(*manager);
        faderCall([&] { fader->ghost(manager ? manager->scene : nullptr, pointers(keep), to, seconds, how, done); },
                  manager ? Failure() : Exception::ERR_INVALIDPARAMS);
        if (!manager)
            return;
        Request* r = request(done);
        std::vector<EntityModel*> ghosted;
        auto all = manager->scene->getEntityIterator();
        while (all.hasMoreElements()) {
            EntityModel* e = known(all.getNext());
            if (std::find(keep.begin(), keep.end(), e) == keep.end() && !outsideTheGraph(*e->entity, *manager->scene))
                ghosted.push_back(e);
        }
        for (EntityModel* e : keep) {
            if (e->fade)
                start(*e->fade, 0, seconds, how, r, true);
        }
        for (EntityModel* e : ghosted) {
            hold(*e);
            start(*e->fade, to, seconds, how, r, false);
        }
    }

    void restoreSome()
    {
        if (!fader)
            return;
        const std::vector<EntityModel*> chosen = someEntities(false);
        const Real seconds = time();
        const FadeEasing how = easing();
        const EntityFader::Completion done = completion();
        faderCall([&] { fader->restore(pointers(chosen), seconds, how, done); }, Failure());
        Request* r = request(done);
        for (EntityModel* e : chosen) {
            if (e->fade)
                start(*e->fade, 0, seconds, how, r, true);
        }
    }

    void restoreAll()
    {
        if (!fader)
            return;
        const Real seconds = time();
        const FadeEasing how = easing();
        const EntityFader::Completion done = completion();
        faderCall([&] { fader->restore(seconds, how, done); }, Failure());
        Request* r = request(done);
        for (EntityModel* e : liveEntities()) {
            if (e->fade)
                start(*e->fade, 0, seconds, how, r, true);
        }
    }

    void faderUpdate()
    {
        if (!fader)
            return;
        const Real seconds = time();
        fader->update(seconds);
        stepFades(seconds);
    }

    // What an update by that time must have done: the fades of destroyed entities dropped, their copies
    // gone; every running fade stepped, the restores that arrived ended; then the completions that were due
    // called once.
    void stepFades(Real seconds)
    {
        zombies.clear();
        if (!(seconds > 0))
            seconds = 0;
        for (EntityModel* e : liveEntities()) {
            if (!e->fade || !e->fade->running)
                continue;
            Fade& f = *e->fade;
            f.elapsed += seconds;
            if (f.elapsed < f.duration) {
                f.shown = clamped(f.from + (f.to - f.from) * ease(f.easing, f.elapsed / f.duration));
            } else {
                f.shown = f.to;
                f.running = false;
                if (f.request)
                    --f.request->pending;
                f.request = nullptr;
            }
            f.copies = f.copies || f.shown > 0;
            if (!f.running && f.endWhenDone)
                e->fade.reset();
        }
        for (const auto& [id, arrived] : completed) {
            auto r = std::find_if(requests.begin(), requests.end(), [id = id](const Request& q) { return q.id == id; });
            FUZZ_CHECK(r != requests.end() && !r->called && r->pending == 0 && r->arrived == arrived);
            r->called = true;
        }
        completed.clear();
        for (const Request& r : requests)
            FUZZ_CHECK(r.called || r.pending != 0);
        requests.remove_if([](const Request& r) { return r.called; });
    }

    void faderItself()
    {
        if (!fader) {
            fader = std::make_unique<Fader>(clock);
            faderListening = false;
        } else if (in.below(4) == 0) {
            destroyFader();
        } else {
            faderListening = !faderListening;
            if (faderListening)
                engine.root->addFrameListener(fader.get());
            else
                engine.root->removeFrameListener(fader.get());
        }
    }

    // Every entity gets its own materials back, and no pending completion is called.
    void destroyFader()
    {
        fader.reset();
        FUZZ_CHECK(completed.empty());
        requests.clear();
        zombies.clear();
        for (const auto& e : entities)
            e->fade.reset();
    }

    // ---- navigators ----

    void navigator(NavigatorSlot& s)
    {
        if (s.navigator) {
            destroyNavigator(s);
            return;
        }
        // One navigator a camera, so that each camera moves by one model.
        std::vector<CameraModel*> free;
        for (CameraModel* c : liveCameras()) {
            if (std::none_of(std::begin(navigators), std::end(navigators),
                             [c](const NavigatorSlot& n) { return n.navigator && n.camera == c; }))
                free.push_back(c);
        }
        CameraModel* c = in.below(16) == 0 ? nullptr : pickFrom(free);
        const Vector3 target = point();
        const Failure failure =
            outcome([&] { s.navigator = std::make_unique<Navigator>(c ? c->camera : nullptr, target, clock); });
        FUZZ_CHECK(failure == (c ? Failure() : Exception::ERR_INVALIDPARAMS));
        if (!s.navigator)
            return;
        s.camera = c;
        s.target = target;
        s.snap.reset();
        s.listening = false;
    }

    static void destroyNavigator(NavigatorSlot& s)
    {
        s.navigator.reset();
        s.camera = nullptr;
        s.snap.reset();
    }

    // The navigator's own view: the snap's, else the one whose orientation the camera has.
    static std::optional<ViewAxis> expectedView(const NavigatorSlot& s)
    {
        if (s.snap)
            return s.snap->view;
        for (int v = 0; v < 6; ++v) {
            const ViewAxis view = static_cast<ViewAxis>(v);
            if (s.camera->camera->getOrientation().equals(CameraNavigator::canonicalOrientation(view), 1e-4f))
                return view;
        }
        return std::nullopt;
    }

    static Real distance(const NavigatorSlot& s) { return (s.camera->camera->getPosition() - s.target).length(); }

    // Exactly on the view, at the distance the snap began with, about the target of now.
    static void expectOnView(const NavigatorSlot& s, const Snap& snap)
    {
        const Camera& camera = *s.camera->camera;
        FUZZ_CHECK(sameValue(camera.getOrientation(), CameraNavigator::canonicalOrientation(snap.view)));
        FUZZ_CHECK(
            sameValue(camera.getPosition(), s.target + CameraNavigator::viewAxisDirection(snap.view) * snap.distance));
    }

    // Calls the navigator, which must refuse as expected, moving no camera then; once its camera is gone it
    // must throw ERR_INVALID_STATE, though a bad value may be refused first. Whether the call went through.
    template <typename Call>
    bool navigatorCall(const NavigatorSlot& s, Call&& call, Failure refused)
    {
        const bool live = s.camera->alive();
        const auto poses = cameraPoses();
        const Failure actual = outcome(call);
        if (!live)
            FUZZ_CHECK(actual == Exception::ERR_INVALID_STATE || (refused && actual == refused));
        else
            FUZZ_CHECK(actual == refused);
        if (actual)
            expectUnmoved(poses);
        return !actual;
    }

    // Where every live camera stands: a camera made at a destroyed one's address is not the navigator's.
    Poses<Camera> cameraPoses() const
    {
        Poses<Camera> poses;
        for (const CameraModel* c : liveCameras())
            poses.emplace_back(c->camera, Pose{c->camera->getPosition(), c->camera->getOrientation()});
        return poses;
    }

    void snap(NavigatorSlot& s)
    {
        if (!s.navigator)
            return;
        ViewAxis toward = view();
        const Real seconds = time();
        Failure refused;
        Real from = 0;
        std::optional<ViewAxis> shown;
        if (!(seconds >= 0) || !std::isfinite(seconds)) {
            refused = Exception::ERR_INVALIDPARAMS;
        } else if (s.camera->alive()) {
            from = distance(s);
            shown = expectedView(s);
            if (from == 0 || !std::isfinite(from))
                refused = Exception::ERR_INVALID_STATE;
        }
        if (!navigatorCall(
                s, [&] { s.navigator->snapTo(toward, seconds); }, refused))
            return;
        if (shown == toward)
            toward = CameraNavigator::opposite(toward);
        s.snap = Snap{toward, seconds, 0, from};
        if (seconds == 0) {
            expectOnView(s, *s.snap);
            s.snap.reset();
        }
    }

    Real pixels() { return in.flag() ? static_cast<Real>(static_cast<std::int8_t>(in.byte())) : in.real(); }

    void orbit(NavigatorSlot& s)
    {
        if (!s.navigator)
            return;
        const Real dx = pixels(), dy = pixels();
        const bool bad = !std::isfinite(dx) || !std::isfinite(dy);
        const Real before = s.camera->alive() ? distance(s) : 0;
        if (!navigatorCall(
                s, [&] { s.navigator->orbit(dx, dy); }, bad ? Exception::ERR_INVALIDPARAMS : Failure()))
            return;
        s.snap.reset();
        const Camera& camera = *s.camera->camera;
        const Real after = distance(s);
        FUZZ_CHECK(close(after, before, 1e-4f));
        const Quaternion& q = camera.getOrientation();
        FUZZ_CHECK(std::fabs(q.xAxis().y) <= 1e-4f); // upright
        if (after > 1e-3f)
            FUZZ_CHECK(close(q.zAxis(), (camera.getPosition() - s.target) / after, 1e-3f)); // looking at the target
    }

    void zoom(NavigatorSlot& s)
    {
        if (!s.navigator)
            return;
        const Real by = factor();
        bool bad = !(by > 0) || !std::isfinite(by);
        Vector3 offset;
        Quaternion orientation;
        if (s.camera->alive()) {
            offset = s.camera->camera->getPosition() - s.target;
            orientation = s.camera->camera->getOrientation();
            // Out to where no distance can be measured is refused too.
            const Real from = offset.length();
            const Real wanted = std::max(from / by, std::min(from, s.camera->camera->getNearClipDistance()));
            bad = bad || (wanted != from && !std::isfinite((offset * (wanted / from)).length()));
        }
        if (!navigatorCall(
                s, [&] { s.navigator->zoom(by); }, bad ? Exception::ERR_INVALIDPARAMS : Failure()))
            return;
        s.snap.reset();
        const Camera& camera = *s.camera->camera;
        FUZZ_CHECK(sameValue(camera.getOrientation(), orientation));
        const Real before = offset.length();
        const Vector3 now = camera.getPosition() - s.target;
        const Real after = now.length();
        // Never onto the target, nor off to no distance at all, so that a snap can still be made.
        FUZZ_CHECK(std::isfinite(after));
        if (before > 0)
            FUZZ_CHECK(after > 0);
        if (by >= 1)
            FUZZ_CHECK(after <= before * (1 + 1e-5f) + 1e-5f);
        if (by <= 1)
            FUZZ_CHECK(after >= before * (1 - 1e-5f) - 1e-5f);
        if (before > 0 && after > 1e-3f)
            FUZZ_CHECK(close(now / after, offset / before, 1e-3f)); // along the line to the target
    }

    void navigatorMore(NavigatorSlot& s)
    {
        if (!s.navigator)
            return;
        switch (in.below(4)) {
        case 0: {
            const Real seconds = time();
            const auto poses = cameraPoses();
            s.navigator->update(seconds);
            if (!s.camera->alive())
                expectUnmoved(poses);
            stepSnap(s, seconds);
            break;
        }
        case 1:
            s.target = point();
            s.navigator->setTarget(s.target);
            break;
        case 2: {
            static const Real speeds[] = {0.005f, 0.01f, -0.005f, 0, 0.001f};
            s.navigator->setOrbitSpeed(Radian(speeds[in.below(5)]));
            break;
        }
        default:
            s.listening = !s.listening;
            if (s.listening)
                engine.root->addFrameListener(s.navigator.get());
            else
                engine.root->removeFrameListener(s.navigator.get());
            break;
        }
    }

    // What an update by that time must have done: a snap in progress kept at its distance from the target,
    // or ended exactly on its view. Nothing is promised of a navigator whose camera has gone but that it
    // touches nothing.
    static void stepSnap(NavigatorSlot& s, Real seconds)
    {
        if (!s.snap || !s.camera->alive())
            return;
        Snap& snap = *s.snap;
        if (seconds > 0)
            snap.elapsed += seconds;
        if (snap.elapsed < snap.seconds) {
            FUZZ_CHECK(close(distance(s), snap.distance, 1e-4f));
            return;
        }
        expectOnView(s, snap);
        s.snap.reset();
    }

    // ---- compasses ----

    void compass(CompassSlot& s)
    {
        if (s.compass) {
            destroyCompass(s);
            return;
        }
        s = CompassSlot();
        s.anchored = in.flag();
        if (s.anchored) {
            s.anchor = anchor();
            s.compass = std::make_unique<AnchoredCompass>(s.anchor);
        } else {
            s.compass = std::make_unique<Compass>();
        }
        s.picker = std::make_unique<CompassPicker>(*s.compass);
    }

    ScreenAnchor anchor()
    {
        ScreenAnchor a;
        a.corner = static_cast<ScreenCorner>(in.below(4));
        a.offsetX = static_cast<int>(in.byte()) - 128;
        a.offsetY = static_cast<int>(in.byte()) - 128;
        return a;
    }

    void destroyCompass(CompassSlot& s)
    {
        if (!s.compass)
            return;
        s.picker.reset();
        // Its destructor takes down what stands, arrows and all, while the root lives.
        if (s.stands() && rootAlive())
            s.tornDown = true;
        s.compass.reset();
        s = CompassSlot();
        if (rootAlive())
            noteDestroyed();
    }

    void build(CompassSlot& s)
    {
        if (!s.compass)
            return;
        if (in.flag()) {
            destory(s);
            return;
        }
        const String name = "compass" + std::to_string(madeCompasses++);
        const bool possible = !s.built && s.manager && s.manager->alive();
        const std::vector<String> before = materials().getResourceNames();
        FUZZ_CHECK(outcome([&] { s.compass->create(name); }) == (possible ? Failure() : Exception::ERR_INVALID_STATE));
        if (!possible)
            return;
        // The letters' materials are the application's from now on.
        const std::vector<String> after = materials().getResourceNames();
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(base, base.end()));
        s.built = true;
        s.builtIn = s.manager;
        s.node = s.manager->scene->getSceneNode(name);
        s.shown = true;
        s.placed = false;
        adopt(*s.manager);
    }

    void destory(CompassSlot& s)
    {
        Failure expected;
        if (!s.manager || !s.manager->alive())
            expected = Exception::ERR_INVALID_STATE;
        else if (!s.built || s.builtIn != s.manager || s.tornDown)
            expected = Exception::ERR_ITEM_NOT_FOUND;
        FUZZ_CHECK(outcome([&] { s.compass->destory(); }) == expected);
        if (!expected)
            s.tornDown = true;
    }

    void compassSetter(CompassSlot& s)
    {
        if (!s.compass)
            return;
        switch (in.below(6)) {
        case 0: {
            std::vector<ManagerModel*> live = liveManagers();
            live.push_back(nullptr);
            s.manager = pickFrom(live);
            s.compass->setSceneManager(s.manager ? s.manager->scene : nullptr);
            break;
        }
        case 1: {
            std::vector<CameraModel*> live = liveCameras();
            live.push_back(nullptr);
            s.camera = pickFrom(live);
            s.compass->setCamera(s.camera ? s.camera->camera : nullptr);
            break;
        }
        case 2:
            s.depth = in.real();
            s.compass->setScreenDepth(s.depth);
            break;
        case 3:
            s.screenX = static_cast<std::int16_t>(in.u16());
            s.screenY = static_cast<std::int16_t>(in.u16());
            s.compass->setScreenPosition(s.screenX, s.screenY);
            break;
        case 4:
            if (s.anchored) {
                s.anchor = anchor();
                static_cast<AnchoredCompass&>(*s.compass).setAnchor(s.anchor);
            }
            break;
        default: {
            const bool on = in.flag();
            s.compass->set2DMode(on);
            if (s.built && !s.tornDown)
                s.shown = on;
            break;
        }
        }
    }

    // Where the standing nodes are that no frame may move: their compasses have no live camera.
    Poses<SceneNode> unmoved() const
    {
        Poses<SceneNode> poses;
        for (const CompassSlot& s : compasses) {
            if (s.compass && s.stands() && !alive(s.camera))
                poses.emplace_back(s.node, Pose{s.node->getPosition(), s.node->getOrientation()});
        }
        return poses;
    }

    void directFrame(CompassSlot& s)
    {
        if (!s.compass)
            return;
        const auto poses = unmoved();
        FUZZ_CHECK(s.compass->frameStarted(FrameEvent()));
        expectUnmoved(poses);
        if (!s.places())
            return;
        s.placed = true;
        // In front of the camera at the depth, turned against the camera.
        const Camera& camera = *s.camera->camera;
        const Vector3& at = s.node->getPosition();
        FUZZ_CHECK(sameValue(at.z, -s.depth));
        FUZZ_CHECK((s.node->getOrientation() * camera.getDerivedOrientation()).equals(Quaternion::IDENTITY, 1e-3f));
        const Viewport* viewport = camera.getViewport();
        if (!s.anchored || !viewport)
            return;
        // At the anchored pixel of the viewport as it is now.
        const int width = viewport->getActualWidth(), height = viewport->getActualHeight();
        const float relativeX = static_cast<float>(static_cast<double>(s.anchor.pixelX(width)) / width);
        const float relativeY = static_cast<float>(1.0 - static_cast<double>(s.anchor.pixelY(height)) / height);
        const float t = Math::Tan(camera.getFOVy() * 0.5f);
        FUZZ_CHECK(close(at.x, (relativeX - 0.5f) * camera.getAspectRatio() * t * 2 * s.depth, 1e-4f));
        FUZZ_CHECK(close(at.y, (relativeY - 0.5f) * t * 2 * s.depth, 1e-4f));
    }

    void pick(const CompassSlot& s)
    {
        if (!s.compass)
            return;
        const Viewport* viewport = alive(s.camera) ? s.camera->camera->getViewport() : nullptr;
        const int width = viewport ? viewport->getActualWidth() : 0;
        const int height = viewport ? viewport->getActualHeight() : 0;
        // Near the compass's pixel mostly, anywhere now and then.
        int x = static_cast<std::int16_t>(in.u16()), y = static_cast<std::int16_t>(in.u16());
        if (in.below(4) != 0) {
            x = (s.anchored ? s.anchor.pixelX(width) : s.screenX) + x % 32;
            y = (s.anchored ? s.anchor.pixelY(height) : s.screenY) + y % 32;
        }
        const CompassAxis axis = s.picker->pick(x, y);
        FUZZ_CHECK(axis == CompassAxis::None || axis == CompassAxis::X || axis == CompassAxis::Y ||
                   axis == CompassAxis::Z);
        FUZZ_CHECK(s.picker->pick(x, y) == axis);
        const bool drawn = s.stands() && s.placed && s.shown && viewport && viewport->getOverlaysEnabled() && x >= 0 &&
                           y >= 0 && x < width && y < height;
        if (!drawn)
            FUZZ_CHECK(axis == CompassAxis::None);
    }

    // ---- engine frames ----

    void frame()
    {
        clock = time();
        const auto poses = unmoved();
        FUZZ_CHECK(engine.root->renderOneFrame());
        expectUnmoved(poses);
        if (fader && faderListening)
            stepFades(clock);
        else
            FUZZ_CHECK(completed.empty());
        for (NavigatorSlot& s : navigators) {
            if (s.navigator && s.listening)
                stepSnap(s, clock);
        }
        // Built compasses listen until torn down.
        for (CompassSlot& s : compasses) {
            if (s.compass && s.places())
                s.placed = true;
        }
    }

    // ---- checks ----

    void verify()
    {
        if (!rootAlive())
            return;
        for (const CameraModel* c : liveCameras())
            FUZZ_CHECK(finite(c->camera->getPosition()) && finite(c->camera->getOrientation()));
        verifyFader();
        for (const NavigatorSlot& s : navigators) {
            if (!s.navigator || !s.camera->alive())
                continue;
            FUZZ_CHECK(s.navigator->isSnapping() == s.snap.has_value());
            FUZZ_CHECK(s.navigator->getView() == expectedView(s));
            FUZZ_CHECK(s.navigator->getTarget() == s.target);
        }
        for (const CompassSlot& s : compasses) {
            if (s.compass)
                FUZZ_CHECK(s.compass->getSceneNode() == (s.stands() ? s.node : nullptr));
        }
    }

    static void expectOwnMaterials(const EntityModel& e)
    {
        for (unsigned int i = 0; i < e.entity->getNumSubEntities(); ++i)
            FUZZ_CHECK(e.entity->getSubEntity(i)->getMaterialName() == e.originals[i]);
    }

    void verifyFader()
    {
        std::set<String> copies;
        bool anyRunning = false;
        for (EntityModel* e : liveEntities()) {
            if (!fader || !e->fade) {
                if (fader) {
                    FUZZ_CHECK(!fader->getInstance(e->entity));
                    FUZZ_CHECK(fader->getTransparency(e->entity) == 0 && !fader->isFading(e->entity));
                }
                expectOwnMaterials(*e);
                continue;
            }
            const Fade& f = *e->fade;
            EntityMaterialInstance* instance = fader->getInstance(e->entity);
            FUZZ_CHECK(instance);
            FUZZ_CHECK(close(fader->getTransparency(e->entity), f.shown, 1e-5f));
            FUZZ_CHECK(instance->getTransparency() == fader->getTransparency(e->entity));
            FUZZ_CHECK(fader->isFading(e->entity) == f.running);
            anyRunning = anyRunning || f.running;
            // Each sub-entity shows its copy while the transparency is above 0, its own material otherwise.
            e->copies.clear();
            auto subs = instance->getSubEntityMaterialInstancesIterator();
            unsigned int i = 0;
            for (; subs.hasMoreElements(); ++i) {
                FUZZ_CHECK(i < e->entity->getNumSubEntities());
                const MaterialPtr copy = subs.getNext()->getCopyMaterial();
                FUZZ_CHECK((copy != nullptr) == f.copies);
                const String& showing = e->entity->getSubEntity(i)->getMaterialName();
                if (!copy) {
                    FUZZ_CHECK(showing == e->originals[i]);
                    continue;
                }
                FUZZ_CHECK(materials().getByName(copy->getName()) == copy);
                FUZZ_CHECK(showing == (f.shown > 0 ? copy->getName() : e->originals[i]));
                e->copies.push_back(copy->getName());
                copies.insert(copy->getName());
            }
            FUZZ_CHECK(i == e->entity->getNumSubEntities());
        }
        if (fader)
            FUZZ_CHECK(fader->isFading() == anyRunning);
        // The application's materials, the copies of the entities held, and none but those or the copies of
        // entities destroyed while held.
        const std::vector<String> names = materials().getResourceNames();
        for (const String& name : names)
            FUZZ_CHECK(base.count(name) != 0 || copies.count(name) != 0 || zombies.count(name) != 0);
        for (const String& name : base)
            FUZZ_CHECK(std::binary_search(names.begin(), names.end(), name));
    }

    struct TwinSlot {
        Place<Twin> place;
        const ManagerModel* manager = nullptr;
    };
    struct TwinCameraSlot {
        Place<Camera> place;
        const ManagerModel* manager = nullptr;
    };

    Input& in;
    TarnFuzz::Engine& engine;
    // The time the next engine frame reports.
    Real clock = 0;
    std::vector<std::unique_ptr<ManagerModel>> managers;
    std::vector<std::unique_ptr<EntityModel>> entities;
    std::vector<std::unique_ptr<CameraModel>> cameras;
    TwinSlot twins[twinCount];
    TwinCameraSlot twinCamera;
    std::unique_ptr<Fader> fader;
    bool faderListening = false;
    std::list<Request> requests;
    // The completions called, with what, since the model last looked.
    std::vector<std::pair<unsigned, bool>> completed;
    std::set<String> base;
    std::set<String> zombies;
    NavigatorSlot navigators[navigatorCount];
    CompassSlot compasses[compassCount];
    unsigned requestIds = 0;
    unsigned madeEntities = 0;
    unsigned madeTwins = 0;
    unsigned madeCameras = 0;
    unsigned madeCompasses = 0;
    int zOrders = 1;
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
