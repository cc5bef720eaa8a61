// Billboards: camera-facing quads gathered in a set that draws with one material.
#pragma once

#include <Tarn/Scene.h>

#include <vector>

namespace Tarn {

struct TARN_ENGINE_EXPORT Billboard {
    Vector3 position;
    ColourValue colour = ColourValue::White;
    Real width = 0;   // 0: the set's default dimensions
    Real height = 0;
    // Texture rectangle: u0, v0, u1, v1.
    Real texcoords[4] = {0, 0, 1, 1};
};

class TARN_ENGINE_EXPORT BillboardSet : public MovableObject, public Renderable {
public:
    BillboardSet(const String& name, SceneManager* creator, unsigned int poolSize = 20);
    ~BillboardSet() override;

    Billboard* createBillboard(const Vector3& position, const ColourValue& colour = ColourValue::White);
    unsigned int getNumBillboards() const { return static_cast<unsigned int>(billboards.size()); }
    // Throws ERR_INVALIDPARAMS naming the set when index is not below getNumBillboards().
    Billboard* getBillboard(unsigned int index);
    void clear() { billboards.clear(); }

    void setDefaultDimensions(Real width, Real height);
    Real getDefaultWidth() const { return defaultWidth; }
    Real getDefaultHeight() const { return defaultHeight; }

    // Whether the bounds grow by themselves to hold every billboard. Switched off, setBounds rules.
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
    // A point list of the billboards' centres; the size and corners are the render system's to expand.
    void getRenderOperation(RenderOperation& op) override;
    void getWorldTransforms(Matrix4* xform) const override;
    Real getSquaredViewDepth(const Camera* camera) const override;
    const Quaternion& getWorldOrientation() const override;
    const Vector3& getWorldPosition() const override;

    const std::vector<Billboard>& getBillboards() const { return billboards; }

private:
    std::vector<Billboard> billboards;
    Real defaultWidth = 100;
    Real defaultHeight = 100;
    bool autoextend = true;
    AxisAlignedBox bounds;
    Real boundingRadius = 0;
    String materialName;
    MaterialPtr material;
};

} // namespace Tarn
