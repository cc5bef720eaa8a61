/*
 * A small render system overrides the viewport and draw hooks and counts its draws. The function
 * only constructs it beside a target and renders no frame, so the sum it returns is the target's
 * viewport count.
 */
#include <Tarn/Render.h>

namespace {
// A render system made from this header alone.
class CountingRenderSystem final : public Tarn::RenderSystem {
public:
    void _beginViewport(Tarn::Viewport&, const Tarn::Matrix4&, const Tarn::Matrix4&,
                        const Tarn::SceneLighting&) override
    {
    }
    void _render(const Tarn::Renderable&, const Tarn::RenderOperation&, const Tarn::Pass&,
                 const Tarn::Matrix4&) override
    {
        // One for each call, whatever the operation holds.
        ++draws;
    }
    std::size_t draws = 0;
};
} // namespace

std::size_t useTarnRender()
{
    CountingRenderSystem counter;
    Tarn::RenderTarget target("picture", 64, 48);
    return counter.draws + target.getNumViewports();
}
