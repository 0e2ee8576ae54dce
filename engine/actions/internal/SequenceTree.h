#pragma once

#include "foundation/memory/PoolAllocated.h"

#include <cstddef>
#include <vector>

namespace stage2d {

class FiniteTimeAction;
class Node;
class Sequence;

// Steps a tree of nested two-action sequences (Sequence::create builds a
// chain of them, one level per action) without one native call per level.
//
// Every sequence still follows its own two-child rule (split, last child,
// start when reached, update(1) and stop when left, update(0) and stop when
// run backwards); only the walk changes:
// - the tree is flattened once per start: each node knows its parent and the
//   slice of the outermost progress it covers, the leaves are kept in order;
// - a frame finds the leaf the progress falls in from the previous one (a
//   forward run moves one leaf at a time) and applies the two-child rule from
//   the lowest sequence that holds both the old and the new leaf, with that
//   sequence's progress taken from its slice. The levels above it would only
//   pass the progress down to the same child, so a frame costs what changes,
//   not the depth of the chain;
// - what the rule starts, finishes or rewinds below that sequence is run from
//   an explicit stack, so a chain of any length needs no native stack.
// The outermost sequence owns the tree; the inner ones are stepped through it
// and keep their own split and last child, which their stop reads.
//
// The tree and its flattened layout are two pooled blocks, made when the
// sequences of a frame first run, so one frame's trees are read in memory
// order; the explicit stack is shared by every tree of the thread.
//
// The tree holds every action of its layout (the outermost sequence aside):
// a script that re-initialises an inner sequence, which the tree has laid out
// already, gives that sequence other children but frees none the tree steps.
class SequenceTree : public PoolAllocated {
public:
    SequenceTree() = default;
    ~SequenceTree();
    SequenceTree(const SequenceTree&) = delete;
    SequenceTree& operator=(const SequenceTree&) = delete;

    // Flattens the tree under `root`; the next update starts from its beginning.
    void build(Sequence& root);
    // The outermost sequence's update(t).
    void update(float t);

    // Sequence::stop without recursion: stops the running leaf, then each
    // sequence on the way up to `sequence`, innermost first.
    static void stopChain(Sequence& sequence);
    // Sequence::forgetTargets without recursion: every action in the tree
    // forgets its targets.
    static void forgetTargets(Sequence& sequence);
    // Sequence::endRun without recursion: every action in the tree ends its run.
    static void endRuns(Sequence& sequence);
    // Releases a sequence's two children; a child sequence that nobody else
    // holds gives up its own children first, so destroying a chain needs no
    // native stack either.
    static void releaseChildren(Sequence& sequence);
    // `sequence` and the sequences down its first children that have both
    // children, outermost first.
    static std::vector<const Sequence*> leftSpine(const Sequence& sequence);
    // True for a Sequence itself: a subclass may step its children its own way.
    static bool isPlainSequence(const FiniteTimeAction* action);
    // Appends a sequence's children that are set.
    static void pushChildren(Sequence& sequence, std::vector<FiniteTimeAction*>& pending);

private:
    struct Entry {
        FiniteTimeAction* action = nullptr;
        int parent = -1;
        int child[2] = {-1, -1};  // -1, -1 for a leaf
        int depth = 0;
        int leaf = -1;      // position among the leaves
        bool done = false;  // this sequence or one above it (below the root) counts as done
        double lo = 0.0;    // the slice of the outermost progress it covers
        double hi = 1.0;
    };
    struct Frame {
        int entry;
        float t;
        float local;
        int found;
        int phase;
        bool whole;  // start, update(1), stop: a child whose slot was skipped
        Node* target;
    };

    bool isLeaf(int entry) const { return _entries[entry].child[0] < 0; }
    // Lets go of the actions of the layout, which stays allocated.
    void releaseEntries();
    Sequence& sequenceAt(int entry) const;
    int leafAt(float t) const;
    int commonSequence(int a, int b) const;
    float progressOf(int entry, float t) const;
    // Sequence::update(t) of the node `entry` (a leaf: its update). False
    // when the pass ended early: a script ended the outermost run, or a leaf
    // left repetitions waiting for a later update.
    bool run(int entry, float t);
    // Ends a pass whose top leaf left work waiting: the sequences on the way
    // keep it as their running child and wait, and the frames above `base` go.
    void keepWaitingWork(std::size_t base);
    void stopEntry(int entry);

    static std::vector<Frame>& frames();

    // One block: the entries, then the leaves' starts, then the leaves' entries.
    void* _block = nullptr;
    std::size_t _blockSize = 0;
    Entry* _entries = nullptr;  // pre-order: entry 0 is the root
    double* _leafStarts = nullptr;
    int* _leaves = nullptr;  // entries of the leaves, in order
    int _entryCount = 0;
    int _leafCount = 0;
    int _current = -1;  // position of the leaf the last update reached
};

}  // namespace stage2d
