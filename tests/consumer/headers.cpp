// Every public header compiles against the installed tree alone.
#include <Tarn/SoftwareRenderSystem.h>
#include <Tarn/Tarn.h>
#include <TarnExtension/Compass.h>
#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/Line3D.h>
#include <TarnExtension/MaterialInstance.h>
#include <TarnExtension/MaterialTransparencyHelper.h>
#include <TarnExtension/QuickStreamOperation.h>
#include <TarnExtension/ScreenCoordObject.h>
#include <TarnExtension/SubEntityMaterialInstance.h>
#include <meshwriter/SuperMesh.h>
#include <primitives/Primitives.h>
#include <textbillboard/CharacterSet.h>
