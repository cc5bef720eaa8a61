// The world every scene test draws in: a Root owning the render system it is given, a render target of the
// given size, the scene manager "scene", and the camera "eye" (near 1, far 1000, the target's aspect)
// filling the target's one viewport. Fixtures derive from it and add what is their own.
#pragma once

#include <Tarn/Tarn.h>

#include <memory>

namespace TarnTest {

struct World {
    World() = default;
    World(std::unique_ptr<Tarn::RenderSystem> system, const Tarn::String& targetName, int width, int height);

    std::unique_ptr<Tarn::Root> root;
    Tarn::RenderTarget* target = nullptr;
    Tarn::SceneManager* scene = nullptr;
    Tarn::Camera* camera = nullptr;
    Tarn::Viewport* viewport = nullptr;
};

} // namespace TarnTest
