#pragma once
// A node component whose behaviour is a script file: the file returns a table,
// and the component calls its "onEnter", "onExit" and "update" functions as
// the owning node enters, leaves and updates. Each component's table becomes
// the peer of the component's own script proxy, so comp:onEnter() in a script
// reaches that component's function; the class shared by all components is
// never changed. Main thread only; needs the script engine.

#include <string>

#include "scene/node/Component.h"

namespace stage2d {

class ComponentLua : public Component {
public:
    // Swaps ".lua" and ".luac" when no file of the given name exists. A script
    // that is missing, fails or returns no table leaves a component that does
    // nothing.
    static ComponentLua* create(const std::string& scriptFileName);
    // Loads the named file as it is (no extension swap); scripts' "new" uses it.
    explicit ComponentLua(const std::string& scriptFileName);

    // Pushes the component's script table (nil when it did not load) and
    // returns null: the binding hands the pushed table to the script.
    void* getScriptObject() const;

    const std::string& getScriptFileName() const { return _scriptFileName; }
    bool isLoaded() const { return _loaded; }

    void update(float delta) override;
    void onEnter() override;
    void onExit() override;

protected:
    ~ComponentLua() override;

private:
    bool loadScript();
    void storeScriptTable();
    // Calls the script table's function `name`, when it has one, with the
    // component (and `delta` when given).
    void callScriptFunction(const char* name, const float* delta);

    std::string _scriptFileName;
    bool _loaded = false;
    std::string _strIndex;

    static int s_index;
};

}  // namespace stage2d
