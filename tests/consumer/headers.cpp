// Every public header compiles together with all the others against the installed tree; alone/ holds a use
// of each one by itself.
#include <Tarn/SoftwareRenderSystem.h>
#include <Tarn/Tarn.h>
#include <TarnExtension/AnchoredCompass.h>
#include <TarnExtension/AnchoredScreenCoordObject.h>
#include <TarnExtension/CameraNavigator.h>
#include <TarnExtension/Compass.h>
#include <TarnExtension/CompassPicker.h>
#include <TarnExtension/EntityFader.h>
#include <TarnExtension/EntityMaterialInstance.h>
#include <TarnExtension/Line3D.h>
#include <TarnExtension/MaterialInstance.h>
#include <TarnExtension/MaterialTransparencyHelper.h>
#include <TarnExtension/QuickStreamOperation.h>
#include <TarnExtension/ScreenAnchor.h>
#include <TarnExtension/ScreenCoordObject.h>
#include <TarnExtension/SubEntityMaterialInstance.h>
#include <meshwriter/SuperMesh.h>
#include <primitives/Primitives.h>
#include <textbillboard/CharacterSet.h>
