/*
 * Wraps a std::vector of pointers and keeps the reference counts in step with it: code that puts a
 * pointer in also retains the object, and code that takes one out releases it. Reads and iterators
 * pass straight to the inner vector and leave the counts alone, so a returned pointer is only
 * borrowed. Where elements leave, the list is changed first and the release comes last, because a
 * release can run a destructor that reaches back into the list. Indexes and positions are not
 * checked.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/base/Ref.h"

namespace stage2d {

// A list of Ref pointers that holds one reference on each element: adding
// retains, removing releases, destruction releases all. Elements keep their
// order. Null elements are not allowed.
template <class T>
class Vector {
    // Both tests are needed: the first rejects an object type such as Vector<Ref>, the second a
    // pointer to a class outside Ref. The element class must be complete where the list is
    // instantiated, since a forward declaration does not show that it derives from Ref.
    static_assert(std::is_pointer_v<T> && std::is_convertible_v<std::remove_pointer_t<T>*, const Ref*>,
                  "Vector holds pointers to Ref-derived objects");

public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = typename std::vector<T>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    Vector() = default;
    explicit Vector(std::size_t capacity) { _data.reserve(capacity); }
    Vector(std::initializer_list<T> list) {
        _data.reserve(list.size());
        for (T object : list) {
            pushBack(object);
        }
    }
    // The pointers are copied and then retained once each, so both lists own their references and
    // can be destroyed in either order.
    Vector(const Vector& other) : _data(other._data) { addRefForAllObjects(); }
    // The references travel with the pointers, so nothing is retained. The source is left empty
    // and its destructor releases nothing.
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) {}
    ~Vector() { clear(); }

    Vector& operator=(const Vector& other) {
        if (this != &other) {
            // Retain the new elements before releasing the old: they may be
            // the same objects.
            std::vector<T> copy = other._data;
            for (T object : copy) {
                object->retain();
            }
            clear();
            _data = std::move(copy);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            // Releases the elements held so far; those of other then change owner without any
            // change to their counts.
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    iterator begin() { return _data.begin(); }
    const_iterator begin() const { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }
    reverse_iterator rbegin() { return _data.rbegin(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    reverse_iterator rend() { return _data.rend(); }
    const_reverse_iterator rend() const { return _data.rend(); }
    const_reverse_iterator crbegin() const { return _data.crbegin(); }
    const_reverse_iterator crend() const { return _data.crend(); }

    void reserve(std::size_t n) { _data.reserve(n); }
    std::size_t capacity() const { return _data.capacity(); }
    std::size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    std::size_t max_size() const { return _data.max_size(); }
    void shrinkToFit() { _data.shrink_to_fit(); }

    // Index of the first occurrence, or -1.
    ptrdiff_t getIndex(T object) const {
        auto it = std::find(_data.begin(), _data.end(), object);
        return it == _data.end() ? -1 : it - _data.begin();
    }
    const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
    iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }
    bool contains(T object) const { return find(object) != _data.end(); }

    // No bounds check.
    T at(std::size_t index) const { return _data[index]; }
    T front() const { return _data.front(); }
    T back() const { return _data.back(); }

    // Same size and the same objects in the same order.
    bool equals(const Vector& other) const { return _data == other._data; }

    void pushBack(T object) {
        _data.push_back(object);
        object->retain();
    }
    void pushBack(const Vector& other) {
        // Reserving the final size up front means at most one reallocation during the appends,
        // which retain each object in turn.
        _data.reserve(_data.size() + other.size());
        for (T object : other._data) {
            pushBack(object);
        }
    }
    void insert(std::size_t index, T object) {
        // The index may run from 0 to size(), where size() appends. Later elements move up by one.
        _data.insert(_data.begin() + static_cast<ptrdiff_t>(index), object);
        object->retain();
    }

    void popBack() {
        // Saved because the slot is gone after pop_back. The list must not be empty.
        T last = _data.back();
        _data.pop_back();
        last->release();
    }
    // Removes the first occurrence, or every one when removeAll is set.
    void eraseObject(T object, bool removeAll = false) {
        if (removeAll) {
            // The drop in size tells how many references to give back: erasing a from [a, b, a]
            // takes the size from 3 to 1, so a is released twice.
            std::size_t before = _data.size();
            _data.erase(std::remove(_data.begin(), _data.end(), object), _data.end());
            for (std::size_t n = before - _data.size(); n > 0; --n) {
                object->release();
            }
        } else {
            auto it = std::find(_data.begin(), _data.end(), object);
            if (it != _data.end()) {
                _data.erase(it);
                object->release();
            }
        }
    }
    iterator erase(iterator position) {
        T object = *position;
        iterator next = _data.erase(position);
        object->release();
        return next;
    }
    iterator erase(iterator first, iterator last) {
        // Erasing overwrites or drops these slots, so the pointers are copied out for the releases
        // that follow.
        std::vector<T> removed(first, last);
        iterator next = _data.erase(first, last);
        for (T object : removed) {
            object->release();
        }
        return next;
    }
    iterator erase(std::size_t index) { return erase(_data.begin() + static_cast<ptrdiff_t>(index)); }

    // Releases every element (taken out first, so that a destructor running
    // inside a release sees a consistent, empty list).
    void clear() {
        std::vector<T> old;
        old.swap(_data);
        for (T object : old) {
            object->release();
        }
    }

    // Exchanges the first occurrences of the two objects and does nothing when either is absent.
    // Counts stay as they are, since both objects remain in the list.
    void swap(T object1, T object2) {
        ptrdiff_t index1 = getIndex(object1);
        ptrdiff_t index2 = getIndex(object2);
        if (index1 >= 0 && index2 >= 0) {
            std::swap(_data[static_cast<std::size_t>(index1)], _data[static_cast<std::size_t>(index2)]);
        }
    }
    void swap(std::size_t index1, std::size_t index2) { std::swap(_data[index1], _data[index2]); }

    void replace(std::size_t index, T object) {
        // Retaining first matters when the object is already the one at this index: its count goes
        // up and then down, and never reaches zero in between.
        object->retain();
        T old = _data[index];
        _data[index] = object;
        old->release();
    }

    void reverse() { std::reverse(_data.begin(), _data.end()); }

private:
    void addRefForAllObjects() {
        for (T object : _data) {
            object->retain();
        }
    }

    std::vector<T> _data;
};

}  // namespace stage2d
