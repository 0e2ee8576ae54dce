#pragma once

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/base/Ref.h"

namespace stage2d {

// A hash map whose values are Ref pointers, holding one reference on each:
// inserting retains (and releases what the key held before), erasing and
// clearing release, destruction releases all. Iteration order is the hash
// map's own.
template <class K, class V>
class Map {
    static_assert(std::is_pointer_v<V> && std::is_convertible_v<std::remove_pointer_t<V>*, const Ref*>,
                  "Map holds pointers to Ref-derived objects");

    using Storage = std::unordered_map<K, V>;

public:
    using iterator = typename Storage::iterator;
    using const_iterator = typename Storage::const_iterator;

    Map() = default;
    explicit Map(std::size_t capacity) { _data.reserve(capacity); }
    Map(const Map& other) : _data(other._data) { addRefForAllObjects(); }
    Map(Map&& other) noexcept : _data(std::move(other._data)) {}
    ~Map() { clear(); }

    Map& operator=(const Map& other) {
        if (this != &other) {
            Storage copy = other._data;
            for (auto& entry : copy) {
                entry.second->retain();
            }
            clear();
            _data = std::move(copy);
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept {
        if (this != &other) {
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

    void reserve(std::size_t capacity) { _data.reserve(capacity); }
    std::size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    std::size_t bucketCount() const { return _data.bucket_count(); }

    std::vector<K> keys() const {
        std::vector<K> result;
        result.reserve(_data.size());
        for (const auto& entry : _data) {
            result.push_back(entry.first);
        }
        return result;
    }
    // Every key under which the object is stored.
    std::vector<K> keys(V object) const {
        std::vector<K> result;
        for (const auto& entry : _data) {
            if (entry.second == object) {
                result.push_back(entry.first);
            }
        }
        return result;
    }

    // The object under the key, or null.
    V at(const K& key) const {
        auto it = _data.find(key);
        return it == _data.end() ? nullptr : it->second;
    }
    iterator find(const K& key) { return _data.find(key); }
    const_iterator find(const K& key) const { return _data.find(key); }

    void insert(const K& key, V object) {
        object->retain();  // first: the key may already hold this object
        auto [it, inserted] = _data.try_emplace(key, object);
        if (!inserted) {
            // Replaced in place: the key may be the map's own copy (taken
            // from an iterator), which erasing the entry would free first.
            V old = it->second;
            it->second = object;
            old->release();
        }
    }

    iterator erase(const_iterator position) {
        V object = position->second;
        iterator next = _data.erase(position);
        object->release();
        return next;
    }
    std::size_t erase(const K& key) {
        auto it = _data.find(key);
        if (it == _data.end()) {
            return 0;
        }
        erase(const_iterator(it));
        return 1;
    }
    void erase(const std::vector<K>& keys) {
        for (const K& key : keys) {
            erase(key);
        }
    }

    void clear() {
        Storage old;
        old.swap(_data);
        for (auto& entry : old) {
            entry.second->release();
        }
    }

private:
    void addRefForAllObjects() {
        for (auto& entry : _data) {
            entry.second->retain();
        }
    }

    Storage _data;
};

}  // namespace stage2d
