/*
 * Tells whether the picker finds the compass's X axis at a pixel.
 */
#include <TarnExtension/CompassPicker.h>

bool useTarnExtensionCompassPicker(const Tarn::Compass& compass, int x, int y)
{
    const Tarn::CompassPicker picker(compass);
    return picker.pick(x, y) == Tarn::CompassAxis::X;
}
