/*
 * Sums a vector; the test precedes each read, so an empty one gives 0.
 */
#include <Tarn/Iterator.h>

#include <vector>

int useTarnIterator(std::vector<int>& values)
{
    int sum = 0;
    for (Tarn::VectorIterator<std::vector<int>> it(values); it.hasMoreElements();)
        sum += it.getNext();
    return sum;
}
