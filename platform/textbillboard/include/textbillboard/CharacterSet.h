// CCharacterSet writes short words into a scene as billboards: one camera-facing quad per character, each
// showing its glyph from the ASCII font atlas texture "TarnTextFont" (16 columns by 8 rows, code c in column
// c % 16 and row c / 16, row 0 at the top). One character set can dress any number of billboard sets; it
// holds only the font and the colour of the words it shows next.
#pragma once

#include <textbillboard/Export.h>

#include <Tarn/Billboard.h>

class TARN_TEXTBILLBOARD_EXPORT CCharacterSet {
public:
    // A font of 20 units, white.
    CCharacterSet();
    virtual ~CCharacterSet();

    // A character is 2 * scale * size wide and high (atlas cells are square), in world units as billboards
    // are; its ink takes at most 20 / 32 of that across and 28 / 32 down (see TextureRegistry::TEXT_FONT).
    // The next one follows that far along the set's x axis. The face name's bytes are kept as given,
    // in whatever code page, up to the terminating NUL (null: no name). Weight, italic and underline are
    // accepted but not drawn: the atlas has one face.
    void setCharacterFont(float scale, float size, int weight, unsigned char italic, unsigned char underline,
                          const char* face);
    const Tarn::String& getFaceName() const { return faceName; }
    Tarn::Real getCharacterSize() const { return characterSize; }

    // The colour of the words shown from now on.
    void setCharacterColor(Tarn::ColourValue colour) { this->colour = colour; }
    const Tarn::ColourValue& getCharacterColor() const { return colour; }

    // A billboard set made in the scene manager under name and attached to no node, drawing with the
    // material name + "Material". That material is made when the material manager has none of the name:
    // lighting off, alpha blending, one texture unit showing "TarnTextFont"; one that exists is used as it
    // is. Throws ERR_INVALIDPARAMS for a null scene manager, and what the scene manager throws for a taken
    // name (then nothing is made).
    Tarn::BillboardSet* CreateCharacterBillboard(Tarn::SceneManager* sceneManager, const Tarn::String& name);
    // Replaces what the set shows by the word: one billboard per byte in the current colour, sized by the
    // set's default dimensions, which become the font's character size. The first character is centred
    // where the set's previous word began (at the set's origin when it shows none). Bytes beyond ASCII
    // show '?'. Throws ERR_INVALIDPARAMS for a null set.
    void ShowWord(Tarn::BillboardSet* billboardSet, const Tarn::String& word);
    // Moves the set's word so that its first character is centred on the position, in the set's own
    // coordinates. Throws ERR_INVALIDPARAMS for a null set.
    void setPosition(Tarn::BillboardSet* billboardSet, const Tarn::Vector3& position);

private:
    Tarn::String faceName;
    Tarn::Real characterSize = 20;
    Tarn::ColourValue colour = Tarn::ColourValue::White;
};
