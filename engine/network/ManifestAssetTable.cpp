/*
 * Keeps the entries in a list in the order they were added, with a separate array of hash slots
 * that leads from a key to its position. Slots hold positions rather than pointers, so the list
 * may reallocate without touching them. positionOf, add and rebuildIndex must start and step their
 * probes alike, or a stored key would not be found again. Even const look-ups write _lastFound,
 * through positionOf.
 */
#include "network/ManifestAssetTable.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <stdexcept>

namespace stage2d::extension {

namespace {

uint64_t hashOf(std::string_view key) { return XXH3_64bits(key.data(), key.size()); }

uint64_t tagOf(uint64_t hash) { return hash & 0xffffffff00000000ULL; }

}  // namespace

size_t ManifestAssetTable::positionOf(std::string_view key) const {
    // After a hit at 7 this tries 7 and 8, so a walk in file order needs no hashing; an empty
    // table skips the loop.
    for (size_t guess = _lastFound; guess < _assets.size() && guess <= _lastFound + 1; ++guess) {
        if (_assets[guess].first == key) {
            _lastFound = guess;
            return guess;
        }
    }
    if (_slots.empty()) {
        return npos;
    }
    const uint64_t hash = hashOf(key);
    const uint64_t tag = tagOf(hash);
    const size_t mask = _slots.size() - 1;
    // The probe ends because add keeps at least half the slots empty. No entry is removed singly,
    // so an empty slot proves the key absent.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint64_t held = _slots[slot];
        if (held == 0) {
            return npos;
        }
        if (tagOf(held) == tag) {
            const size_t position = static_cast<size_t>(held & 0xffffffffULL) - 1;
            if (_assets[position].first == key) {
                _lastFound = position;
                return position;
            }
        }
    }
}

ManifestAssetTable::const_iterator ManifestAssetTable::find(std::string_view key) const {
    const size_t position = positionOf(key);
    return position == npos ? _assets.end() : _assets.begin() + static_cast<std::ptrdiff_t>(position);
}

const ManifestAssetEntry& ManifestAssetTable::at(std::string_view key) const {
    const size_t position = positionOf(key);
    if (position == npos) {
        throw std::out_of_range("ManifestAssetTable::at: no such asset");
    }
    return _assets[position].second;
}

void ManifestAssetTable::reserve(size_t count) {
    _assets.reserve(count);
    size_t slotCount = 16;
    // For 100 assets this stops at 256, since 128 is below 200; adding all 100 then needs no
    // rebuild. The count stays a power of two because the probes mask with it.
    while (slotCount < 2 * count) {
        slotCount *= 2;
    }
    if (slotCount > _slots.size()) {
        rebuildIndex(slotCount);
    }
}

bool ManifestAssetTable::add(std::string key, ManifestAssetEntry entry) {
    // The ninth asset makes 18 exceed 16 and doubles the index to 32. It grows before probing, as
    // a new mask moves the slots.
    if (2 * (_assets.size() + 1) > _slots.size()) {
        rebuildIndex(_slots.empty() ? 16 : 2 * _slots.size());
    }
    const uint64_t hash = hashOf(key);
    const uint64_t tag = tagOf(hash);
    const size_t mask = _slots.size() - 1;
    size_t slot = hash & mask;
    for (; _slots[slot] != 0; slot = (slot + 1) & mask) {
        if (tagOf(_slots[slot]) == tag && _assets[static_cast<size_t>(_slots[slot] & 0xffffffffULL) - 1].first == key) {
            return false;
        }
    }
    // Positions fit the lower half: a manifest is bounded far below 2^32 assets.
    _slots[slot] = tag | static_cast<uint64_t>(_assets.size() + 1);
    _assets.emplace_back(std::move(key), std::move(entry));
    return true;
}

void ManifestAssetTable::clear() {
    _assets.clear();
    _slots.clear();
    _lastFound = 0;
}

void ManifestAssetTable::rebuildIndex(size_t slotCount) {
    _slots.assign(slotCount, 0);
    const size_t mask = slotCount - 1;
    for (size_t position = 0; position < _assets.size(); ++position) {
        const uint64_t hash = hashOf(_assets[position].first);
        size_t slot = hash & mask;
        // No keys are compared here: those in the list are already distinct.
        while (_slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        _slots[slot] = tagOf(hash) | static_cast<uint64_t>(position + 1);
    }
}

}  // namespace stage2d::extension
