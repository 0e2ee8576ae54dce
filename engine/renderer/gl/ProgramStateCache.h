#pragma once

#include "foundation/base/Map.h"
#include "renderer/gl/GLProgramState.h"

namespace stage2d {

class GLProgram;

// One shared program state per program, so that every node drawing with a
// program without values of its own shares one state and the renderer can
// batch their draws. Holds a reference on every state (each state holds its
// program, so a key never outlives its entry). Process-wide, main thread only.
class ProgramStateCache {
public:
    static ProgramStateCache* getInstance();
    static void destroyInstance();

    // The program's shared state; the caller gets no reference of its own.
    GLProgramState* getProgramState(GLProgram* program);
    // Drops the states that only the cache references.
    void removeUnusedProgramStates();
    void removeAllProgramStates();

    std::size_t size() const { return _states.size(); }

private:
    ProgramStateCache() = default;
    ~ProgramStateCache() = default;

    Map<GLProgram*, GLProgramState*> _states;
};

}  // namespace stage2d
