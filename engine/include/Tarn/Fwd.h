// Forward declarations and handle types of the engine.
#pragma once

#include <Tarn/EngineExport.h>

#include <memory>
#include <string>

namespace Tarn {

using Real = float;
using String = std::string;

class AxisAlignedBox;
class BillboardSet;
class Camera;
class ColourValue;
class Entity;
class Exception;
class FrameListener;
// Uses struct to match the definition in Frame.h, because the Microsoft ABI encodes the class key
// in mangled names.
struct FrameEvent;
class HardwareBuffer;
class HardwareBufferManager;
class HardwareIndexBuffer;
class HardwareVertexBuffer;
class IndexData;
class ManualResourceLoader;
// A MaterialPtr can be copied and destroyed while this type is incomplete, since shared_ptr fixes
// its deleter at construction; reaching the material's members needs Material.h.
class Material;
class MaterialManager;
class Matrix3;
class Matrix4;
class Mesh;
class MeshManager;
class MovableObject;
class Overlay;
class OverlayManager;
class Pass;
class Quaternion;
class Radian;
class RenderOperation;
class RenderQueue;
class RenderSystem;
class RenderSystemData;
class RenderTarget;
class Renderable;
class Root;
class SceneManager;
class SceneNode;
class SimpleRenderable;
class SubEntity;
class SubMesh;
class Technique;
class TextureRegistry;
class TextureUnitState;
class Timer;
class Vector3;
class VertexBufferBinding;
class VertexData;
class VertexDeclaration;
class Viewport;

// Reference-counted handles: an empty handle is a null one, a use count is use_count().
using MaterialPtr = std::shared_ptr<Material>;
using MeshPtr = std::shared_ptr<Mesh>;
using HardwareVertexBufferSharedPtr = std::shared_ptr<HardwareVertexBuffer>;
using HardwareIndexBufferSharedPtr = std::shared_ptr<HardwareIndexBuffer>;

} // namespace Tarn
