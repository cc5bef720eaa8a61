#pragma once

#include <Tarn/Render.h>

#include <vector>

namespace TarnTest {

// A render system for tests: it draws no pixels and keeps every draw of the last frame, in order; counts
// are those of the drawable range.
class RecordingRenderSystem : public Tarn::RenderSystem {
public:
    struct Draw {
        const Tarn::Viewport* viewport = nullptr;
        const Tarn::Renderable* renderable = nullptr;
        Tarn::MaterialPtr material;
        unsigned short techniqueIndex = 0;
        unsigned short passIndex = 0;
        Tarn::RenderOperation operation;
        std::size_t vertexCount = 0;
        std::size_t indexCount = 0;
        Tarn::Matrix4 world;
        bool overlay = false;
    };

    void _beginFrame() override;
    void _beginViewport(Tarn::Viewport& viewport, const Tarn::Matrix4& view, const Tarn::Matrix4& projection,
                        const Tarn::SceneLighting& lighting) override;
    void _beginOverlays() override { inOverlays = true; }
    void _render(const Tarn::Renderable& source, const Tarn::RenderOperation& op, const Tarn::Pass& pass,
                 const Tarn::Matrix4& world) override;

    const std::vector<Draw>& getDraws() const { return draws; }

private:
    std::vector<Draw> draws;
    const Tarn::Viewport* currentViewport = nullptr;
    bool inOverlays = false;
};

} // namespace TarnTest
