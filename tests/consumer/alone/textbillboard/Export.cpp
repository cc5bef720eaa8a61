/*
 * Gives a class the text billboard library's export macro and calls its method.
 */
#include <textbillboard/Export.h>

class TARN_TEXTBILLBOARD_EXPORT ExportedLikeTextbillboard {
public:
    int value() const { return 1; }
};

int useTextbillboardExport()
{
    return ExportedLikeTextbillboard().value();
}
