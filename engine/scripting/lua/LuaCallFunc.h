#pragma once
// The call-function action whose callback runs script code. The script side
// (cc.CallFunc create) keeps its function in the handler registry under
// CALLFUNC for this action and hands in a callback that looks it up; the
// callback receives the running action and its target node.
//
// A clone is only meaningful with a handler: it gets a fresh function id for
// the same script function, so the original and the copy can be released in
// any order without one dropping the other's function. The copy shares the
// callback (and so whatever state it holds).

#include <functional>

#include "actions/instant/CallFunc.h"

namespace stage2d {

class LuaCallFunc : public CallFuncN {
public:
    using Callback = std::function<void(LuaCallFunc* action, Node* target)>;

    // A new autoreleased action holding `callback`.
    static LuaCallFunc* create(const Callback& callback);

    bool initWithFunction(const Callback& callback);

    // Runs the callback with this action and its target; without one, the
    // plain behaviour of the node call-function action.
    void execute() override;
    // Null when this action holds no CALLFUNC handler.
    LuaCallFunc* clone() const override;

protected:
    LuaCallFunc() = default;
    ~LuaCallFunc() override;

private:
    Callback _functionLua;
};

}  // namespace stage2d
