/*
 * Tries the mesh writer's export macro on a class and calls its method.
 */
#include <meshwriter/Export.h>

class TARN_MESHWRITER_EXPORT ExportedLikeMeshwriter {
public:
    int value() const { return 1; }
};

int useMeshwriterExport()
{
    return ExportedLikeMeshwriter().value();
}
