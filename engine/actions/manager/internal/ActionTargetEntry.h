#pragma once

#include <cstdlib>
#include <cstring>

namespace stage2d {

class Action;
class Node;

// The actions of one target, in the order they were added. The first two live
// in the list itself, so the frame pass reaches the actions of most targets
// without reading another block. Holds no references: the manager does.
class ActionList {
public:
    ActionList() { _inline[0] = _inline[1] = nullptr; }
    ~ActionList() {
        if (onHeap()) std::free(_heap);
    }
    ActionList(ActionList&& other) noexcept { take(other); }
    ActionList& operator=(ActionList&& other) noexcept {
        if (this != &other) {
            if (onHeap()) std::free(_heap);
            take(other);
        }
        return *this;
    }
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;

    int size() const { return _size; }
    Action* operator[](int index) const { return data()[index]; }
    int indexOf(const Action* action) const {
        Action* const* slots = data();
        for (int i = 0; i < _size; ++i) {
            if (slots[i] == action) return i;
        }
        return -1;
    }
    void append(Action* action) {
        if (_size == _capacity) grow();
        data()[_size++] = action;
    }
    // Closes the gap: the actions after `index` move up by one.
    void eraseAt(int index) {
        Action** slots = data();
        std::memmove(&slots[index], &slots[index + 1], sizeof(Action*) * static_cast<std::size_t>(_size - index - 1));
        --_size;
    }
    Action* takeLast() { return data()[--_size]; }

private:
    static constexpr int kInline = 2;

    bool onHeap() const { return _capacity > kInline; }
    Action** data() { return onHeap() ? _heap : _inline; }
    Action* const* data() const { return onHeap() ? _heap : _inline; }
    void take(ActionList& other) {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(ActionList));
        other._capacity = kInline;
        other._size = 0;
    }
    // A target's list cannot be reported as full (addAction returns nothing),
    // so running out of memory ends the process.
    void grow() {
        const int capacity = _capacity * 2;
        auto* slots = static_cast<Action**>(std::malloc(sizeof(Action*) * static_cast<std::size_t>(capacity)));
        if (slots == nullptr) std::exit(-1);
        std::memcpy(slots, data(), sizeof(Action*) * static_cast<std::size_t>(_size));
        if (onHeap()) std::free(_heap);
        _heap = slots;
        _capacity = capacity;
    }

    union {
        Action* _inline[kInline];
        Action** _heap;
    };
    int _size = 0;
    int _capacity = kInline;
};

// One per target with actions, kept in a dense array in the order the entries
// were made. A deleted entry keeps its place, with no target, until the
// manager closes the gaps.
struct ActionTargetEntry {
    Node* target = nullptr;
    ActionList actions;
    Action* currentAction = nullptr;
    int actionIndex = 0;
    // The current action was removed during its own step and holds one extra
    // reference until the step returns.
    bool currentActionKept = false;
    bool paused = false;
};

}  // namespace stage2d
