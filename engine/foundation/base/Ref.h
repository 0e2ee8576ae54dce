#pragma once

#include <cstdint>

namespace stage2d {

// Objects that copy themselves. Classes that are both reference counted and
// clonable derive from Ref first and Clonable second.
class Clonable {
public:
    // A new object of the same class; the foundation's classes hand it back
    // autoreleased.
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

// Intrusive reference counting for every object with more than one owner.
// Counting is main-thread only: retain and release are plain integer steps.
// An object may be made on another thread and handed over; its id is unique
// either way.
class Ref {
public:
    // Inline: the scene graph and the event dispatch hold objects around
    // the handlers they call, so a pair must cost a few instructions.
    void retain() { ++_referenceCount; }
    // Drops one reference; the object deletes itself when none is left.
    void release() {
        if (--_referenceCount == 0) destroy();
    }
    // Hands one of the caller's references to the current autorelease pool,
    // without adding one; the pool gives it up when it is next cleared.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }
    // True while the destructors run: handlers they call may still see the
    // object's proxy, but the object is no longer whole.
    bool isBeingDestroyed() const { return _beingDestroyed; }

    // While one of these lives on a thread, an object of that thread whose last
    // reference goes is deleted when the last open one ends (one opened during
    // that end's deletions holds the rest), unless it was taken again. A render
    // holds one: its script handlers may take out nodes with commands queued.
    class DeletionDelay {
    public:
        DeletionDelay() { openDeletionDelay(); }
        ~DeletionDelay() { closeDeletionDelay(); }
        DeletionDelay(const DeletionDelay&) = delete;
        DeletionDelay& operator=(const DeletionDelay&) = delete;
    };
    // The same delay for a holder whose span is no scope (the renderer holds
    // one while it has commands queued): each open is closed once, on the
    // thread that opened it.
    static void openDeletionDelay();
    static void closeDeletionDelay();

    virtual ~Ref();

    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

protected:
    Ref();

    // Runs once the last reference has gone, before any destructor: what
    // points at the object without holding it forgets it here, while the
    // object is still whole.
    virtual void lastReferenceGone() {}

    // For an object whose deletion ends what a delay waits for (the owner
    // of the renderer whose queued commands hold one open): it is deleted
    // when its last reference goes, delay or not.
    void deleteThroughDelays() { _deletedThroughDelays = true; }

    unsigned int _referenceCount;

private:
    bool _beingDestroyed = false;
    // Listed among the objects a delay holds (once, however often it was let
    // go meanwhile).
    bool _deletionDelayed = false;
    bool _deletedThroughDelays = false;

    // The last reference went: the object deletes itself now, or when the
    // open delays end.
    void destroy();
    // The script side hears of the object's end, then it deletes itself.
    void deleteNow();

public:
    // Unique in the process: 1 for the first object made, never reused.
    unsigned int _ID;
    // Id of the object's proxy on the script side; written by the bindings
    // when the object is first pushed, 0 before.
    int _luaID;
    // Reserved for a script engine that keeps native proxies (kind 2).
    void* _scriptObject;
    bool _rooted;
};

}  // namespace stage2d
