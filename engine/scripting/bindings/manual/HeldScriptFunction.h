#pragma once
// A script function id that a native callback holds, released exactly once:
// when the last copy of the callback goes, whether or not it was ever called.
// Callbacks share one hold (std::shared_ptr), so copies made by clones or by
// the engine's own bookkeeping never release it early. Main thread only: the
// engine creates, calls and drops these callbacks there.

namespace stage2d::bindings {

class HeldScriptFunction {
public:
    explicit HeldScriptFunction(int handler) : _handler(handler) {}
    ~HeldScriptFunction() { release(); }
    HeldScriptFunction(const HeldScriptFunction&) = delete;
    HeldScriptFunction& operator=(const HeldScriptFunction&) = delete;

    // 0 once released, or when no function was given.
    int handler() const { return _handler; }
    // Lets the script function go now (the script engine drops its reference).
    void release();

private:
    int _handler;
};

}  // namespace stage2d::bindings
