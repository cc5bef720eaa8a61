// Billboards: camera-facing quads gathered in a set that draws with one material.
#pragma once

#include <Tarn/Scene.h>

#include <deque>
#include <memory>

namespace Tarn {

struct TARN_ENGINE_EXPORT Billboard {
    Vector3 position;
    ColourValue colour = ColourValue::White;
    Real width = 0; // 0: the set's default dimensions
    Real height = 0;
    // Texture rectangle: u0, v0, u1, v1.
    Real texcoords[4] = {0, 0, 1, 1};
};

// One billboard of a set's draw as the camera sees it: a quad facing the camera, its corners in the
// camera's frame (top left, top right, bottom left, bottom right) with their texture coordinates.
struct TARN_ENGINE_EXPORT BillboardQuad {
    Vector3 corners[4];
    float uv[4][2];
    float colour[4];
};

// What a render system draws of a BillboardSet: the quads of the point list the set hands it.
class TARN_ENGINE_EXPORT BillboardQuadReader {
public:
    // toView takes the set's vertices to the camera's frame. Throws ERR_INVALIDPARAMS naming the reader (a
    // render system) when an element of the vertices cannot be read.
    BillboardQuadReader(const VertexData& data, const Matrix4& toView, const char* reader);

    // The quad of billboard `index`, counted from the vertex data's vertexStart.
    BillboardQuad read(std::size_t index) const;

private:
    VertexElementReader positions, colours, sizes, rects;
    Matrix4 toView;
};

class TARN_ENGINE_EXPORT BillboardSet : public MovableObject, public Renderable {
public:
    // poolSize is only a hint: the set holds as many billboards as are made.
    BillboardSet(const String& name, SceneManager* creator, unsigned int poolSize = 20);
    ~BillboardSet() override;
    BillboardSet(const BillboardSet&) = delete;
    BillboardSet& operator=(const BillboardSet&) = delete;

    // The billboard stays where it is in memory until clear(): later billboards never move it.
    Billboard* createBillboard(const Vector3& position, const ColourValue& colour = ColourValue::White);
    unsigned int getNumBillboards() const { return static_cast<unsigned int>(billboards.size()); }
    // Throws ERR_INVALIDPARAMS naming the set when index is not below getNumBillboards().
    Billboard* getBillboard(unsigned int index);
    void clear() { billboards.clear(); }

    void setDefaultDimensions(Real width, Real height);
    Real getDefaultWidth() const { return defaultWidth; }
    Real getDefaultHeight() const { return defaultHeight; }

    // Whether createBillboard grows the bounds to hold every billboard, each padded so that its quad fits
    // whichever way it faces. Switched off, only setBounds changes them.
    virtual void setAutoextend(bool autoextend) { this->autoextend = autoextend; }
    bool getAutoextend() const { return autoextend; }
    void setBounds(const AxisAlignedBox& box, Real radius);

    void setMaterialName(const String& name);
    const String& getMaterialName() const { return materialName; }

    const String& getMovableType() const override;
    const AxisAlignedBox& getBoundingBox() const override { return bounds; }
    Real getBoundingRadius() const override { return boundingRadius; }
    void _updateRenderQueue(RenderQueue* queue) override;

    const MaterialPtr& getMaterial() const override { return material; }
    // A point list, one vertex per billboard: position (FLOAT3), colour (COLOUR), texture coordinates 0
    // (FLOAT2: width, height with the defaults applied) and 1 (FLOAT4: u0, v0, u1, v1), all from source 0.
    // The size and corners are the render system's to expand. The buffer is kept and grows only with the count.
    void getRenderOperation(RenderOperation& op) override;
    void getWorldTransforms(Matrix4* xform) const override;
    Real getSquaredViewDepth(const Camera* camera) const override;
    const Quaternion& getWorldOrientation() const override;
    const Vector3& getWorldPosition() const override;

    const std::deque<Billboard>& getBillboards() const { return billboards; }

private:
    void extendBounds(const Billboard& billboard);

    std::deque<Billboard> billboards;
    Real defaultWidth = 100;
    Real defaultHeight = 100;
    bool autoextend = true;
    AxisAlignedBox bounds;
    Real boundingRadius = 0;
    String materialName;
    MaterialPtr material;
    std::unique_ptr<VertexData> vertexData;
    mutable Vector3 worldPosition;
    mutable Quaternion worldOrientation;
};

} // namespace Tarn
