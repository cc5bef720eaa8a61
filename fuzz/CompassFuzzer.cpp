// Compass driven by the fuzzer: compasses made, copied, assigned and destroyed in any order; built with
// create and createbyMesh (in scene managers that may go before them), destory called through any of the
// copies, set2DMode, the setters, engine frames and direct frame calls; the buffer or material manager made
// to fail on a chosen call of a build, or the text library to register no letter material; the root
// destroyed first. After every call a model of each building must hold: what it made stands exactly while
// no destory took it down and its scene manager lives (node, attached parts, overlay and its visibility,
// the scale taken when building); once torn down, the node, the arrows and the overlay are gone and the
// letters or the entity stay. The engine calls exactly the compasses that built and have not taken down,
// and a frame places each standing node by the compass that placed it last. No frame may touch a freed
// node, and no teardown may touch a freed scene manager (AddressSanitizer watches).
#include "CharacterSetMaterials.h"
#include "EngineFaults.h"
#include "FuzzSupport.h"

#include <TarnExtension/Compass.h>

#include <textbillboard/CharacterSet.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Tarn;
using TarnFuzz::Input;
using TarnFuzz::sameValue;

constexpr unsigned slotCount = 4;
constexpr unsigned maxCalls = 64;
const char* const arrowSuffixes[] = {"xcompassNameAxis", "ycompassNameAxis", "zcompassNameAxis"};
const char* const labelPrefixes[] = {"XCompassSign", "YCompassSign", "ZCompassSign"};

// Counts the calls the engine makes; the fuzzer's own calls go past it.
class Probe : public Compass {
public:
    Probe() = default;
    Probe(const Probe& other) : Compass(other) {}
    Probe& operator=(const Probe& other)
    {
        Compass::operator=(other);
        return *this;
    }
    ~Probe() override = default;

    bool frameStarted(const FrameEvent& event) override
    {
        ++started;
        return Compass::frameStarted(event);
    }
    bool frameEnded(const FrameEvent& event) override
    {
        ++ended;
        return Compass::frameEnded(event);
    }

    unsigned started = 0;
    unsigned ended = 0;
};

struct ManagerModel {
    SceneManager* scene;
    bool alive = true;
};

// One build that got past the compass's own checks, shared by the compasses that refer to it.
struct BuildingModel {
    enum Kind { failed, arrows, fromMesh };
    String name;
    const ManagerModel* manager;
    SceneNode* node;
    Kind kind;
    float scale;
    bool tornDown = false;
    bool overlay = false; // the overlay "mOverLay" + name exists
    bool shown = false;

    bool stands() const { return !tornDown && manager->alive; }
};

struct CompassModel {
    const ManagerModel* manager = nullptr; // the one set
    bool camera = false;
    std::shared_ptr<BuildingModel> building;
    bool built = false;
    bool destroyed = false;
    float scale = 0.25f;
    float depth = 1500;
    // The order in which the engine calls the listeners; 0 while not one.
    unsigned long listening = 0;
    unsigned engineCalls = 0;

    bool hasNode() const { return building != nullptr; }
    bool places() const { return building && camera && building->stands(); }
};

struct Slot {
    std::unique_ptr<Probe> compass;
    CompassModel model;
};

class Run {
public:
    Run(Input& in, TarnFuzz::Engine& engine) : in(in), engine(engine)
    {
        managers.push_back(std::make_unique<ManagerModel>(ManagerModel{engine.scene}));
        MaterialManager::getSingleton().create("Examples/Compass");
    }

    void operator()()
    {
        for (unsigned call = 0; call < maxCalls && in.more(); ++call) {
            step();
            verify();
        }
        // The slots go in an order of the input's choosing, then the root, if it is still there.
        const bool backwards = in.flag();
        for (unsigned i = 0; i < slotCount; ++i) {
            destroy(slots[backwards ? slotCount - 1 - i : i]);
            verify();
        }
    }

private:
    enum class Fault { none, buffers, materials, letters };

    bool rootAlive() const { return engine.root != nullptr; }

    Slot& pick() { return slots[in.below(slotCount)]; }

    void listen(CompassModel& m)
    {
        if (m.listening == 0)
            m.listening = ++listenings;
    }

    using Failure = TarnFuzz::Failure;

    template <typename F>
    static Failure outcome(F&& call)
    {
        try {
            call();
        } catch (const Exception& e) {
            return e.getNumber();
        }
        return std::nullopt;
    }

    void step()
    {
        Slot& s = pick();
        switch (in.byte() % 18) {
        case 0:
            if (!s.compass) {
                s.compass = std::make_unique<Probe>();
                s.model = CompassModel();
            }
            break;
        case 1:
            copy(s, pick());
            break;
        case 2:
            assign(s, pick());
            break;
        case 3:
            destroy(s);
            break;
        case 4:
        case 5:
            build(s, in.flag());
            break;
        case 6:
            destory(s);
            break;
        case 7:
            twoDMode(s);
            break;
        case 8:
            setSceneManager(s);
            break;
        case 9:
            setCamera(s);
            break;
        case 10:
            if (s.compass) {
                s.model.scale = in.real();
                s.compass->setObjectScale(s.model.scale);
            }
            break;
        case 11:
            if (s.compass && (!s.model.camera || rootAlive()))
                s.compass->setScreenPosition(static_cast<std::int16_t>(in.u16()), static_cast<std::int16_t>(in.u16()));
            break;
        case 12:
            if (s.compass && (!s.model.camera || rootAlive())) {
                s.model.depth = in.real();
                s.compass->setScreenDepth(s.model.depth);
            }
            break;
        case 13:
            frame();
            break;
        case 14:
            directFrame(s);
            break;
        case 15:
            fault = static_cast<Fault>(1 + in.below(3));
            failIn = 1 + in.below(10);
            break;
        case 16:
            manager();
            break;
        default:
            // Rarely: the root goes first, with every scene manager.
            if (rootAlive() && in.below(4) == 0) {
                engine.root.reset();
                for (const auto& m : managers)
                    m->alive = false;
            }
            break;
        }
    }

    void copy(Slot& s, const Slot& source)
    {
        if (s.compass || !source.compass)
            return;
        s.compass = std::make_unique<Probe>(*source.compass);
        s.model = source.model;
        s.model.built = false;
        s.model.listening = 0;
        s.model.engineCalls = 0;
    }

    // What a destory by this compass should do to the model; the failure it should raise.
    Failure destoryModel(CompassModel& m)
    {
        if (!m.manager || !m.manager->alive)
            return Exception::ERR_INVALID_STATE;
        // The node of its name is in the scene manager set only when it built there and still stands.
        BuildingModel* b = m.building.get();
        if (!b || b->manager != m.manager || b->tornDown)
            return Exception::ERR_ITEM_NOT_FOUND;
        b->tornDown = true;
        b->overlay = false;
        m.destroyed = true;
        m.listening = 0;
        return std::nullopt;
    }

    void destory(Slot& s)
    {
        if (!s.compass)
            return;
        const Failure actual = outcome([&] { s.compass->destory(); });
        FUZZ_CHECK(actual == destoryModel(s.model));
    }

    void assign(Slot& s, const Slot& source)
    {
        if (!s.compass || !source.compass)
            return;
        if (&s == &source) {
            *s.compass = *source.compass;
            return;
        }
        CompassModel& m = s.model;
        const bool sameBuilding = m.building && m.building == source.model.building;
        Failure expected;
        if (m.built && !sameBuilding && !m.destroyed && m.building->stands())
            expected = destoryModel(m);
        const Failure actual = outcome([&] { *s.compass = *source.compass; });
        FUZZ_CHECK(actual == expected);
        if (expected)
            return; // the target is left as it was
        const unsigned long listening = m.listening;
        const unsigned engineCalls = m.engineCalls;
        const bool built = m.built && sameBuilding;
        m = source.model;
        m.built = built;
        m.listening = listening;
        m.engineCalls = engineCalls;
    }

    void destroy(Slot& s)
    {
        if (!s.compass)
            return;
        CompassModel& m = s.model;
        if (m.built && !m.destroyed && m.building->stands() && rootAlive())
            (void)destoryModel(m); // a failure is swallowed
        s.compass.reset();
        m = CompassModel();
    }

    void build(Slot& s, bool fromMesh)
    {
        const Fault armed = fault;
        fault = Fault::none;
        if (!s.compass)
            return;
        CompassModel& m = s.model;
        const String name = nextName();
        Failure expected;
        if (m.hasNode() || !m.manager || !m.manager->alive)
            expected = Exception::ERR_INVALID_STATE;
        std::size_t before = 0;
        if (!expected) {
            if (armed == Fault::buffers) {
                before = HardwareBufferManager::getSingleton().getBuffersCreated();
                failCreateCall(HardwareBufferManager::getSingleton(), failIn);
            } else if (armed == Fault::materials) {
                before = MaterialManager::getSingleton().getResourceCount();
                failCreateCall(MaterialManager::getSingleton(), failIn);
            } else if (armed == Fault::letters) {
                setCharacterSetsMakeMaterials(false);
                if (!fromMesh)
                    expected = Exception::ERR_ITEM_NOT_FOUND;
            }
        }

        SuperMesh description = mesh();
        const Failure actual =
            outcome([&] { fromMesh ? s.compass->createbyMesh(name, description) : s.compass->create(name); });
        setCharacterSetsMakeMaterials(true);
        if (!rootAlive()) {
            FUZZ_CHECK(actual == expected);
            return;
        }
        failCreateCall(HardwareBufferManager::getSingleton(), 0);
        failCreateCall(MaterialManager::getSingleton(), 0);
        if (expected == Exception::ERR_INVALID_STATE) {
            FUZZ_CHECK(actual == expected);
            return;
        }
        if (armed == Fault::buffers || armed == Fault::materials) {
            // The failing call is the failIn-th of the build's own, or the build makes fewer.
            const std::size_t made = armed == Fault::buffers
                                         ? HardwareBufferManager::getSingleton().getBuffersCreated() - before
                                         : MaterialManager::getSingleton().getResourceCount() - before;
            FUZZ_CHECK(actual ? made + 1 == failIn : made < failIn);
            if (actual)
                expected = Exception::ERR_INTERNAL_ERROR;
        }
        FUZZ_CHECK(actual == expected);

        const String resource = fromMesh ? name : trimmed(name);
        const bool madeAll = !actual;
        m.building = std::make_shared<BuildingModel>(BuildingModel{
            resource, m.manager, m.manager->scene->getSceneNode(resource),
            madeAll ? (fromMesh ? BuildingModel::fromMesh : BuildingModel::arrows) : BuildingModel::failed, m.scale});
        m.building->overlay = m.building->shown = madeAll;
        buildings.push_back(m.building);
        if (madeAll) {
            m.built = true;
            listen(m);
        }
    }

    void twoDMode(Slot& s)
    {
        if (!s.compass)
            return;
        const bool on = in.flag();
        s.compass->set2DMode(on);
        if (rootAlive() && s.model.building && s.model.building->overlay)
            s.model.building->shown = on;
    }

    void setSceneManager(Slot& s)
    {
        if (!s.compass)
            return;
        // A live scene manager or none: a pointer to a destroyed one is the application's fault.
        std::vector<const ManagerModel*> live = {nullptr};
        for (const auto& m : managers) {
            if (m->alive)
                live.push_back(m.get());
        }
        s.model.manager = live[in.below(static_cast<unsigned>(live.size()))];
        s.compass->setSceneManager(s.model.manager ? s.model.manager->scene : nullptr);
    }

    void setCamera(Slot& s)
    {
        if (!s.compass)
            return;
        s.model.camera = rootAlive() && in.flag();
        s.compass->setCamera(s.model.camera ? engine.camera : nullptr);
    }

    void manager()
    {
        if (!rootAlive())
            return;
        std::vector<ManagerModel*> live;
        for (const auto& m : managers) {
            if (m->alive && m->scene != engine.scene)
                live.push_back(m.get());
        }
        if (live.size() < 2 && in.flag()) {
            SceneManager* made = engine.root->createSceneManager("manager" + std::to_string(managers.size()));
            managers.push_back(std::make_unique<ManagerModel>(ManagerModel{made}));
        } else if (!live.empty()) {
            ManagerModel* going = live[in.below(static_cast<unsigned>(live.size()))];
            engine.root->destroySceneManager(going->scene);
            going->alive = false;
        }
    }

    // The compasses that place a node, in the order the engine calls them: the last one's depth wins.
    void expectPlacedBy(const std::vector<const CompassModel*>& order)
    {
        std::vector<std::pair<const BuildingModel*, float>> placed;
        for (const CompassModel* m : order) {
            if (!m->places())
                continue;
            auto at =
                std::find_if(placed.begin(), placed.end(), [&](const auto& p) { return p.first == m->building.get(); });
            if (at == placed.end())
                placed.emplace_back(m->building.get(), m->depth);
            else
                at->second = m->depth;
        }
        for (const auto& [building, depth] : placed)
            FUZZ_CHECK(sameValue(building->node->getPosition().z, -depth));
    }

    void frame()
    {
        if (!rootAlive())
            return;
        FUZZ_CHECK(engine.root->renderOneFrame());
        std::vector<const CompassModel*> order;
        for (Slot& s : slots) {
            if (s.compass && s.model.listening != 0) {
                ++s.model.engineCalls;
                order.push_back(&s.model);
            }
        }
        std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->listening < b->listening; });
        expectPlacedBy(order);
    }

    void directFrame(Slot& s)
    {
        if (!s.compass)
            return;
        const FrameEvent event;
        FUZZ_CHECK(s.compass->Compass::frameStarted(event));
        FUZZ_CHECK(s.compass->Compass::frameEnded(event));
        expectPlacedBy({&s.model});
    }

    String nextName()
    {
        String name = "compass" + std::to_string(names++);
        // Now and then with white space around, which create trims and createbyMesh keeps.
        return in.flag() ? " " + name + "\t" : name;
    }

    static String trimmed(String name)
    {
        StringUtil::trim(name, true, true);
        return name;
    }

    SuperMesh mesh()
    {
        SuperMesh description;
        const unsigned vertices = in.below(4);
        for (unsigned v = 0; v < vertices; ++v)
            description.addVertex(Vector3(in.real(), in.real(), in.real()));
        if (vertices == 3)
            description.addTriangle(0, 1, 2);
        return description;
    }

    void verifyStanding(const BuildingModel& b, const SceneManager& scene)
    {
        FUZZ_CHECK(scene.hasSceneNode(b.name) && scene.getSceneNode(b.name) == b.node);
        const SceneNode& node = *b.node;
        switch (b.kind) {
        case BuildingModel::failed:
            FUZZ_CHECK(node.numAttachedObjects() == 0);
            return;
        case BuildingModel::arrows:
            FUZZ_CHECK(node.numAttachedObjects() == 6);
            for (unsigned short i = 0; i < 3; ++i) {
                FUZZ_CHECK(node.getAttachedObject(i)->getName() == b.name + arrowSuffixes[i]);
                FUZZ_CHECK(node.getAttachedObject(static_cast<unsigned short>(i + 3))->getName() ==
                           labelPrefixes[i] + b.name);
            }
            break;
        case BuildingModel::fromMesh:
            FUZZ_CHECK(node.numAttachedObjects() == 1 && node.getAttachedObject(0)->getName() == b.name);
            break;
        }
        const Vector3& scale = node.getScale();
        FUZZ_CHECK(sameValue(scale.x, b.scale) && sameValue(scale.y, b.scale) && sameValue(scale.z, b.scale));
    }

    void verifyTornDown(const BuildingModel& b, const SceneManager& scene)
    {
        FUZZ_CHECK(!scene.hasSceneNode(b.name));
        if (b.kind == BuildingModel::arrows) {
            for (int i = 0; i < 3; ++i) {
                FUZZ_CHECK(!scene.hasEntity(b.name + arrowSuffixes[i]));
                FUZZ_CHECK(!MeshManager::getSingleton().resourceExists(b.name + arrowSuffixes[i] + "Mesh"));
                const String label = labelPrefixes[i] + b.name;
                FUZZ_CHECK(scene.hasBillboardSet(label) && !scene.getBillboardSet(label)->isAttached());
            }
        } else if (b.kind == BuildingModel::fromMesh) {
            FUZZ_CHECK(scene.hasEntity(b.name) && !scene.getEntity(b.name)->isAttached());
            FUZZ_CHECK(MeshManager::getSingleton().resourceExists(b.name));
        }
    }

    void verify()
    {
        if (!rootAlive())
            return;
        for (const auto& building : buildings) {
            const BuildingModel& b = *building;
            if (b.manager->alive)
                b.tornDown ? verifyTornDown(b, *b.manager->scene) : verifyStanding(b, *b.manager->scene);
            const Overlay* overlay = OverlayManager::getSingleton().getByName("mOverLay" + b.name);
            FUZZ_CHECK((overlay != nullptr) == b.overlay);
            if (!overlay)
                continue;
            FUZZ_CHECK(overlay->isVisible() == b.shown);
            // The overlay holds the node while it stands, and lets go of it when the scene manager goes.
            FUZZ_CHECK(overlay->get3DNodes() ==
                       (b.stands() ? std::vector<SceneNode*>{b.node} : std::vector<SceneNode*>{}));
        }
        for (const Slot& s : slots) {
            if (s.compass)
                FUZZ_CHECK(s.compass->started == s.model.engineCalls && s.compass->ended == s.model.engineCalls);
        }
    }

    Input& in;
    TarnFuzz::Engine& engine;
    Slot slots[slotCount];
    std::vector<std::unique_ptr<ManagerModel>> managers;
    std::vector<std::shared_ptr<BuildingModel>> buildings;
    Fault fault = Fault::none;
    std::size_t failIn = 0;
    unsigned long listenings = 0;
    unsigned names = 0;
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
