#pragma once

#include <string>
#include <unordered_map>

#include "foundation/base/Ref.h"

namespace stage2d {

class EventListenerCustom;
class GLProgram;

// The process-wide registry of programs by key. The first getInstance builds
// every built-in program (a GL context must be current) and keeps it for the
// life of the cache; programs built from files get keys of their own through
// addGLProgram. Reloading rebuilds programs in place: the objects keep their
// identity, so program states that point at them stay valid, while their GL
// objects are new (what a recreated GL context needs). The lit programs are
// rebuilt on the "config_file_loaded" event, because their light arrays follow
// the configuration. Holds one reference on every program. Main thread only.
class GLProgramCache : public Ref {
public:
    static GLProgramCache* getInstance();
    static void destroyInstance();

    GLProgramCache();
    ~GLProgramCache() override;

    bool init();
    void loadDefaultGLPrograms();
    void reloadDefaultGLPrograms();
    void reloadDefaultGLProgramsRelativeToLights();

    // The program under the key, or null; no reference is added.
    GLProgram* getGLProgram(const std::string& key) const;
    // Stores the program under the key (retained), releasing what the key held;
    // the program already stored there changes nothing. Null stores an entry
    // that maps to null.
    void addGLProgram(GLProgram* program, const std::string& key);

    // "\n#define MAX_DIRECTIONAL_LIGHT_NUM 1 \n..." from the configured maxima.
    static std::string makeLightMacros();

private:
    std::unordered_map<std::string, GLProgram*> _programs;
    EventListenerCustom* _lightsListener = nullptr;
};

}  // namespace stage2d
