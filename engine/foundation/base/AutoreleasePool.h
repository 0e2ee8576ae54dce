#pragma once

#include <string>
#include <vector>

namespace stage2d {

class Ref;

// Holds one reference for each autorelease call and gives it up on clear.
// Constructing a pool makes it the current pool; destroying it clears it and
// pops the top of the manager's stack.
class AutoreleasePool {
public:
    AutoreleasePool();
    explicit AutoreleasePool(const std::string& name);
    ~AutoreleasePool();

    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    // Duplicates are kept: an object autoreleased twice is released twice.
    void addObject(Ref* object);
    // Releases every object added so far, oldest first. Objects autoreleased
    // while this runs land in a fresh array and wait for the next clear.
    void clear();
    bool contains(Ref* object) const;

    const std::string& getName() const { return _name; }
    std::size_t getObjectCount() const { return _managedObjectArray.size(); }

private:
    std::vector<Ref*> _managedObjectArray;
    std::string _name;
};

// The stack of pools; the last one is current. Main thread only.
class PoolManager {
public:
    static PoolManager* getInstance();
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const;
    bool isObjectInPools(Ref* object) const;

    // Only the pool's constructor and destructor call these.
    void push(AutoreleasePool* pool);
    void pop();

    std::size_t getPoolCount() const { return _releasePoolStack.size(); }

private:
    PoolManager();
    ~PoolManager();

    static PoolManager* s_singleInstance;
    std::vector<AutoreleasePool*> _releasePoolStack;
};

}  // namespace stage2d
