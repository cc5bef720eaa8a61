#include <Tarn/Tarn.h>
