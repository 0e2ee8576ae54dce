#pragma once
// The call-function action that scripts make with cc.CallFunc:create: when it
// executes it calls the script function registered for it (handler kind 2)
// with its target and, on its first run only, the data table given at
// creation. Each copy made by clone holds its own reference to the function,
// so a copy keeps working after the action it came from is gone; the copies
// share the data, which is let go once, after the first run that passed it.

#include <memory>

#include "actions/instant/CallFunc.h"

struct lua_State;

namespace stage2d::bindings {

class ScriptCallFunc : public CallFunc {
public:
    // The data value is the registry reference `dataRef` in `L`, or none
    // (dataRef LUA_NOREF). Returns an autoreleased action.
    static ScriptCallFunc* create(lua_State* L, int dataRef);

    void execute() override;
    ScriptCallFunc* clone() const override;

protected:
    ~ScriptCallFunc() override;

private:
    struct Data;
    ScriptCallFunc() = default;
    std::shared_ptr<Data> _data;
};

}  // namespace stage2d::bindings
