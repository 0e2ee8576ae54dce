#include "actions/internal/SequenceTree.h"

#include "actions/internal/RepetitionBudget.h"
#include "actions/interval/Sequence.h"

#include <algorithm>
#include <typeinfo>

namespace stage2d {

SequenceTree::~SequenceTree() {
    releaseEntries();
    deallocatePooled(_block, _blockSize);
}

void SequenceTree::releaseEntries() {
    // Pre-order: a parent goes before its children, which the tree still
    // holds, so each release destroys one level at most and a chain of any
    // length needs no native stack.
    for (int i = 1; i < _entryCount; ++i) _entries[i].action->release();
    _entryCount = 0;
}

std::vector<SequenceTree::Frame>& SequenceTree::frames() {
    // Shared by the trees of the thread: a tree's pass pushes above whatever
    // the passes it runs inside left, and takes off only its own frames.
    thread_local std::vector<Frame> stack;
    return stack;
}

bool SequenceTree::isPlainSequence(const FiniteTimeAction* action) {
    return action != nullptr && typeid(*action) == typeid(Sequence);
}

std::vector<const Sequence*> SequenceTree::leftSpine(const Sequence& sequence) {
    std::vector<const Sequence*> spine{&sequence};
    for (;;) {
        const FiniteTimeAction* first = spine.back()->_actions[0].get();
        if (!isPlainSequence(first)) break;
        const auto* next = static_cast<const Sequence*>(first);
        if (!next->_actions[0] || !next->_actions[1]) break;
        spine.push_back(next);
    }
    return spine;
}

Sequence& SequenceTree::sequenceAt(int entry) const { return *static_cast<Sequence*>(_entries[entry].action); }

void SequenceTree::build(Sequence& root) {
    // Laid out in scratch lists first, then copied into the tree's one block.
    thread_local std::vector<Entry> entries;
    thread_local std::vector<int> leaves;
    thread_local std::vector<double> leafStarts;
    entries.clear();
    leaves.clear();
    leafStarts.clear();
    _current = -1;
    struct Pending {
        FiniteTimeAction* action;
        int parent;
        int slot;
        double lo, hi;
    };
    std::vector<Pending> pending{{&root, -1, 0, 0.0, 1.0}};
    while (!pending.empty()) {
        const Pending item = pending.back();
        pending.pop_back();
        const int index = static_cast<int>(entries.size());
        Entry entry;
        entry.action = item.action;
        entry.parent = item.parent;
        entry.lo = item.lo;
        entry.hi = item.hi;
        if (item.parent >= 0) {
            Entry& parent = entries[item.parent];
            parent.child[item.slot] = index;
            entry.depth = parent.depth + 1;
            entry.done = item.parent != 0 && parent.done;
        }
        const bool inner =
            index == 0 || (isPlainSequence(item.action) && static_cast<Sequence*>(item.action)->_actions[0] &&
                           static_cast<Sequence*>(item.action)->_actions[1]);
        if (inner) {
            auto* sequence = static_cast<Sequence*>(item.action);
            // An inner sequence is never stepped, so it counts as done when its
            // duration is epsilon; it is then not updated again while it stays
            // the running child.
            if (index != 0 && sequence->getDuration() <= ActionInterval::kEpsilon) entry.done = true;
            // The first child's share of the slice, in double precision: a
            // chain multiplies one share per level, and single-precision
            // shares would drift by a part in a hundred over 300,000 levels.
            const double split =
                sequence->getDuration() > ActionInterval::kEpsilon ? sequence->firstShare() : sequence->_split;
            const double middle = item.lo + split * (item.hi - item.lo);
            // Pushed second first, so the first child's subtree is laid out first.
            pending.push_back({sequence->_actions[1].get(), index, 1, middle, item.hi});
            pending.push_back({sequence->_actions[0].get(), index, 0, item.lo, middle});
        } else {
            entry.leaf = static_cast<int>(leaves.size());
            leaves.push_back(index);
            leafStarts.push_back(item.lo);
        }
        entries.push_back(entry);
    }
    // The new layout's actions are held before the old one's are let go: the
    // two share most of them.
    for (std::size_t i = 1; i < entries.size(); ++i) entries[i].action->retain();
    releaseEntries();
    static_assert(alignof(Entry) >= alignof(double) && alignof(double) >= alignof(int));
    const std::size_t size =
        sizeof(Entry) * entries.size() + sizeof(double) * leafStarts.size() + sizeof(int) * leaves.size();
    if (size != _blockSize) {
        void* block = allocatePooled(size);
        deallocatePooled(_block, _blockSize);
        _block = block;
        _blockSize = size;
    }
    _entryCount = static_cast<int>(entries.size());
    _leafCount = static_cast<int>(leaves.size());
    _entries = static_cast<Entry*>(_block);
    _leafStarts = reinterpret_cast<double*>(_entries + _entryCount);
    _leaves = reinterpret_cast<int*>(_leafStarts + _leafCount);
    std::copy(entries.begin(), entries.end(), _entries);
    std::copy(leafStarts.begin(), leafStarts.end(), _leafStarts);
    std::copy(leaves.begin(), leaves.end(), _leaves);
}

int SequenceTree::leafAt(float t) const {
    // The last leaf whose slice starts at or before t, looked for from the
    // leaf of the previous frame.
    int position = _current < 0 ? 0 : _current;
    const int count = _leafCount;
    const double time = t;
    while (position + 1 < count && _leafStarts[position + 1] <= time) ++position;
    while (position > 0 && _leafStarts[position] > time) --position;
    return position;
}

int SequenceTree::commonSequence(int a, int b) const {
    if (a == b) return _entries[a].parent;
    while (_entries[a].depth > _entries[b].depth) a = _entries[a].parent;
    while (_entries[b].depth > _entries[a].depth) b = _entries[b].parent;
    while (a != b) {
        a = _entries[a].parent;
        b = _entries[b].parent;
    }
    return a;
}

float SequenceTree::progressOf(int entry, float t) const {
    if (entry == 0) return t;
    const Entry& node = _entries[entry];
    const double width = node.hi - node.lo;
    // A slice of no width is a child its parent hands progress 1.
    if (!(width > 0.0)) return 1.0f;
    return static_cast<float>((static_cast<double>(t) - node.lo) / width);
}

void SequenceTree::update(float t) {
    if (_entryCount == 0) return;
    int from = 0;
    if (_current >= 0) {
        from = commonSequence(_leaves[_current], _leaves[leafAt(t)]);
        if (from < 0) from = 0;
        // Above `from` every level keeps its running child; a done one stops
        // the pass there, unless work it began waits for this update.
        if (from != 0 && _entries[from].done && !sequenceAt(from)._waiting) return;
    }
    if (run(from, progressOf(from, t))) {
        // Finished without waiting: the levels above `from`, which this pass
        // did not reach, wait no more either.
        for (int above = _entries[from].parent; above >= 0; above = _entries[above].parent) {
            sequenceAt(above)._waiting = false;
        }
    }
    int entry = from;
    while (!isLeaf(entry)) {
        const int last = sequenceAt(entry)._last;
        if (last < 0) break;
        entry = _entries[entry].child[last];
    }
    _current = isLeaf(entry) ? _entries[entry].leaf : -1;
}

void SequenceTree::stopEntry(int entry) {
    FiniteTimeAction* action = _entries[entry].action;
    if (isLeaf(entry)) {
        action->stop();
    } else {
        stopChain(*static_cast<Sequence*>(action));
    }
}

void SequenceTree::keepWaitingWork(std::size_t base) {
    std::vector<Frame>& stack = frames();
    // Every sequence above the leaf that stopped short waits with it, up to
    // the outermost one, whose manager must not end it.
    for (int above = _entries[stack.back().entry].parent; above >= 0; above = _entries[above].parent) {
        sequenceAt(above)._waiting = true;
    }
    // Each level keeps the child it is in, so the next update goes on with
    // that child instead of starting it again or moving past it.
    for (std::size_t i = base; i < stack.size(); ++i) {
        const Frame& frame = stack[i];
        if (frame.whole) {
            // Started to run a skipped slot to its end: it is now the running child.
            if (frame.phase == 1) sequenceAt(_entries[frame.entry].parent)._last = 0;
        } else if (!isLeaf(frame.entry) && frame.phase == 4) {
            sequenceAt(frame.entry)._last = frame.found;
        }
    }
    stack.resize(base);
}

bool SequenceTree::run(int entry, float t) {
    // The two-child rule of Sequence::update, with its calls into child
    // sequences kept on the frame stack instead of the native stack.
    std::vector<Frame>& stack = frames();
    const std::size_t base = stack.size();
    // A leaf whose repetitions ran out of this update's budget ends the pass:
    // the levels above keep it as their running child.
    const uint64_t refusedBefore = RepetitionBudget::refusals();
    const auto waitedMeanwhile = [&](const FiniteTimeAction* leaf) {
        if (RepetitionBudget::refusals() == refusedBefore || !ActionInterval::leftWaiting(leaf)) return false;
        keepWaitingWork(base);
        return true;
    };
    // Every call into a child may run a script (a call-function child) that
    // stops, restarts or lets go of the outermost sequence: the pass ends as
    // soon as its run changed, so a stopped sequence takes no further step.
    const Sequence& root = sequenceAt(0);
    const unsigned int run = root.currentRun();
    const auto endedMeanwhile = [&] {
        if (root.currentRun() == run) return false;
        stack.resize(base);
        return true;
    };
    stack.push_back({entry, t, 0.0f, 0, 0, false, nullptr});
    while (stack.size() > base) {
        const std::size_t top = stack.size() - 1;
        // The fields are read one by one: a copy of the whole frame just pushed
        // would wait for the stores that wrote it.
        const Frame& frame = stack[top];
        const int frameEntry = frame.entry;
        const float frameT = frame.t;
        const float frameLocal = frame.local;
        const int frameFound = frame.found;
        const int framePhase = frame.phase;
        const bool frameWhole = frame.whole;
        Node* const frameTarget = frame.target;
        const Entry& node = _entries[frameEntry];
        if (frameWhole) {
            if (framePhase == 0) {
                node.action->startWithTarget(frameTarget);
                if (endedMeanwhile()) return false;
                stack[top].phase = 1;
                stack.push_back({frameEntry, 1.0f, 0.0f, 0, 0, false, nullptr});
            } else {
                stopEntry(frameEntry);
                if (endedMeanwhile()) return false;
                stack.pop_back();
            }
            continue;
        }
        if (isLeaf(frameEntry)) {
            node.action->update(frameT);
            if (endedMeanwhile() || waitedMeanwhile(node.action)) return false;
            stack.pop_back();
            continue;
        }
        Sequence& sequence = sequenceAt(frameEntry);
        Node* target = sequence._target;
        const int first = node.child[0];
        const int second = node.child[1];
        switch (framePhase) {
            case 0: {
                // A sequence stopped meanwhile (by a script, from a child it
                // runs) starts and updates nothing more in this pass.
                if (target == nullptr) {
                    stack.pop_back();
                    break;
                }
                sequence._waiting = false;
                const float split = sequence._split;
                int found;
                float local;
                if (frameT < split) {
                    found = 0;
                    local = split != 0.0f ? frameT / split : 1.0f;
                } else {
                    found = 1;
                    local = split == 1.0f ? 1.0f : (frameT - split) / (1.0f - split);
                }
                stack[top].found = found;
                stack[top].local = local;
                stack[top].phase = 2;
                if (found == 1 && sequence._last == -1) {
                    // The first child's whole slot was skipped: it still runs to its end.
                    stack.push_back({first, 1.0f, 0.0f, 0, 0, true, target});
                } else if (found == 1 && sequence._last == 0) {
                    stack[top].phase = 1;
                    stack.push_back({first, 1.0f, 0.0f, 0, 0, false, nullptr});
                } else if (found == 0 && sequence._last == 1) {
                    // Running backwards: leave the second child at its start.
                    stack[top].phase = 3;
                    stack.push_back({second, 0.0f, 0.0f, 0, 0, false, nullptr});
                }
                break;
            }
            case 1:
            case 3:
                stopEntry(framePhase == 1 ? first : second);
                if (endedMeanwhile()) return false;
                stack[top].phase = 2;
                break;
            case 2: {
                const int child = node.child[frameFound];
                FiniteTimeAction* current = _entries[child].action;
                if (target == nullptr || (frameFound == sequence._last && current->isDone())) {
                    stack.pop_back();
                    break;
                }
                if (frameFound != sequence._last) {
                    current->startWithTarget(target);
                    if (endedMeanwhile()) return false;
                }
                stack[top].phase = 4;
                stack.push_back({child, frameLocal, 0.0f, 0, 0, false, nullptr});
                break;
            }
            default:
                sequence._last = frameFound;
                stack.pop_back();
                break;
        }
    }
    return true;
}

void SequenceTree::stopChain(Sequence& sequence) {
    std::vector<Sequence*> path;
    FiniteTimeAction* leaf = nullptr;
    Sequence* current = &sequence;
    for (;;) {
        path.push_back(current);
        const int last = current->_last;
        if (last == -1 || !current->_actions[last]) break;
        FiniteTimeAction* child = current->_actions[last].get();
        if (!isPlainSequence(child)) {
            leaf = child;
            break;
        }
        current = static_cast<Sequence*>(child);
    }
    if (leaf != nullptr) leaf->stop();
    for (auto it = path.rbegin(); it != path.rend(); ++it) (*it)->ActionInterval::stop();
}

namespace {

// Calls `own` on every plain sequence of the tree under `sequence` (its own
// part, not its children) and `other` on every other action, with no
// recursion.
template <class Own, class Other>
void visitTree(Sequence& sequence, Own own, Other other) {
    std::vector<FiniteTimeAction*> pending{&sequence};
    while (!pending.empty()) {
        FiniteTimeAction* action = pending.back();
        pending.pop_back();
        if (!SequenceTree::isPlainSequence(action)) {
            other(action);
            continue;
        }
        auto* inner = static_cast<Sequence*>(action);
        SequenceTree::pushChildren(*inner, pending);
        own(inner);
    }
}

}  // namespace

void SequenceTree::pushChildren(Sequence& sequence, std::vector<FiniteTimeAction*>& pending) {
    for (Retained<FiniteTimeAction>& child : sequence._actions) {
        if (child) pending.push_back(child.get());
    }
}

void SequenceTree::forgetTargets(Sequence& sequence) {
    visitTree(
        sequence, [](Sequence* inner) { inner->ActionInterval::forgetTargets(); },
        [](FiniteTimeAction* action) { action->forgetTargets(); });
}

void SequenceTree::endRuns(Sequence& sequence) {
    visitTree(
        sequence, [](Sequence* inner) { inner->ActionInterval::endRun(); },
        [](FiniteTimeAction* action) { action->endRun(); });
}

void SequenceTree::releaseChildren(Sequence& sequence) {
    FiniteTimeAction* first = sequence._actions[0].get();
    FiniteTimeAction* second = sequence._actions[1].get();
    // The usual case: a tree still holds the children, or nothing below is a
    // sequence this release would destroy.
    const auto wouldDestroyAChain = [](const FiniteTimeAction* child) {
        return child != nullptr && child->getReferenceCount() == 1 && isPlainSequence(child);
    };
    if (!wouldDestroyAChain(first) && !wouldDestroyAChain(second)) {
        sequence._actions[1].reset(nullptr);
        sequence._actions[0].reset(nullptr);
        return;
    }
    std::vector<FiniteTimeAction*> pending{sequence._actions[1].detach(), sequence._actions[0].detach()};
    while (!pending.empty()) {
        FiniteTimeAction* action = pending.back();
        pending.pop_back();
        if (action == nullptr) continue;
        if (isPlainSequence(action) && action->getReferenceCount() == 1) {
            auto* child = static_cast<Sequence*>(action);
            pending.push_back(child->_actions[1].detach());
            pending.push_back(child->_actions[0].detach());
        }
        action->release();
    }
}

}  // namespace stage2d
