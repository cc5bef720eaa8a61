// SuperMesh describes a mesh in plain terms, vertices with a position, a normal and a colour and triangles
// as triples of vertex indexes, and writes it into an engine mesh as one sub-mesh that an entity can show.
#pragma once

#include <meshwriter/Export.h>

#include <Tarn/Mesh.h>

#include <array>
#include <cstdint>
#include <vector>

class TARN_MESHWRITER_EXPORT SuperMesh {
public:
    struct Vertex {
        Tarn::Vector3 position;
        Tarn::Vector3 normal;
        Tarn::ColourValue colour;
    };
    // Three vertex indexes, counter-clockwise seen from the front.
    using Triangle = std::array<std::uint32_t, 3>;

    // Returns the new vertex's index.
    std::uint32_t addVertex(const Tarn::Vector3& position, const Tarn::ColourValue& colour = Tarn::ColourValue::White,
                            const Tarn::Vector3& normal = Tarn::Vector3::ZERO);
    // Throws ERR_INVALIDPARAMS naming the index when one is not below the vertex count.
    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    const std::vector<Vertex>& getVertices() const { return vertices; }
    const std::vector<Triangle>& getTriangles() const { return triangles; }

    // The material the written sub-mesh shows; none by default.
    void setMaterialName(const Tarn::String& name) { materialName = name; }
    const Tarn::String& getMaterialName() const { return materialName; }

    // The box that write gives the mesh becomes the one around the vertex positions (empty without
    // vertices). Until then it is empty, which the engine never culls.
    void calculateDefaultBox();
    const Tarn::AxisAlignedBox& getBox() const { return box; }
    // Every vertex normal becomes the unit sum of the normals of the triangles that use the vertex, each
    // weighted by the triangle's area; zero for a vertex of no triangle or of degenerate ones only.
    void calculateDefaultNormals();

    // Adds one triangle-list sub-mesh to the mesh: positions, normals and colours in vertex buffers 0, 1
    // and 2, indexes of 16 bits when every vertex index fits, of 32 otherwise, the material name. Sets the
    // mesh's bounds to the box and its bounding radius to the farthest vertex's distance from the origin.
    // Dynamic buffers are made for rewriting, static ones otherwise. False, and nothing touched, for a null
    // mesh or a description without triangles.
    bool write(Tarn::Mesh* mesh, bool dynamic) const;

private:
    std::vector<Vertex> vertices;
    std::vector<Triangle> triangles;
    Tarn::String materialName;
    Tarn::AxisAlignedBox box;
};
