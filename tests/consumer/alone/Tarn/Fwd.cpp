/*
 * Sums two owner counts; taking the pointers by reference adds no owner.
 */
#include <Tarn/Fwd.h>

long useTarnFwd(const Tarn::MaterialPtr& material, const Tarn::MeshPtr& mesh)
{
    return material.use_count() + mesh.use_count();
}
