#include <Tarn/Tarn.h>

int main()
{
    Tarn::Root root;
    return 0;
}
