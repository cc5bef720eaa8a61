/*
 * Uses the primitives library's export macro on a class and calls its method.
 */
#include <primitives/Export.h>

class TARN_PRIMITIVES_EXPORT ExportedLikePrimitives {
public:
    int value() const { return 1; }
};

int usePrimitivesExport()
{
    return ExportedLikePrimitives().value();
}
