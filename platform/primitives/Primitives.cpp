/*
 * Builds an arrow as vertices and indexes in main memory, loads it into a manual mesh and makes an
 * entity from that; three such arrows can be taken down again by name. createAxisEntity checks its
 * arguments, has Arrow append a disc and a side for the shaft and the same for the cone, then lets
 * fill copy the lists into hardware buffers. Creation and destruction share no handle and meet
 * only in the names, so both derive the mesh's name through the same function.
 */
#include <primitives/Primitives.h>

#include <Tarn/Exception.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Appended to the compass name: compass "nav" has the entity "navxcompassNameAxis" and the mesh
// "navxcompassNameAxisMesh".
const char* const axisSuffixes[] = {"xcompassNameAxis", "ycompassNameAxis", "zcompassNameAxis"};

Tarn::String meshNameOf(const Tarn::String& entityName)
{
    return entityName + "Mesh";
}

struct ArrowVertex {
    Tarn::Vector3 position;
    Tarn::Vector3 normal;
    std::uint32_t colour;
};
// 12 + 12 + 4 bytes: sizeof is the vertex buffer's stride, and the array is copied there whole.
static_assert(sizeof(ArrowVertex) == 28, "arrow vertices are packed");

// The arrow as a triangle list, built round its axis ring by ring.
class Arrow {
public:
    Arrow(const Tarn::Vector3& axis, int sides) : axis(axis), sides(static_cast<std::uint32_t>(sides))
    {
        // Two unit vectors across the axis, so that (across, across2, axis) is right-handed.
        const Tarn::Vector3 helper = std::fabs(axis.x) < 0.9f ? Tarn::Vector3::UNIT_X : Tarn::Vector3::UNIT_Y;
        // An axis close to x would give a near-zero product with UNIT_X, so it takes UNIT_Y
        // instead. The product is shorter than 1 unless the two are perpendicular, hence the
        // normalising; across2 needs none.
        across = axis.crossProduct(helper).normalisedCopy();
        across2 = axis.crossProduct(across);
    }

    // The unit vector from the axis out to side k (of sides, which wrap around).
    Tarn::Vector3 radial(float k) const
    {
        // With 8 sides, k = 2 is a quarter turn and gives across2; rising k runs counter-clockwise
        // seen from the tip.
        const float angle = Tarn::Math::TWO_PI * k / static_cast<float>(sides);
        return across * std::cos(angle) + across2 * std::sin(angle);
    }

    // A flat round facing back along the axis.
    void disc(const Tarn::Vector3& centre, float radius, std::uint32_t colour)
    {
        const std::uint32_t middle = add(centre, -axis, colour);
        const std::uint32_t ring = ringOf(
            centre, radius, [this](float) { return -axis; }, colour);
        // Taking k + 1 before k makes the triangles counter-clockwise seen from behind, where the
        // normal points. The modulo closes the round: with 8 sides, k = 7 joins side 7 to side 0.
        for (std::uint32_t k = 0; k < sides; ++k)
            triangle(middle, ring + (k + 1) % sides, ring + k);
    }

    // A round side from one ring to another; the cone's apex is a ring of radius 0.
    void side(const Tarn::Vector3& from, float fromRadius, const Tarn::Vector3& to, float toRadius,
              std::uint32_t colour)
    {
        // Outward normals of the slanted surface: across it by the height, along the axis by the narrowing.
        const float height = (to - from).length();
        // From radius 3 to 0 over a height of 4, the normal is 0.8 outward and 0.6 along the axis,
        // at right angles to the slope. The shaft narrows by 0, so its normals are purely radial.
        const float narrowing = fromRadius - toRadius;
        const auto normal = [&](float k) { return (radial(k) * height + axis * narrowing).normalisedCopy(); };
        const std::uint32_t lower = ringOf(from, fromRadius, normal, colour);
        const std::uint32_t upper = ringOf(to, toRadius, normal, colour);
        for (std::uint32_t k = 0; k < sides; ++k) {
            const std::uint32_t next = (k + 1) % sides;
            triangle(lower + k, lower + next, upper + next);
            // At the cone's apex the upper ring is a single point and this second triangle has no
            // area. The ring is still kept in full, so that each apex vertex carries its own
            // side's normal.
            triangle(lower + k, upper + next, upper + k);
        }
    }

    std::vector<ArrowVertex> vertices;
    std::vector<std::uint32_t> indexes;

private:
    std::uint32_t add(const Tarn::Vector3& position, const Tarn::Vector3& normal, std::uint32_t colour)
    {
        vertices.push_back({position, normal, colour});
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }

    template <typename Normal>
    std::uint32_t ringOf(const Tarn::Vector3& centre, float radius, Normal normal, std::uint32_t colour)
    {
        // Taken before the first add: a ring's vertices are consecutive, so callers reach side k
        // as first + k.
        const auto first = static_cast<std::uint32_t>(vertices.size());
        for (std::uint32_t k = 0; k < sides; ++k)
            add(centre + radial(static_cast<float>(k)) * radius, normal(static_cast<float>(k)), colour);
        return first;
    }

    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { indexes.insert(indexes.end(), {a, b, c}); }

    Tarn::Vector3 axis;
    Tarn::Vector3 across;
    Tarn::Vector3 across2;
    std::uint32_t sides;
};

void fill(Tarn::Mesh& mesh, const Arrow& arrow)
{
    Tarn::HardwareBufferManager& buffers = Tarn::HardwareBufferManager::getSingleton();
    Tarn::HardwareVertexBufferSharedPtr vertices = buffers.createVertexBuffer(
        sizeof(ArrowVertex), arrow.vertices.size(), Tarn::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    vertices->writeData(0, vertices->getSizeInBytes(), arrow.vertices.data(), true);
    Tarn::HardwareIndexBufferSharedPtr indexes = buffers.createIndexBuffer(
        Tarn::HardwareIndexBuffer::IT_32BIT, arrow.indexes.size(), Tarn::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    indexes->writeData(0, indexes->getSizeInBytes(), arrow.indexes.data(), true);

    Tarn::SubMesh* sub = mesh.createSubMesh();
    sub->operationType = Tarn::RenderOperation::OT_TRIANGLE_LIST;
    Tarn::VertexDeclaration& declaration = *sub->vertexData->vertexDeclaration;
    declaration.addElement(0, offsetof(ArrowVertex, position), Tarn::VET_FLOAT3, Tarn::VES_POSITION);
    declaration.addElement(0, offsetof(ArrowVertex, normal), Tarn::VET_FLOAT3, Tarn::VES_NORMAL);
    declaration.addElement(0, offsetof(ArrowVertex, colour), Tarn::VET_COLOUR, Tarn::VES_DIFFUSE);
    sub->vertexData->vertexBufferBinding->setBinding(0, vertices);
    sub->vertexData->vertexCount = arrow.vertices.size();
    sub->indexData->indexBuffer = indexes;
    sub->indexData->indexCount = arrow.indexes.size();

    Tarn::AxisAlignedBox box;
    Tarn::Real radius = 0;
    // The positions already include the start point, so an arrow from (100,0,0) along x with
    // length 10 gets a radius of at least 110.
    for (const ArrowVertex& v : arrow.vertices) {
        box.merge(v.position);
        radius = std::max(radius, v.position.length());
    }
    mesh._setBounds(box);
    mesh._setBoundingSphereRadius(radius);
}

} // namespace

Tarn::Entity* createAxisEntity(const Tarn::String& entityName, Tarn::SceneManager* sceneManager, Tarn::Vector3 start,
                               float length, Tarn::Vector3 direction, Tarn::ColourValue shaftColour,
                               Tarn::ColourValue headColour, float& shaftRadius, float& headRadius, float& headLength,
                               int detail)
{
    // It throws on every call, so each check below guards all that follows, and nothing is made or
    // written back before the last one has passed.
    const auto refuse = [&entityName](const char* why) {
        throw Tarn::Exception(Tarn::Exception::ERR_INVALIDPARAMS, "Axis '" + entityName + "' cannot be made: " + why,
                              "createAxisEntity");
    };
    if (!sceneManager)
        refuse("no scene manager");
    if (direction.squaredLength() == 0)
        refuse("zero direction");
    // Negated so that a NaN, which fails every > and >=, is refused here and in the size check
    // below.
    if (!(length > 0))
        refuse("the length is not positive");
    if (!(shaftRadius >= 0 && headRadius >= 0 && headLength >= 0))
        refuse("a size that is negative or not a number");
    if (detail < 1)
        refuse("a detail below 1");
    // A head of 5 on an arrow of 3 becomes 3, which puts shaftEnd at the start point.
    headLength = std::min(headLength, length);

    const Tarn::Vector3 axis = direction.normalisedCopy();
    const Tarn::Vector3 shaftEnd = start + axis * (length - headLength);
    Arrow arrow(axis, 8 * detail);
    arrow.disc(start, shaftRadius, shaftColour.getAsRGBA());
    arrow.side(start, shaftRadius, shaftEnd, shaftRadius, shaftColour.getAsRGBA());
    arrow.disc(shaftEnd, headRadius, headColour.getAsRGBA());
    arrow.side(shaftEnd, headRadius, start + axis * length, 0, headColour.getAsRGBA());

    const Tarn::String meshName = meshNameOf(entityName);
    // Kept outside the try: if the name is taken this throws, and the handler must not remove a
    // mesh that was there before.
    Tarn::MeshPtr mesh = Tarn::MeshManager::getSingleton().createManual(
        meshName, Tarn::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    try {
        fill(*mesh, arrow);
        return sceneManager->createEntity(entityName, meshName);
    } catch (...) {
        Tarn::MeshManager::getSingleton().remove(meshName);
        throw;
    }
}

void destroyCompassAxes(Tarn::SceneManager* sceneManager, const Tarn::String& compassName)
{
    if (!sceneManager)
        TARN_EXCEPT(ERR_INVALIDPARAMS, "The axes of compass '" + compassName + "' need a scene manager");
    for (const char* suffix : axisSuffixes) {
        const Tarn::String entityName = compassName + suffix;
        // The entity goes before the mesh it was made from. The mesh is removed even when the
        // entity is already gone, so none stays behind to hold the name.
        if (sceneManager->hasEntity(entityName))
            sceneManager->destroyEntity(entityName);
        Tarn::MeshManager::getSingleton().remove(meshNameOf(entityName));
    }
}
