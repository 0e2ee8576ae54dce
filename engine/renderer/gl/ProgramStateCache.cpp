/*
 * Builds the shared state of a program on the first request and hands the same one out afterwards,
 * from a single instance created on demand.
 */
#include "renderer/gl/ProgramStateCache.h"

#include <new>

#include "renderer/gl/GLProgramState.h"

namespace stage2d {

namespace {
ProgramStateCache* g_instance = nullptr;
}  // namespace

ProgramStateCache* ProgramStateCache::getInstance() {
    if (!g_instance) {
        g_instance = new (std::nothrow) ProgramStateCache();
    }
    return g_instance;
}

void ProgramStateCache::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

GLProgramState* ProgramStateCache::getProgramState(GLProgram* program) {
    const auto found = _states.find(program);
    if (found != _states.end()) {
        return found->second;
    }
    auto* state = new (std::nothrow) GLProgramState();
    if (!state) {
        return nullptr;
    }
    if (!state->init(program)) {
        delete state;
        return nullptr;
    }
    _states.insert(program, state);
    // The map keeps its own reference, so dropping the creator's leaves a count of 1 until someone
    // else retains the state.
    state->release();
    return state;
}

void ProgramStateCache::removeUnusedProgramStates() {
    for (auto it = _states.begin(); it != _states.end();) {
        // A count of 1 is the map's own reference; erase gives the next iterator, so the loop must
        // not advance as well.
        if (it->second->getReferenceCount() == 1) {
            it = _states.erase(it);
        } else {
            ++it;
        }
    }
}

void ProgramStateCache::removeAllProgramStates() { _states.clear(); }

}  // namespace stage2d
