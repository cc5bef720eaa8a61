/*
 * The font is chosen before the billboard set is made; the returned set is used after the local
 * character set is gone.
 */
#include <textbillboard/CharacterSet.h>

Tarn::BillboardSet* useTextbillboardCharacterSet(Tarn::SceneManager* scene)
{
    CCharacterSet characters;
    characters.setCharacterFont(1, 12, 400, 0, 0, "Arial");
    Tarn::BillboardSet* word = characters.CreateCharacterBillboard(scene, "label");
    characters.ShowWord(word, "Tarn");
    characters.setPosition(word, Tarn::Vector3(0, 10, 0));
    return word;
}
