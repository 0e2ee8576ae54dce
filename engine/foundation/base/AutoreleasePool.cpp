#include "foundation/base/AutoreleasePool.h"

#include <algorithm>
#include <new>

#include "foundation/base/Ref.h"

namespace stage2d {

namespace {
// Enough for a frame's short-lived objects without growing.
constexpr std::size_t kPoolReserve = 150;
constexpr std::size_t kStackReserve = 10;
}  // namespace

AutoreleasePool::AutoreleasePool() : AutoreleasePool(std::string()) {}

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name) {
    _managedObjectArray.reserve(kPoolReserve);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool() {
    clear();
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::addObject(Ref* object) { _managedObjectArray.push_back(object); }

void AutoreleasePool::clear() {
    // Moved out first: destructors run by the releases may autorelease new
    // objects, which then wait in the fresh array for the next clear.
    std::vector<Ref*> releasings = std::move(_managedObjectArray);
    _managedObjectArray.clear();
    for (Ref* object : releasings) {
        object->release();
    }
}

bool AutoreleasePool::contains(Ref* object) const {
    return std::find(_managedObjectArray.begin(), _managedObjectArray.end(), object) != _managedObjectArray.end();
}

PoolManager* PoolManager::s_singleInstance = nullptr;

PoolManager* PoolManager::getInstance() {
    if (s_singleInstance == nullptr) {
        s_singleInstance = new (std::nothrow) PoolManager();
        if (s_singleInstance != nullptr) {
            // Stored before the first pool exists: its constructor pushes
            // itself through getInstance.
            new AutoreleasePool("stage2d autorelease pool");
        }
    }
    return s_singleInstance;
}

void PoolManager::destroyInstance() {
    delete s_singleInstance;
    s_singleInstance = nullptr;
}

PoolManager::PoolManager() { _releasePoolStack.reserve(kStackReserve); }

PoolManager::~PoolManager() {
    // Drained from the top down; each pool pops itself.
    while (!_releasePoolStack.empty()) {
        delete _releasePoolStack.back();
    }
}

AutoreleasePool* PoolManager::getCurrentPool() const { return _releasePoolStack.back(); }

bool PoolManager::isObjectInPools(Ref* object) const {
    for (const AutoreleasePool* pool : _releasePoolStack) {
        if (pool->contains(object)) {
            return true;
        }
    }
    return false;
}

void PoolManager::push(AutoreleasePool* pool) { _releasePoolStack.push_back(pool); }

void PoolManager::pop() {
    if (!_releasePoolStack.empty()) {
        _releasePoolStack.pop_back();
    }
}

}  // namespace stage2d
