/*
 * Pads a formatted number with two spaces on each side, which trim removes in place.
 */
#include <Tarn/String.h>

Tarn::String useTarnString()
{
    Tarn::String text = "  " + Tarn::StringConverter::toString(3.25f, 2) + "  ";
    Tarn::StringUtil::trim(text);
    return text;
}
