#include "actions/internal/SequenceTree.h"

#include "actions/interval/Sequence.h"

#include <typeinfo>

namespace stage2d {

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
    _entries.clear();
    _leaves.clear();
    _leafStarts.clear();
    _frames.clear();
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
        const int index = static_cast<int>(_entries.size());
        Entry entry;
        entry.action = item.action;
        entry.parent = item.parent;
        entry.lo = item.lo;
        entry.hi = item.hi;
        if (item.parent >= 0) {
            Entry& parent = _entries[item.parent];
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
            double split = sequence->_split;
            if (sequence->getDuration() > ActionInterval::kEpsilon) {
                const float first = sequence->_actions[0]->getDuration();
                split = first > ActionInterval::kEpsilon
                            ? static_cast<double>(first) / static_cast<double>(sequence->getDuration())
                            : 0.0;
            }
            const double middle = item.lo + split * (item.hi - item.lo);
            // Pushed second first, so the first child's subtree is laid out first.
            pending.push_back({sequence->_actions[1].get(), index, 1, middle, item.hi});
            pending.push_back({sequence->_actions[0].get(), index, 0, item.lo, middle});
        } else {
            entry.leaf = static_cast<int>(_leaves.size());
            _leaves.push_back(index);
            _leafStarts.push_back(item.lo);
        }
        _entries.push_back(entry);
    }
}

int SequenceTree::leafAt(float t) const {
    // The last leaf whose slice starts at or before t, looked for from the
    // leaf of the previous frame.
    int position = _current < 0 ? 0 : _current;
    const auto count = static_cast<int>(_leafStarts.size());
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
    if (_entries.empty()) return;
    int from = 0;
    if (_current >= 0) {
        from = commonSequence(_leaves[_current], _leaves[leafAt(t)]);
        if (from < 0) from = 0;
        // Above `from` every level keeps its running child; a done one stops the pass there.
        if (from != 0 && _entries[from].done) return;
    }
    run(from, progressOf(from, t));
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

void SequenceTree::run(int entry, float t) {
    // The two-child rule of Sequence::update, with its calls into child
    // sequences kept on _frames instead of the native stack.
    _frames.push_back({entry, t, 0.0f, 0, 0, false, nullptr});
    while (!_frames.empty()) {
        const std::size_t top = _frames.size() - 1;
        const Frame frame = _frames[top];
        const Entry& node = _entries[frame.entry];
        if (frame.whole) {
            if (frame.phase == 0) {
                node.action->startWithTarget(frame.target);
                _frames[top].phase = 1;
                _frames.push_back({frame.entry, 1.0f, 0.0f, 0, 0, false, nullptr});
            } else {
                stopEntry(frame.entry);
                _frames.pop_back();
            }
            continue;
        }
        if (isLeaf(frame.entry)) {
            node.action->update(frame.t);
            _frames.pop_back();
            continue;
        }
        Sequence& sequence = sequenceAt(frame.entry);
        Node* target = sequence._target;
        const int first = node.child[0];
        const int second = node.child[1];
        switch (frame.phase) {
            case 0: {
                if (target == nullptr) {
                    _frames.pop_back();
                    break;
                }
                const float split = sequence._split;
                int found;
                float local;
                if (frame.t < split) {
                    found = 0;
                    local = split != 0.0f ? frame.t / split : 1.0f;
                } else {
                    found = 1;
                    local = split == 1.0f ? 1.0f : (frame.t - split) / (1.0f - split);
                }
                _frames[top].found = found;
                _frames[top].local = local;
                _frames[top].phase = 2;
                if (found == 1 && sequence._last == -1) {
                    // The first child's whole slot was skipped: it still runs to its end.
                    _frames.push_back({first, 1.0f, 0.0f, 0, 0, true, target});
                } else if (found == 1 && sequence._last == 0) {
                    _frames[top].phase = 1;
                    _frames.push_back({first, 1.0f, 0.0f, 0, 0, false, nullptr});
                } else if (found == 0 && sequence._last == 1) {
                    // Running backwards: leave the second child at its start.
                    _frames[top].phase = 3;
                    _frames.push_back({second, 0.0f, 0.0f, 0, 0, false, nullptr});
                }
                break;
            }
            case 1:
            case 3:
                stopEntry(frame.phase == 1 ? first : second);
                _frames[top].phase = 2;
                break;
            case 2: {
                const int child = node.child[frame.found];
                FiniteTimeAction* current = _entries[child].action;
                if (frame.found == sequence._last && current->isDone()) {
                    _frames.pop_back();
                    break;
                }
                if (frame.found != sequence._last) current->startWithTarget(target);
                _frames[top].phase = 4;
                _frames.push_back({child, frame.local, 0.0f, 0, 0, false, nullptr});
                break;
            }
            default:
                sequence._last = frame.found;
                _frames.pop_back();
                break;
        }
    }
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

void SequenceTree::forgetTargets(Sequence& sequence) {
    std::vector<FiniteTimeAction*> pending{&sequence};
    while (!pending.empty()) {
        FiniteTimeAction* action = pending.back();
        pending.pop_back();
        if (!isPlainSequence(action)) {
            action->forgetTargets();
            continue;
        }
        auto* inner = static_cast<Sequence*>(action);
        for (Retained<FiniteTimeAction>& child : inner->_actions) {
            if (child) pending.push_back(child.get());
        }
        inner->ActionInterval::forgetTargets();
    }
}

void SequenceTree::releaseChildren(Sequence& sequence) {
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
