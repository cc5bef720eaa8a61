/*
 * Shows words as rows of textured quads in billboard sets. The word is kept nowhere but in the
 * set: the order of its billboards is the order of the characters, and the first one's position
 * marks where the word begins, for ShowWord and setPosition alike. Font size and colour are held
 * by the CCharacterSet and reach a billboard set only through the next ShowWord.
 */
#include <textbillboard/CharacterSet.h>

#include "seam/CharacterSetMaterials.h"

#include <Tarn/Exception.h>
#include <Tarn/Material.h>
#include <Tarn/Texture.h>

namespace {

constexpr int atlasColumns = 16;
constexpr int atlasRows = 8;
// A character's quad is this many times the font's scale * size (its em).
constexpr Tarn::Real QUAD_IN_EMS = 2;

bool makesMaterials = true;

Tarn::BillboardSet& requireSet(Tarn::BillboardSet* set, const char* operation)
{
    if (!set)
        TARN_EXCEPT(ERR_INVALIDPARAMS, Tarn::String("CCharacterSet::") + operation + " needs a billboard set");
    return *set;
}

// Where the word begins: the centre of its first character, or the origin for an empty set.
Tarn::Vector3 wordStart(const Tarn::BillboardSet& set)
{
    return set.getBillboards().empty() ? Tarn::Vector3::ZERO : set.getBillboards().front().position;
}

} // namespace

CCharacterSet::CCharacterSet() = default;

CCharacterSet::~CCharacterSet() = default;

void CCharacterSet::setCharacterFont(float scale, float size, int /*weight*/, unsigned char /*italic*/,
                                     unsigned char /*underline*/, const char* face)
{
    // Scale 1 and size 10 give 20. Words already shown keep their size until ShowWord runs on
    // their set again.
    characterSize = scale * size * QUAD_IN_EMS;
    faceName = face ? face : "";
}

Tarn::BillboardSet* CCharacterSet::CreateCharacterBillboard(Tarn::SceneManager* sceneManager, const Tarn::String& name)
{
    if (!sceneManager)
        TARN_EXCEPT(ERR_INVALIDPARAMS,
                    "CCharacterSet cannot make billboard set '" + name + "' without a scene manager");
    // Made first, so that a taken name throws before any material is created.
    Tarn::BillboardSet* set = sceneManager->createBillboardSet(name);
    const Tarn::String materialName = name + "Material";
    Tarn::MaterialManager& materials = Tarn::MaterialManager::getSingleton();
    if (makesMaterials && !materials.resourceExists(materialName)) {
        Tarn::MaterialPtr material = materials.create(materialName);
        Tarn::Pass* pass = material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        pass->setSceneBlending(Tarn::SBT_TRANSPARENT_ALPHA);
        pass->createTextureUnitState(Tarn::TextureRegistry::TEXT_FONT);
    }
    set->setMaterialName(materialName);
    return set;
}

void setCharacterSetsMakeMaterials(bool on)
{
    makesMaterials = on;
}

void CCharacterSet::ShowWord(Tarn::BillboardSet* billboardSet, const Tarn::String& word)
{
    Tarn::BillboardSet& set = requireSet(billboardSet, "ShowWord");
    // Read before the clear, which takes the old word's start with it. After an empty word, the
    // next one therefore begins at the origin.
    const Tarn::Vector3 start = wordStart(set);
    set.clear();
    // The characters take the set's default size, so that a growing set's bounds hold them.
    set.setDefaultDimensions(characterSize, characterSize);
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass the range test
        // below.
        const unsigned char byte = static_cast<unsigned char>(word[i]);
        const int code = byte < atlasColumns * atlasRows ? byte : '?';
        const int column = code % atlasColumns;
        const int row = code / atlasColumns;
        Tarn::Billboard* billboard =
            set.createBillboard(start + Tarn::Vector3(characterSize * static_cast<Tarn::Real>(i), 0, 0), colour);
        // Left, top, right, bottom: 'A' is 65, so column 1 and row 4, which gives 0.0625, 0.5,
        // 0.125 and 0.625. The casts keep the divisions from being done in integers.
        billboard->texcoords[0] = static_cast<Tarn::Real>(column) / atlasColumns;
        billboard->texcoords[1] = static_cast<Tarn::Real>(row) / atlasRows;
        billboard->texcoords[2] = static_cast<Tarn::Real>(column + 1) / atlasColumns;
        billboard->texcoords[3] = static_cast<Tarn::Real>(row + 1) / atlasRows;
    }
}

void CCharacterSet::setPosition(Tarn::BillboardSet* billboardSet, const Tarn::Vector3& position)
{
    Tarn::BillboardSet& set = requireSet(billboardSet, "setPosition");
    // Characters at x 10, 30 and 50 moved to 100 all shift by 90. A set that shows nothing stays
    // empty and keeps no position.
    const Tarn::Vector3 offset = position - wordStart(set);
    // Made again rather than moved in place, so that a growing set's bounds follow the word.
    const auto word = set.getBillboards();
    set.clear();
    for (const Tarn::Billboard& character : word) {
        Tarn::Billboard* moved = set.createBillboard(character.position + offset, character.colour);
        *moved = character;
        // Copying the whole billboard brought the texture coordinates over but also the old
        // position, so the offset is applied again.
        moved->position += offset;
    }
}
