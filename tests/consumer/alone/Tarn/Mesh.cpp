/*
 * Makes a box mesh and a manual mesh, and returns the box's submesh count.
 */
#include <Tarn/Mesh.h>

unsigned short useTarnMesh()
{
    Tarn::MeshManager meshes;
    Tarn::HardwareBufferManager buffers;
    Tarn::MeshPtr box = meshes.createBox("crate", Tarn::Vector3(1, 2, 3), "Crate");
    // This mesh gets a submesh but no geometry, and does not affect the result.
    meshes.createManual("empty", Tarn::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME)->createSubMesh();
    return box->getNumSubMeshes();
}
