// Java-style iteration over an engine container, as the engine hands out its lists.
#pragma once

#include <iterator>

namespace Tarn {

template <typename Container>
class VectorIterator {
public:
    using ValueType = typename Container::value_type;
    using Iterator = typename Container::iterator;

    VectorIterator(Iterator first, Iterator last) : current(first), end(last) {}
    explicit VectorIterator(Container& c) : current(c.begin()), end(c.end()) {}

    bool hasMoreElements() const { return current != end; }
    // The current element; the iterator moves on.
    ValueType getNext() { return *current++; }
    ValueType peekNext() const { return *current; }
    ValueType* peekNextPtr() const { return &*current; }
    void moveNext() { ++current; }

private:
    Iterator current;
    Iterator end;
};

} // namespace Tarn
