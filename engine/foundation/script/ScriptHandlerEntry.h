#pragma once

#include "foundation/base/Ref.h"

namespace stage2d {

// A reference-counted owner of one script function reference: the reference
// is given back to the script engine when the entry dies.
class ScriptHandlerEntry : public Ref {
public:
    static ScriptHandlerEntry* create(int handler);
    ~ScriptHandlerEntry() override;

    int getHandler() const { return _handler; }
    int getEntryId() const { return _entryId; }

protected:
    explicit ScriptHandlerEntry(int handler);

    int _handler;  // 0 means none
    int _entryId;  // from one counter shared by every kind of entry
};

// A script touch handler's settings. Nothing in this program creates one yet.
class TouchScriptHandlerEntry : public ScriptHandlerEntry {
public:
    static TouchScriptHandlerEntry* create(int handler, bool isMultiTouches, int priority, bool swallowsTouches);

    bool isMultiTouches() const { return _isMultiTouches; }
    int getPriority() const { return _priority; }
    bool getSwallowsTouches() const { return _swallowsTouches; }

private:
    TouchScriptHandlerEntry(int handler, bool isMultiTouches, int priority, bool swallowsTouches);

    bool _isMultiTouches;
    int _priority;
    bool _swallowsTouches;
};

}  // namespace stage2d
