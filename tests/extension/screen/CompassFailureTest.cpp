// Building a compass while the engine fails on purpose: every resource name that building makes taken in
// turn, and the buffer and material managers failing on each of their calls in turn. The engine's
// exception reaches the caller; what was made up to then stays, unattached and unshown; the compass does
// not listen to frames and takes nothing down when it goes. Leaks show under LeakSanitizer.
#include <TarnExtension/Compass.h>

#include <CharacterSetMaterials.h>
#include <EngineFaults.h>
#include <ExpectTarnException.h>
#include <SceneFixture.h>
#include <textbillboard/CharacterSet.h>

#include <cctype>
#include <functional>
#include <memory>
#include <vector>

using namespace Tarn;

namespace {

class ListeningCompass : public Compass {
public:
    bool frameStarted(const FrameEvent& event) override
    {
        ++started;
        return Compass::frameStarted(event);
    }
    int started = 0;
};

const char* const arrowSuffixes[] = {"xcompassNameAxis", "ycompassNameAxis", "zcompassNameAxis"};
const char* const labelPrefixes[] = {"XCompassSign", "YCompassSign", "ZCompassSign"};

class CompassFailureTest : public TarnTest::SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        makeMaterial("Examples/Compass");
    }

    std::unique_ptr<ListeningCompass> newCompass() const
    {
        auto compass = std::make_unique<ListeningCompass>();
        compass->setSceneManager(scene);
        compass->setCamera(camera);
        compass->setScreenDepth(100);
        compass->setScreenPosition(10, 10);
        return compass;
    }

    static SuperMesh triangle()
    {
        SuperMesh mesh;
        mesh.addVertex(Vector3(0, 0, 0));
        mesh.addVertex(Vector3(100, 0, 0));
        mesh.addVertex(Vector3(0, 100, 0));
        mesh.addTriangle(0, 1, 2);
        return mesh;
    }

    // What a build that failed must leave: the node (made first, or the one that was in the way) holding
    // nothing and placed by no frame; no overlay; no frame call. The compass's end changes none of it.
    void expectLeftAsMade(std::unique_ptr<ListeningCompass> compass, const String& name)
    {
        ASSERT_TRUE(scene->hasSceneNode(name));
        EXPECT_EQ(OverlayManager::getSingleton().getByName("mOverLay" + name), nullptr);
        root->renderOneFrame();
        EXPECT_EQ(compass->started, 0);
        EXPECT_EQ(scene->getSceneNode(name)->numAttachedObjects(), 0u);
        EXPECT_EQ(scene->getSceneNode(name)->getPosition(), Vector3::ZERO);
        compass.reset();
        EXPECT_TRUE(scene->hasSceneNode(name));
    }
};

// A resource name that create makes, taken before it does; the parts made before it, in building order.
struct TakenName {
    const char* what;
    std::function<void(SceneManager& scene, const String& compass)> occupy;
    String named; // the name the exception names
    int arrowsMade;
    int labelsMade;
};

class CompassTakenNameTest : public CompassFailureTest, public ::testing::WithParamInterface<int> {};

const std::vector<TakenName>& takenNames()
{
    auto node = [](SceneManager& scene, const String& name) { scene.createSceneNode(name); };
    auto entity = [](int axis) {
        return [axis](SceneManager& scene, const String& name) {
            MeshManager::getSingleton().createManual("occupied", ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
            scene.createEntity(name + arrowSuffixes[axis], "occupied");
        };
    };
    auto mesh = [](int axis) {
        return [axis](SceneManager&, const String& name) {
            MeshManager::getSingleton().createManual(name + arrowSuffixes[axis] + "Mesh",
                                                     ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
        };
    };
    auto label = [](int axis) {
        return
            [axis](SceneManager& scene, const String& name) { scene.createBillboardSet(labelPrefixes[axis] + name); };
    };
    static const std::vector<TakenName> cases = {
        {"scene node", node, "north", 0, 0},
        {"X arrow mesh", mesh(0), "northxcompassNameAxisMesh", 0, 0},
        {"X arrow entity", entity(0), "northxcompassNameAxis", 0, 0},
        {"Y arrow entity", entity(1), "northycompassNameAxis", 1, 0},
        {"Z arrow mesh", mesh(2), "northzcompassNameAxisMesh", 2, 0},
        {"Z arrow entity", entity(2), "northzcompassNameAxis", 2, 0},
        {"X letter", label(0), "XCompassSignnorth", 3, 0},
        {"Y letter", label(1), "YCompassSignnorth", 3, 1},
        {"Z letter", label(2), "ZCompassSignnorth", 3, 2},
    };
    return cases;
}

TEST_P(CompassTakenNameTest, CreateStopsAtTheTakenNameAndKeepsWhatItMadeBefore)
{
    const TakenName& c = takenNames()[GetParam()];
    SCOPED_TRACE(c.what);
    c.occupy(*scene, "north");
    auto compass = newCompass();
    EXPECT_TRUE(TarnTest::throwsTarn([&] { compass->create("  north "); }, Exception::ERR_DUPLICATE_ITEM,
                                     {"'" + c.named + "'"}));

    for (int axis = 0; axis < 3; ++axis) {
        const String arrow = String("north") + arrowSuffixes[axis];
        const bool made = axis < c.arrowsMade;
        if (made) {
            EXPECT_TRUE(scene->hasEntity(arrow)) << arrow;
            EXPECT_FALSE(scene->getEntity(arrow)->isAttached()) << arrow;
            // The arrows get their material once all three are made.
            EXPECT_EQ(scene->getEntity(arrow)->getSubEntity(0)->getMaterialName(),
                      c.arrowsMade == 3 ? "Examples/Compass" : "")
                << arrow;
        } else if (c.named != arrow) {
            EXPECT_FALSE(scene->hasEntity(arrow)) << arrow;
        }
        // An arrow whose entity could not be made leaves no mesh behind.
        if (!made && c.named != arrow + "Mesh") {
            EXPECT_FALSE(MeshManager::getSingleton().resourceExists(arrow + "Mesh")) << arrow;
        }

        const String label = labelPrefixes[axis] + String("north");
        if (axis < c.labelsMade) {
            EXPECT_FALSE(scene->getBillboardSet(label)->isAttached()) << label;
        } else if (c.named != label) {
            EXPECT_FALSE(scene->hasBillboardSet(label)) << label;
        }
    }
    expectLeftAsMade(std::move(compass), "north");
}

// Each case is named after the taken resource, so that its name stays the same from build to build.
String takenNameOf(const ::testing::TestParamInfo<int>& info)
{
    String name = takenNames()[info.param].named;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryName, CompassTakenNameTest, ::testing::Range(0, static_cast<int>(takenNames().size())),
                         takenNameOf);

// A text library that registers no material for its letters: the compass names the one it misses.
TEST_F(CompassFailureTest, CreateNamesTheLetterMaterialTheTextLibraryDidNotMake)
{
    struct MaterialsMadeAgain {
        ~MaterialsMadeAgain() { setCharacterSetsMakeMaterials(true); }
    } restore;
    auto compass = newCompass();
    setCharacterSetsMakeMaterials(false);
    EXPECT_TRUE(TarnTest::throwsTarn([&] { compass->create("north"); }, Exception::ERR_ITEM_NOT_FOUND,
                                     {"'XCompassSignnorthMaterial'", "'north'"}));
    for (const char* suffix : arrowSuffixes)
        EXPECT_TRUE(scene->hasEntity(String("north") + suffix)) << suffix;
    EXPECT_TRUE(scene->hasBillboardSet("XCompassSignnorth"));
    EXPECT_FALSE(scene->hasBillboardSet("YCompassSignnorth"));
    expectLeftAsMade(std::move(compass), "north");
}

// Without the arrows' material nothing is made, so that building succeeds once the material is there;
// building by mesh does not need it.
TEST_F(CompassFailureTest, CreateNamesTheMissingArrowMaterialBeforeMakingAnything)
{
    MaterialManager::getSingleton().remove("Examples/Compass");
    auto compass = newCompass();
    const std::size_t meshes = MeshManager::getSingleton().getResourceCount();
    EXPECT_TRUE(TarnTest::throwsTarn([&] { compass->create(" north "); }, Exception::ERR_ITEM_NOT_FOUND,
                                     {"'Examples/Compass'", "'north'"}));
    EXPECT_FALSE(scene->hasSceneNode("north"));
    for (const char* suffix : arrowSuffixes)
        EXPECT_FALSE(scene->hasEntity(String("north") + suffix)) << suffix;
    for (const char* prefix : labelPrefixes)
        EXPECT_FALSE(scene->hasBillboardSet(prefix + String("north"))) << prefix;
    EXPECT_EQ(MeshManager::getSingleton().getResourceCount(), meshes);
    EXPECT_EQ(OverlayManager::getSingleton().getByName("mOverLaynorth"), nullptr);
    EXPECT_EQ(compass->getSceneNode(), nullptr);
    EXPECT_EQ(compass->getName(), "");
    root->renderOneFrame();
    EXPECT_EQ(compass->started, 0);

    makeMaterial("Examples/Compass");
    compass->create("north");
    EXPECT_EQ(scene->getEntity("northxcompassNameAxis")->getSubEntity(0)->getMaterial()->getName(), "Examples/Compass");
    root->renderOneFrame();
    EXPECT_EQ(compass->started, 1);

    MaterialManager::getSingleton().remove("Examples/Compass");
    auto byMesh = newCompass();
    SuperMesh description = triangle();
    byMesh->createbyMesh("south", description);
    EXPECT_NE(byMesh->getSceneNode(), nullptr);
}

TEST_F(CompassFailureTest, CreateByMeshStopsAtTheTakenName)
{
    struct Case {
        const char* name;
        std::function<void(const String&)> occupy;
    };
    const Case cases[] = {
        {"takenNode", [&](const String& name) { scene->createSceneNode(name); }},
        {"takenMesh", [&](const String& name) { makeMesh(name, 1); }},
        {"takenEntity",
         [&](const String& name) {
             makeMesh("occupied", 1);
             scene->createEntity(name, "occupied");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.occupy(c.name);
        const bool meshBefore = MeshManager::getSingleton().resourceExists(c.name);
        auto compass = newCompass();
        SuperMesh description = triangle();
        EXPECT_TRUE(TarnTest::throwsTarn([&] { compass->createbyMesh(c.name, description); },
                                         Exception::ERR_DUPLICATE_ITEM, {"'" + String(c.name) + "'"}));
        // Only a taken entity name comes after the mesh is made, and the mesh stays.
        EXPECT_EQ(MeshManager::getSingleton().resourceExists(c.name), meshBefore || String(c.name) == "takenEntity");
        expectLeftAsMade(std::move(compass), c.name);
    }
}

// Each call of the engine's buffer and material managers that building makes fails in turn; a build
// whose calls all succeed ends the sweep. Every failed build leaves the compass out of the frames.
TEST_F(CompassFailureTest, EveryFailingManagerCallReachesTheCallerAndLeavesNoListener)
{
    struct Manager {
        const char* what;
        const char* prefix;
        std::function<void(std::size_t)> failOnCall;
    };
    const Manager managers[] = {
        {"buffer manager", "b", [](std::size_t n) { failCreateCall(HardwareBufferManager::getSingleton(), n); }},
        {"material manager", "m", [](std::size_t n) { failCreateCall(MaterialManager::getSingleton(), n); }},
    };
    for (const Manager& manager : managers) {
        for (bool byMesh : {false, true}) {
            int failures = 0;
            for (std::size_t n = 1;; ++n) {
                SCOPED_TRACE(String(manager.what) + (byMesh ? ", createbyMesh, call " : ", create, call ") +
                             std::to_string(n));
                const String name = manager.prefix + std::to_string(n) + (byMesh ? "mesh" : "");
                auto compass = newCompass();
                SuperMesh description = triangle();
                manager.failOnCall(n);
                bool failed = false;
                try {
                    byMesh ? compass->createbyMesh(name, description) : compass->create(name);
                } catch (const Exception& e) {
                    failed = true;
                    EXPECT_EQ(e.getNumber(), Exception::ERR_INTERNAL_ERROR) << e.what();
                }
                manager.failOnCall(0);
                if (!failed) {
                    root->renderOneFrame();
                    EXPECT_EQ(compass->started, 1);
                    compass->destory();
                    break;
                }
                ++failures;
                expectLeftAsMade(std::move(compass), name);
                ASSERT_LT(n, 100u) << "building never succeeds";
            }
            // Building asks both managers for something, in both ways, except the material manager
            // when the mesh description is written.
            if (!(byMesh && String(manager.what) == "material manager")) {
                EXPECT_GT(failures, 0) << manager.what << (byMesh ? ", createbyMesh" : ", create");
            }
        }
    }
}

} // namespace
