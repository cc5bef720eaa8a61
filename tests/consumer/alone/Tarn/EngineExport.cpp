/*
 * Marks a class with the engine's export macro and calls it through a temporary.
 */
#include <Tarn/EngineExport.h>

class TARN_ENGINE_EXPORT ExportedLikeTheEngine {
public:
    int value() const { return 1; }
};

int useTarnEngineExport()
{
    return ExportedLikeTheEngine().value();
}
