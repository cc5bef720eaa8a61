/*
 * Turns one position stream into a render operation; the stream is opened, filled and closed
 * before the operation is made.
 */
#include <TarnExtension/QuickStreamOperation.h>

long useTarnExtensionQuickStreamOperation(Tarn::RenderOperation& op)
{
    // Nine floats are 3 points of x, y and z.
    float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    Tarn::QuickStreamOperation streams;
    streams.PrepareForDevice();
    streams.StartStream();
    streams.AddNewStream(Tarn::QSS_POSITION, positions, 3);
    streams.EndStram();
    const long made = streams.MakeRenderOperation(op);
    streams.ReleaseForDevice();
    return made;
}
