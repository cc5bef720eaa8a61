// Java-style iteration over an engine container, as the engine hands out its lists.
#pragma once

#include <iterator>
#include <memory>

namespace Tarn {

namespace detail {

// What an iterator hands out: the element itself, or the plain pointer of an owning element.
template <typename T>
struct IteratedValue {
    using type = T;
    static const T& get(const T& v) { return v; }
};

template <typename T, typename D>
struct IteratedValue<std::unique_ptr<T, D>> {
    using type = T*;
    static T* get(const std::unique_ptr<T, D>& v) { return v.get(); }
};

} // namespace detail

template <typename Container>
class VectorIterator {
    using Value = detail::IteratedValue<typename Container::value_type>;

public:
    // The element type, or a plain pointer for a container of unique_ptr.
    using ValueType = typename Value::type;
    using Iterator = typename Container::iterator;

    VectorIterator(Iterator first, Iterator last) : current(first), end(last) {}
    explicit VectorIterator(Container& c) : current(c.begin()), end(c.end()) {}

    bool hasMoreElements() const { return current != end; }
    // The current element; the iterator moves on.
    ValueType getNext() { return Value::get(*current++); }
    ValueType peekNext() const { return Value::get(*current); }
    // The stored element itself.
    typename Container::value_type* peekNextPtr() const { return &*current; }
    void moveNext() { ++current; }

private:
    Iterator current;
    Iterator end;
};

// Java-style iteration over the values of an engine map, in the map's order.
template <typename Map>
class MapIterator {
    using Value = detail::IteratedValue<typename Map::mapped_type>;

public:
    // The value type, or a plain pointer for a map of unique_ptr.
    using ValueType = typename Value::type;
    using Iterator = typename Map::const_iterator;

    MapIterator(Iterator first, Iterator last) : current(first), end(last) {}

    bool hasMoreElements() const { return current != end; }
    // The current value; the iterator moves on.
    ValueType getNext() { return Value::get((current++)->second); }

private:
    Iterator current;
    Iterator end;
};

} // namespace Tarn
