/*
 * Both points are added before the line is drawn and its box read.
 */
#include <TarnExtension/Line3D.h>

Tarn::AxisAlignedBox useTarnExtensionLine3D()
{
    Tarn::Line3D line;
    line.addPoint(Tarn::Vector3(0, 0, 0));
    line.addPoint(Tarn::Vector3(10, 5, 0));
    line.drawLines();
    return line.getBoundingBox();
}
