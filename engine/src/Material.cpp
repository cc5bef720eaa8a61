/*
 * Keeps materials as a tree in which a material owns techniques, a technique owns passes and a
 * pass owns texture units. Assignment copies each level deeply and points the copies at their new
 * owner, while comparison walks two trees by value. The manager lists materials by name and shares
 * them with callers, so removing one only takes it off the list. Material-wide setters simply
 * visit every pass of every technique.
 */
#include <Tarn/Material.h>

#include "SingletonSlot.h"
#include "seam/EngineFaults.h"

#include <Tarn/Exception.h>
#include <Tarn/Mesh.h>

#include <algorithm>

namespace Tarn {

namespace {

// Holds the current manager between its constructor and its destructor; both getSingleton
// functions read it.
SingletonSlot<MaterialManager> slot("MaterialManager");

// "material 'Name'" for messages; a part made outside a material has no name to give.
String describe(const Material* material)
{
    return material ? "material '" + material->getName() + "'" : String("a material-less technique");
}

// Carries the material-wide setters. A technique without passes adds no calls, and an exception
// from f ends the walk, leaving later passes untouched.
template <typename F>
void forEachPass(const Material::Techniques& techniques, F f)
{
    for (const auto& technique : techniques) {
        for (auto it = technique->getPassIterator(); it.hasMoreElements();) {
            f(*it.getNext());
        }
    }
}

// Compares the objects behind the pointers, since two trees never share their owned parts. Order
// counts, and lists of different length are unequal.
template <typename Items>
bool sameItems(const Items& a, const Items& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return *x == *y; });
}

} // namespace

// ---- LayerBlendModeEx ----

bool LayerBlendModeEx::operator==(const LayerBlendModeEx& o) const
{
    // Every argument counts, even one that the chosen operation may not use.
    return operation == o.operation && source1 == o.source1 && source2 == o.source2 && colourArg1 == o.colourArg1 &&
           colourArg2 == o.colourArg2 && alphaArg1 == o.alphaArg1 && alphaArg2 == o.alphaArg2 && factor == o.factor;
}

// ---- TextureUnitState ----

void TextureUnitState::setColourOperationEx(LayerBlendOperationEx op, LayerBlendSource source1,
                                            LayerBlendSource source2, const ColourValue& arg1, const ColourValue& arg2,
                                            Real manualBlend)
{
    // Starting from a default mode clears leftovers, so the alpha arguments sit at their defaults.
    // Two units given the same call then compare equal whatever was set before.
    colourBlendMode = LayerBlendModeEx();
    colourBlendMode.operation = op;
    colourBlendMode.source1 = source1;
    colourBlendMode.source2 = source2;
    colourBlendMode.colourArg1 = arg1;
    colourBlendMode.colourArg2 = arg2;
    colourBlendMode.factor = manualBlend;
}

void TextureUnitState::setAlphaOperation(LayerBlendOperationEx op, LayerBlendSource source1, LayerBlendSource source2,
                                         Real arg1, Real arg2, Real manualBlend)
{
    // Reset for the same reason as the colour mode; here the colour arguments stay at their
    // defaults.
    alphaBlendMode = LayerBlendModeEx();
    alphaBlendMode.operation = op;
    alphaBlendMode.source1 = source1;
    alphaBlendMode.source2 = source2;
    alphaBlendMode.alphaArg1 = arg1;
    alphaBlendMode.alphaArg2 = arg2;
    alphaBlendMode.factor = manualBlend;
}

// The owning pass is left out, so units in different materials can match.
bool TextureUnitState::operator==(const TextureUnitState& o) const
{
    return textureName == o.textureName && colourBlendMode == o.colourBlendMode && alphaBlendMode == o.alphaBlendMode;
}

// ---- Pass ----

Pass::Pass(Technique* parent, unsigned short index) : parent(parent), index(index) {}

// Copies the look but not the place: parent and index stay those of this pass. Technique's
// assignment relies on that when it numbers its copies.
Pass& Pass::operator=(const Pass& other)
{
    if (this == &other) {
        return *this;
    }
    // Build the new units first so a failure leaves this pass as it was.
    TextureUnitStates units;
    units.reserve(other.textureUnits.size());
    for (const auto& unit : other.textureUnits) {
        units.push_back(std::make_unique<TextureUnitState>(*unit));
        // The copied unit still names the other pass as its parent until this line.
        units.back()->parent = this;
    }
    // Frees the old units, so pointers obtained from getTextureUnitState before the assignment are
    // no longer valid.
    textureUnits = std::move(units);
    ambient = other.ambient;
    diffuse = other.diffuse;
    specular = other.specular;
    selfIllumination = other.selfIllumination;
    lightingEnabled = other.lightingEnabled;
    depthCheck = other.depthCheck;
    depthWrite = other.depthWrite;
    depthFunction = other.depthFunction;
    cullingMode = other.cullingMode;
    sourceBlendFactor = other.sourceBlendFactor;
    destBlendFactor = other.destBlendFactor;
    return *this;
}

void Pass::setSceneBlending(SceneBlendType type)
{
    switch (type) {
    case SBT_TRANSPARENT_ALPHA:
        setSceneBlending(SBF_SOURCE_ALPHA, SBF_ONE_MINUS_SOURCE_ALPHA);
        return;
    case SBT_TRANSPARENT_COLOUR:
        setSceneBlending(SBF_SOURCE_COLOUR, SBF_ONE_MINUS_SOURCE_COLOUR);
        return;
    case SBT_ADD:
        setSceneBlending(SBF_ONE, SBF_ONE);
        return;
    case SBT_MODULATE:
        setSceneBlending(SBF_DEST_COLOUR, SBF_ZERO);
        return;
    case SBT_REPLACE:
        setSceneBlending(SBF_ONE, SBF_ZERO);
        return;
    }
    // Reached only by a value outside the cases above, such as a bad cast. The pass is still
    // unchanged then.
    TARN_EXCEPT(ERR_INVALIDPARAMS, "Unknown scene blend type " + std::to_string(static_cast<int>(type)) + " for pass " +
                                       std::to_string(index) + " of " +
                                       describe(parent ? parent->getParent() : nullptr));
}

void Pass::setSceneBlending(SceneBlendFactor source, SceneBlendFactor dest)
{
    sourceBlendFactor = source;
    destBlendFactor = dest;
}

// Only one-and-zero, the pair set by SBT_REPLACE, ignores what is already drawn. Any other pair
// counts as transparent, SBT_ADD and SBT_MODULATE included.
bool Pass::isTransparent() const
{
    return !(sourceBlendFactor == SBF_ONE && destBlendFactor == SBF_ZERO);
}

// The pass owns the unit. Adding more units leaves the returned pointer valid, because the list
// holds pointers and not the units themselves.
TextureUnitState* Pass::createTextureUnitState()
{
    textureUnits.push_back(std::make_unique<TextureUnitState>(this));
    return textureUnits.back().get();
}

TextureUnitState* Pass::createTextureUnitState(const String& textureName)
{
    TextureUnitState* unit = createTextureUnitState();
    unit->setTextureName(textureName);
    return unit;
}

TextureUnitState* Pass::getTextureUnitState(unsigned short unitIndex) const
{
    // With two units, indices 0 and 1 pass and 2 throws.
    if (unitIndex >= textureUnits.size()) {
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Texture unit state " + std::to_string(unitIndex) + " of pass " +
                                           std::to_string(index) + " of " +
                                           describe(parent ? parent->getParent() : nullptr) + " does not exist (" +
                                           std::to_string(textureUnits.size()) + " units)");
    }
    return textureUnits[unitIndex].get();
}

// Parent and index are not compared, so passes match by look wherever they sit.
bool Pass::operator==(const Pass& o) const
{
    return ambient == o.ambient && diffuse == o.diffuse && specular == o.specular &&
           selfIllumination == o.selfIllumination && lightingEnabled == o.lightingEnabled &&
           depthCheck == o.depthCheck && depthWrite == o.depthWrite && depthFunction == o.depthFunction &&
           cullingMode == o.cullingMode && sourceBlendFactor == o.sourceBlendFactor &&
           destBlendFactor == o.destBlendFactor && sameItems(textureUnits, o.textureUnits);
}

// ---- Technique ----

Technique& Technique::operator=(const Technique& other)
{
    if (this == &other) {
        return *this;
    }
    Passes copies;
    copies.reserve(other.passes.size());
    for (const auto& pass : other.passes) {
        // The size is read before the copy is added, so copies are numbered 0, 1, 2 in order.
        copies.push_back(std::make_unique<Pass>(this, static_cast<unsigned short>(copies.size())));
        *copies.back() = *pass;
    }
    // The list is swapped in only when complete; an exception in the loop leaves this technique as
    // it was.
    passes = std::move(copies);
    return *this;
}

Pass* Technique::createPass()
{
    // The count before the addition becomes the index, so the first pass gets 0.
    passes.push_back(std::make_unique<Pass>(this, getNumPasses()));
    return passes.back().get();
}

Pass* Technique::getPass(unsigned short index) const
{
    if (index >= passes.size()) {
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Pass " + std::to_string(index) + " of a technique of " + describe(parent) +
                                           " does not exist (" + std::to_string(passes.size()) + " passes)");
    }
    return passes[index].get();
}

// One blended pass is enough to make the whole technique transparent; a technique with no passes
// is not.
bool Technique::isTransparent() const
{
    return std::any_of(passes.begin(), passes.end(), [](const auto& pass) { return pass->isTransparent(); });
}

bool Technique::operator==(const Technique& o) const
{
    return sameItems(passes, o.passes);
}

// ---- Material ----

Material::Material(const String& name, const String& group) : name(name), group(group) {}

// Name and group are left alone, so the target keeps its identity and its entry in the manager.
// clone depends on this. As in Technique, the copies are finished before the old list is replaced.
Material& Material::operator=(const Material& other)
{
    if (this == &other) {
        return *this;
    }
    Techniques copies;
    copies.reserve(other.techniques.size());
    for (const auto& technique : other.techniques) {
        copies.push_back(std::make_unique<Technique>(this));
        *copies.back() = *technique;
    }
    techniques = std::move(copies);
    return *this;
}

Technique* Material::createTechnique()
{
    techniques.push_back(std::make_unique<Technique>(this));
    return techniques.back().get();
}

Technique* Material::getTechnique(unsigned short index) const
{
    if (index >= techniques.size()) {
        TARN_EXCEPT(ERR_INVALIDPARAMS, "Technique " + std::to_string(index) + " of " + describe(this) +
                                           " does not exist (" + std::to_string(techniques.size()) + " techniques)");
    }
    return techniques[index].get();
}

// A taken name makes create throw before anything is copied. newGroup matters only when
// changeGroup is true. The technique that create puts in is replaced by the copied ones.
MaterialPtr Material::clone(const String& newName, bool changeGroup, const String& newGroup) const
{
    MaterialManager& manager = MaterialManager::getSingleton();
    MaterialPtr copy = manager.create(newName, changeGroup ? newGroup : group);
    try {
        *copy = *this;
    } catch (...) {
        // Without this a failed copy would stay listed under the new name and block another try.
        manager.remove(newName);
        throw;
    }
    return copy;
}

// Like the setters below, this reaches only passes that exist now; one created later does not
// inherit the value.
void Material::setDepthWriteEnabled(bool enabled)
{
    forEachPass(techniques, [&](Pass& pass) { pass.setDepthWriteEnabled(enabled); });
}

// An unknown type throws at the first pass, so no pass is changed.
void Material::setSceneBlending(SceneBlendType type)
{
    forEachPass(techniques, [&](Pass& pass) { pass.setSceneBlending(type); });
}

void Material::setLightingEnabled(bool enabled)
{
    forEachPass(techniques, [&](Pass& pass) { pass.setLightingEnabled(enabled); });
}

void Material::setDiffuse(const ColourValue& c)
{
    forEachPass(techniques, [&](Pass& pass) { pass.setDiffuse(c); });
}

void Material::setAmbient(const ColourValue& c)
{
    forEachPass(techniques, [&](Pass& pass) { pass.setAmbient(c); });
}

// Ignores name and group: a fresh clone looks the same as its source.
bool Material::sameLookAs(const Material& o) const
{
    return sameItems(techniques, o.techniques);
}

// ---- MaterialManager ----

MaterialManager::MaterialManager()
{
    slot.claim(this);
}

MaterialManager::~MaterialManager()
{
    // Materials still held by callers outlive the manager, so they are marked unlisted before the
    // slot is given up.
    removeAll();
    slot.release();
}

MaterialManager& MaterialManager::getSingleton()
{
    return slot.get();
}

MaterialManager* MaterialManager::getSingletonPtr()
{
    return slot.getPtr();
}

// Makes the n-th create call from now throw: 1 fails the next call, 3 lets two succeed first, and
// 0 turns this off. It fires once, since the countdown then rests at 0.
void failCreateCall(MaterialManager& manager, std::size_t n)
{
    manager.failCountdown = n;
}

MaterialPtr MaterialManager::create(const String& name, const String& group)
{
    if (failCountdown != 0 && --failCountdown == 0) {
        TARN_EXCEPT(ERR_INTERNAL_ERROR, "Injected failure: material '" + name + "' was not made");
    }
    // Throwing here leaves the material already listed under this name untouched.
    if (resourceExists(name)) {
        TARN_EXCEPT(ERR_DUPLICATE_ITEM, "A material named '" + name + "' exists already");
    }
    auto material = std::make_shared<Material>(name, group);
    // A new material starts with one technique holding one pass, so the material-wide setters have
    // something to act on at once.
    material->createTechnique()->createPass();
    materials.emplace(name, material);
    // Set only after the table has taken the material, so a failed insertion never leaves it
    // marked.
    material->listed = true;
    return material;
}

MaterialPtr MaterialManager::create(const String& name)
{
    return create(name, ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
}

// An unknown name gives an empty pointer and no exception; SubEntity::setMaterialName passes that
// on as having no material.
MaterialPtr MaterialManager::getByName(const String& name) const
{
    const auto it = materials.find(name);
    return it == materials.end() ? MaterialPtr() : it->second;
}

bool MaterialManager::resourceExists(const String& name) const
{
    return materials.find(name) != materials.end();
}

// Unknown names are ignored. Callers holding the pointer keep a working material, but getByName no
// longer finds it and the name is free again.
void MaterialManager::remove(const String& name)
{
    const auto it = materials.find(name);
    if (it == materials.end()) {
        return;
    }
    it->second->listed = false;
    materials.erase(it);
}

void MaterialManager::removeAll()
{
    for (const auto& entry : materials) {
        entry.second->listed = false;
    }
    materials.clear();
}

std::vector<String> MaterialManager::getResourceNames() const
{
    std::vector<String> names;
    names.reserve(materials.size());
    for (const auto& entry : materials) {
        names.push_back(entry.first);
    }
    // Sorted so that the result does not depend on how the table orders its entries.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace Tarn
