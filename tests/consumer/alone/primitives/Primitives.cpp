/*
 * Makes a red and white arrow along X from the origin. The entity is returned without being
 * attached to a node here.
 */
#include <primitives/Primitives.h>

Tarn::Entity* usePrimitivesPrimitives(Tarn::SceneManager* scene)
{
    float shaftRadius = 1, headRadius = 2, headLength = 3;
    return createAxisEntity("arrow", scene, Tarn::Vector3::ZERO, 10, Tarn::Vector3::UNIT_X, Tarn::ColourValue::Red,
                            Tarn::ColourValue::White, shaftRadius, headRadius, headLength, 1);
}
