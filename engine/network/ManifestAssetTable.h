#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stage2d::extension {

// What a manifest says of one asset.
struct ManifestAssetEntry {
    std::string md5;
    std::string path;
    bool compressed = false;
    float size = 0;
    int state = 3;  // Manifest::AssetState::UNTRACKED
};

// A manifest's assets in the order its file lists them, each key once, behind
// a compact hash index. A hot update walks tens of thousands of assets several
// times: kept in file order, the walks read memory in sequence, and a look-up
// touches one small slot array and then the entry itself, so the cost per
// asset stays the same from a thousand assets to a hundred thousand.
//
// Read like a map (find, count, at, iteration over key and entry pairs);
// entries never move once added, except that adding may reallocate the whole
// list: keep positions, not pointers, while a table grows.
class ManifestAssetTable {
public:
    using value_type = std::pair<std::string, ManifestAssetEntry>;
    using const_iterator = std::vector<value_type>::const_iterator;
    static constexpr size_t npos = static_cast<size_t>(-1);

    size_t size() const { return _assets.size(); }
    bool empty() const { return _assets.empty(); }
    const_iterator begin() const { return _assets.begin(); }
    const_iterator end() const { return _assets.end(); }
    const value_type& operator[](size_t position) const { return _assets[position]; }

    // The position of the key in file order, or npos. The asset found last and
    // the one after it are tried before the index: a comparison, a batch's
    // state changes and its byte reports mostly go through the table in order.
    size_t positionOf(std::string_view key) const;
    const_iterator find(std::string_view key) const;
    size_t count(std::string_view key) const { return positionOf(key) == npos ? 0 : 1; }
    // Throws std::out_of_range for a key the table does not hold.
    const ManifestAssetEntry& at(std::string_view key) const;

    void reserve(size_t count);
    // Appends the asset unless its key is already there (the first one wins);
    // false when it was there.
    bool add(std::string key, ManifestAssetEntry entry);
    ManifestAssetEntry& entryAt(size_t position) { return _assets[position].second; }
    void clear();

private:
    void rebuildIndex(size_t slotCount);

    std::vector<value_type> _assets;
    // Open addressing with linear probing, at most half full. A slot holds the
    // upper half of the key's hash above its position + 1 (0: empty), so that
    // most misses are settled without reading the entry's key.
    std::vector<uint64_t> _slots;
    mutable size_t _lastFound = 0;
};

}  // namespace stage2d::extension
