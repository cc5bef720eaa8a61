/*
 * Fills a billboard set using this header alone, which must also supply Vector3 and ColourValue.
 */
#include <Tarn/Billboard.h>

unsigned int useTarnBillboard()
{
    Tarn::BillboardSet set("marks", nullptr);
    set.setDefaultDimensions(2, 2);
    set.createBillboard(Tarn::Vector3(1, 2, 3), Tarn::ColourValue::Red);
    return set.getNumBillboards();
}
