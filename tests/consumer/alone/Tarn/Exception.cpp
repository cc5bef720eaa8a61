/*
 * Raises an exception through the macro and returns the code its handler reads back.
 */
#include <Tarn/Exception.h>

Tarn::Exception::ExceptionCodes useTarnException()
{
    try {
        TARN_EXCEPT(ERR_ITEM_NOT_FOUND, "no mesh 'crate'");
    } catch (const Tarn::Exception& e) {
        return e.getNumber();
    }
}
