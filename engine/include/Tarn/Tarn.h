// The whole engine in one include.
#pragma once

#include <Tarn/Billboard.h>
#include <Tarn/Buffer.h>
#include <Tarn/Camera.h>
#include <Tarn/Exception.h>
#include <Tarn/Frame.h>
#include <Tarn/Image.h>
#include <Tarn/Iterator.h>
#include <Tarn/Material.h>
#include <Tarn/Math.h>
#include <Tarn/Mesh.h>
#include <Tarn/Overlay.h>
#include <Tarn/Render.h>
#include <Tarn/Root.h>
#include <Tarn/Scene.h>
#include <Tarn/SoftwareRenderSystem.h>
#include <Tarn/String.h>
#include <Tarn/Texture.h>
