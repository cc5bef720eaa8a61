// Materials: a Material owns Techniques, a Technique owns Passes, a Pass owns TextureUnitStates.
// MaterialManager keeps every material by name.
#pragma once

#include <Tarn/Iterator.h>
#include <Tarn/Math.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace Tarn {

// How a pass is blended over what is drawn already, by type.
enum SceneBlendType {
    SBT_TRANSPARENT_ALPHA = 0,  // source alpha, one minus source alpha
    SBT_TRANSPARENT_COLOUR = 1, // source colour, one minus source colour
    SBT_ADD = 2,                // one, one
    SBT_MODULATE = 3,           // destination colour, zero
    SBT_REPLACE = 4,            // one, zero
};

enum SceneBlendFactor {
    SBF_ONE = 0,
    SBF_ZERO = 1,
    SBF_DEST_COLOUR = 2,
    SBF_SOURCE_COLOUR = 3,
    SBF_ONE_MINUS_DEST_COLOUR = 4,
    SBF_ONE_MINUS_SOURCE_COLOUR = 5,
    SBF_DEST_ALPHA = 6,
    SBF_SOURCE_ALPHA = 7,
    SBF_ONE_MINUS_DEST_ALPHA = 8,
    SBF_ONE_MINUS_SOURCE_ALPHA = 9,
};

enum CompareFunction {
    CMPF_ALWAYS_FAIL = 0,
    CMPF_ALWAYS_PASS = 1,
    CMPF_LESS = 2,
    CMPF_LESS_EQUAL = 3,
    CMPF_EQUAL = 4,
    CMPF_NOT_EQUAL = 5,
    CMPF_GREATER_EQUAL = 6,
    CMPF_GREATER = 7,
};

// Which triangles a pass leaves out, by the turn their vertices make on screen. Counter-clockwise ones
// are front faces, so the default culls the back faces of closed meshes.
enum CullingMode {
    CULL_NONE = 1,
    CULL_CLOCKWISE = 2,
    CULL_ANTICLOCKWISE = 3,
};

enum LayerBlendOperationEx {
    LBX_SOURCE1 = 0, // the first source as it is
    LBX_SOURCE2 = 1,
    LBX_MODULATE = 2,
    LBX_ADD = 3,
    LBX_SUBTRACT = 4,
    LBX_BLEND_MANUAL = 5, // first * factor + second * (1 - factor)
};

enum LayerBlendSource {
    LBS_CURRENT = 0, // what the layers before this one produced
    LBS_TEXTURE = 1,
    LBS_DIFFUSE = 2,
    LBS_SPECULAR = 3,
    LBS_MANUAL = 4, // the manual argument given with the operation
};

// One layer's colour or alpha combination.
struct TARN_ENGINE_EXPORT LayerBlendModeEx {
    LayerBlendOperationEx operation = LBX_MODULATE;
    LayerBlendSource source1 = LBS_TEXTURE;
    LayerBlendSource source2 = LBS_CURRENT;
    ColourValue colourArg1 = ColourValue::White;
    ColourValue colourArg2 = ColourValue::White;
    Real alphaArg1 = 1;
    Real alphaArg2 = 1;
    Real factor = 0;

    bool operator==(const LayerBlendModeEx& o) const;
    bool operator!=(const LayerBlendModeEx& o) const { return !(*this == o); }
};

class TARN_ENGINE_EXPORT TextureUnitState {
public:
    explicit TextureUnitState(Pass* parent) : parent(parent) {}

    Pass* getParent() const { return parent; }
    const String& getTextureName() const { return textureName; }
    void setTextureName(const String& name) { textureName = name; }

    void setColourOperationEx(LayerBlendOperationEx op, LayerBlendSource source1 = LBS_TEXTURE,
                              LayerBlendSource source2 = LBS_CURRENT, const ColourValue& arg1 = ColourValue::White,
                              const ColourValue& arg2 = ColourValue::White, Real manualBlend = 0.0f);
    void setAlphaOperation(LayerBlendOperationEx op, LayerBlendSource source1 = LBS_TEXTURE,
                           LayerBlendSource source2 = LBS_CURRENT, Real arg1 = 1.0f, Real arg2 = 1.0f,
                           Real manualBlend = 0.0f);
    const LayerBlendModeEx& getColourBlendMode() const { return colourBlendMode; }
    const LayerBlendModeEx& getAlphaBlendMode() const { return alphaBlendMode; }

    // Same look: texture and both blend modes (the parent is not compared).
    bool operator==(const TextureUnitState& o) const;
    bool operator!=(const TextureUnitState& o) const { return !(*this == o); }

private:
    friend class Pass;
    Pass* parent;
    String textureName;
    LayerBlendModeEx colourBlendMode;
    LayerBlendModeEx alphaBlendMode;
};

class TARN_ENGINE_EXPORT Pass {
public:
    using TextureUnitStates = std::vector<std::unique_ptr<TextureUnitState>>;

    Pass(Technique* parent, unsigned short index);
    Pass(const Pass&) = delete;
    // Copies every setting and texture unit; keeps this pass's parent and index.
    Pass& operator=(const Pass& other);

    Technique* getParent() const { return parent; }
    unsigned short getIndex() const { return index; }

    void setAmbient(const ColourValue& c) { ambient = c; }
    const ColourValue& getAmbient() const { return ambient; }
    void setDiffuse(const ColourValue& c) { diffuse = c; }
    const ColourValue& getDiffuse() const { return diffuse; }
    void setSpecular(const ColourValue& c) { specular = c; }
    const ColourValue& getSpecular() const { return specular; }
    void setSelfIllumination(const ColourValue& c) { selfIllumination = c; }
    const ColourValue& getSelfIllumination() const { return selfIllumination; }
    void setLightingEnabled(bool enabled) { lightingEnabled = enabled; }
    bool getLightingEnabled() const { return lightingEnabled; }

    void setDepthCheckEnabled(bool enabled) { depthCheck = enabled; }
    bool getDepthCheckEnabled() const { return depthCheck; }
    void setDepthWriteEnabled(bool enabled) { depthWrite = enabled; }
    bool getDepthWriteEnabled() const { return depthWrite; }
    void setDepthFunction(CompareFunction f) { depthFunction = f; }
    CompareFunction getDepthFunction() const { return depthFunction; }
    void setCullingMode(CullingMode mode) { cullingMode = mode; }
    CullingMode getCullingMode() const { return cullingMode; }

    // By type: sets the two factors that the type stands for.
    void setSceneBlending(SceneBlendType type);
    void setSceneBlending(SceneBlendFactor source, SceneBlendFactor dest);
    SceneBlendFactor getSourceBlendFactor() const { return sourceBlendFactor; }
    SceneBlendFactor getDestBlendFactor() const { return destBlendFactor; }
    // True when the pass blends over the scene (any factors but one, zero).
    bool isTransparent() const;

    TextureUnitState* createTextureUnitState();
    TextureUnitState* createTextureUnitState(const String& textureName);
    // Throws ERR_INVALIDPARAMS naming the pass when index is not below getNumTextureUnitStates().
    TextureUnitState* getTextureUnitState(unsigned short index) const;
    unsigned short getNumTextureUnitStates() const { return static_cast<unsigned short>(textureUnits.size()); }
    void removeAllTextureUnitStates() { textureUnits.clear(); }

    // Same look: every setting and unit, in order.
    bool operator==(const Pass& o) const;
    bool operator!=(const Pass& o) const { return !(*this == o); }

private:
    Technique* parent;
    unsigned short index;
    ColourValue ambient = ColourValue::White;
    ColourValue diffuse = ColourValue::White;
    ColourValue specular = ColourValue::Black;
    ColourValue selfIllumination = ColourValue::Black;
    bool lightingEnabled = true;
    bool depthCheck = true;
    bool depthWrite = true;
    CompareFunction depthFunction = CMPF_LESS_EQUAL;
    CullingMode cullingMode = CULL_CLOCKWISE;
    SceneBlendFactor sourceBlendFactor = SBF_ONE;
    SceneBlendFactor destBlendFactor = SBF_ZERO;
    TextureUnitStates textureUnits;
};

class TARN_ENGINE_EXPORT Technique {
public:
    using Passes = std::vector<std::unique_ptr<Pass>>;
    using PassIterator = VectorIterator<Passes>;

    explicit Technique(Material* parent) : parent(parent) {}
    Technique(const Technique&) = delete;
    // Copies every pass; keeps this technique's parent.
    Technique& operator=(const Technique& other);

    Material* getParent() const { return parent; }
    Pass* createPass();
    // Throws ERR_INVALIDPARAMS naming the material when index is not below getNumPasses().
    Pass* getPass(unsigned short index) const;
    unsigned short getNumPasses() const { return static_cast<unsigned short>(passes.size()); }
    void removeAllPasses() { passes.clear(); }
    PassIterator getPassIterator() { return PassIterator(passes); }
    // True when any pass blends over the scene.
    bool isTransparent() const;

    bool operator==(const Technique& o) const;
    bool operator!=(const Technique& o) const { return !(*this == o); }

private:
    Material* parent;
    Passes passes;
};

class TARN_ENGINE_EXPORT Material {
public:
    using Techniques = std::vector<std::unique_ptr<Technique>>;
    using TechniqueIterator = VectorIterator<Techniques>;

    // Materials are made by MaterialManager::create, which gives them one technique with one pass.
    Material(const String& name, const String& group);
    Material(const Material&) = delete;
    // Copies every technique, pass, unit and setting; keeps this material's name, group and identity.
    Material& operator=(const Material& other);

    const String& getName() const { return name; }
    const String& getGroup() const { return group; }
    // True from MaterialManager::create until the manager forgets this material (remove, removeAll or its
    // own end): getByName(getName()) would give it back. Answered without a look-up, for paths that ask every
    // frame.
    bool isListed() const { return listed; }

    Technique* createTechnique();
    // Throws ERR_INVALIDPARAMS naming the material when index is not below getNumTechniques().
    Technique* getTechnique(unsigned short index) const;
    unsigned short getNumTechniques() const { return static_cast<unsigned short>(techniques.size()); }
    void removeAllTechniques() { techniques.clear(); }
    TechniqueIterator getTechniqueIterator() { return TechniqueIterator(techniques); }
    // The technique that renders: the first one, or null without techniques.
    Technique* getBestTechnique() const { return techniques.empty() ? nullptr : techniques.front().get(); }

    // A copy registered with the material manager under newName, in this group or newGroup.
    // Throws ERR_DUPLICATE_ITEM naming newName when it is taken; then nothing is registered.
    MaterialPtr clone(const String& newName, bool changeGroup = false, const String& newGroup = String()) const;

    // Applies to every pass of every technique.
    void setDepthWriteEnabled(bool enabled);
    void setSceneBlending(SceneBlendType type);
    void setLightingEnabled(bool enabled);
    void setDiffuse(const ColourValue& c);
    void setAmbient(const ColourValue& c);

    // Same look: every technique, pass and unit (names are not compared).
    bool sameLookAs(const Material& o) const;

private:
    friend class MaterialManager;
    String name;
    String group;
    Techniques techniques;
    bool listed = false; // kept by the manager
};

class TARN_ENGINE_EXPORT MaterialManager {
public:
    MaterialManager();
    ~MaterialManager();
    MaterialManager(const MaterialManager&) = delete;
    MaterialManager& operator=(const MaterialManager&) = delete;

    static MaterialManager& getSingleton();
    static MaterialManager* getSingletonPtr();

    // A new material with one technique of one pass. Throws ERR_DUPLICATE_ITEM naming the material.
    MaterialPtr create(const String& name, const String& group);
    MaterialPtr create(const String& name);
    // The material of that name, or an empty handle.
    MaterialPtr getByName(const String& name) const;
    bool resourceExists(const String& name) const;
    // Forgets the material of that name; an unknown name does nothing. Holders keep their handles.
    void remove(const String& name);
    void removeAll();
    std::size_t getResourceCount() const { return materials.size(); }
    // Every registered name, sorted.
    std::vector<String> getResourceNames() const;

private:
    friend void failCreateCall(MaterialManager& manager, std::size_t n);

    std::unordered_map<String, MaterialPtr> materials;
    std::size_t failCountdown = 0;
};

} // namespace Tarn
