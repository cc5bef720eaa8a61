/*
 * Applies the extension library's export macro to a class and calls its method.
 */
#include <TarnExtension/Export.h>

class TARN_EXTENSION_EXPORT ExportedLikeTarnExtension {
public:
    int value() const { return 1; }
};

int useTarnExtensionExport()
{
    return ExportedLikeTarnExtension().value();
}
