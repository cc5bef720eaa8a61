/*
 * Describes one triangle and writes it to the caller's mesh.
 */
#include <meshwriter/SuperMesh.h>

bool useMeshwriterSuperMesh(Tarn::Mesh* mesh)
{
    SuperMesh description;
    const std::uint32_t a = description.addVertex(Tarn::Vector3(0, 0, 0));
    const std::uint32_t b = description.addVertex(Tarn::Vector3(1, 0, 0));
    const std::uint32_t c = description.addVertex(Tarn::Vector3(0, 1, 0));
    // Triangles name their corners by the indices addVertex returned, so the vertices come first.
    description.addTriangle(a, b, c);
    // Normals and box follow from the geometry, so they wait until it is complete.
    description.calculateDefaultNormals();
    description.calculateDefaultBox();
    return description.write(mesh, false);
}
