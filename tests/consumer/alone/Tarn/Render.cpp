#include <Tarn/Render.h>

std::size_t useTarnRender()
{
    Tarn::RecordingRenderSystem recorder;
    Tarn::RenderTarget target("picture", 64, 48);
    return recorder.getDraws().size() + target.getNumViewports();
}
