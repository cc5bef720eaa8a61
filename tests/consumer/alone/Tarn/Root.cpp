/*
 * Renders one frame from a root given no render system, scene or target.
 */
#include <Tarn/Root.h>

bool useTarnRoot()
{
    Tarn::Root root;
    return root.renderOneFrame();
}
