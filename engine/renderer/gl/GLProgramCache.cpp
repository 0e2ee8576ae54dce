/*
 * Builds the built-in programs from the rows of builtinProgramSources into a map by key, and
 * rebuilds them in place on request. The first getInstance runs init, which loads the rows and
 * subscribes to an event that reloads the lit ones. First loads and reloads share
 * loadBuiltinProgram, which compiles, binds an extra attribute if the row names one, links and
 * refreshes the built-in uniform locations. A row that fails its first load is missing from the
 * map, while one that fails a reload stays there without a GL program object.
 */
#include "renderer/gl/GLProgramCache.h"

#include <cstdio>
#include <new>

#include "core/base/EventListenerCustom.h"
#include "foundation/base/Log.h"
#include "foundation/base/Macros.h"
#include "renderer/gl/BuiltinShaders.h"
#include "renderer/gl/GLContextPresence.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"

namespace stage2d {

namespace {

GLProgramCache* g_instance = nullptr;

const char* const kNormalMappingDefine = "\n#define USE_NORMAL_MAPPING 1 \n";

// Builds one built-in row into the program (new, or reset for a reload). A
// failure is logged once with the log that explains it; the program is then
// without a GL program object.
bool loadBuiltinProgram(GLProgram* program, const BuiltinProgramSource& source) {
    bool compiled = false;
    if (source.lighting == BuiltinProgramSource::Lighting::None) {
        compiled = program->initWithByteArrays(source.vertex, source.fragment);
    } else {
        // The light maxima are read anew on each build, which is how a reload picks up a changed
        // configuration.
        std::string prefix = GLProgramCache::makeLightMacros();
        if (source.lighting == BuiltinProgramSource::Lighting::LitNormalMapped) {
            prefix += kNormalMappingDefine;
        }
        // Both stages get the same prefix, so a macro cannot differ between them. The strings are
        // named locals because initWithByteArrays takes raw pointers into them.
        const std::string vertex = prefix + source.vertex;
        const std::string fragment = prefix + source.fragment;
        compiled = program->initWithByteArrays(vertex.c_str(), fragment.c_str());
    }
    if (!compiled) {
        const std::string vertexLog = program->getVertexShaderLog();
        log("GLProgramCache: built-in program \"%s\" does not compile:\n%s", source.key,
            (vertexLog.empty() ? program->getFragmentShaderLog() : vertexLog).c_str());
        return false;
    }
    // GL applies attribute bindings at link time, so this must come before link().
    if (source.extraPositionAttribute) {
        program->bindAttribLocation(source.extraPositionAttribute, 0);
    }
    if (!program->link()) {
        log("GLProgramCache: built-in program \"%s\" does not link:\n%s", source.key, program->getLinkLog().c_str());
        program->updateUniforms();
        return false;
    }
    program->updateUniforms();
    return true;
}

}  // namespace

GLProgramCache* GLProgramCache::getInstance() {
    if (!g_instance) {
        requireGLContext();  // the built-in programs are compiled now
        g_instance = new (std::nothrow) GLProgramCache();
        if (g_instance && !g_instance->init()) {
            STAGE2D_SAFE_RELEASE_NULL(g_instance);
        }
    }
    return g_instance;
}

void GLProgramCache::destroyInstance() { STAGE2D_SAFE_RELEASE_NULL(g_instance); }

GLProgramCache::GLProgramCache() = default;

GLProgramCache::~GLProgramCache() {
    for (auto& entry : _programs) {
        if (entry.second) {
            entry.second->release();
        }
    }
    // The listener's callback captures this cache as a raw pointer, so it must be unregistered
    // before the cache is gone.
    if (_lightsListener) {
        glEnvironment().removeCustomListener(_lightsListener);
        _lightsListener->release();
    }
}

bool GLProgramCache::init() {
    loadDefaultGLPrograms();
    _lightsListener = EventListenerCustom::create("config_file_loaded",
                                                  [this](EventCustom*) { reloadDefaultGLProgramsRelativeToLights(); });
    if (_lightsListener) {
        // Paired with the release in the destructor.
        _lightsListener->retain();
        glEnvironment().addCustomListener(_lightsListener, -1);
    }
    return true;
}

void GLProgramCache::loadDefaultGLPrograms() {
    for (const BuiltinProgramSource& source : builtinProgramSources()) {
        // The reference from new passes to the map without a retain; the release below drops it
        // when the program is not stored.
        auto* program = new (std::nothrow) GLProgram();
        if (!program) {
            continue;
        }
        // A program that failed (logged) is not handed out as if usable; a
        // second load keeps the programs already stored.
        if (!loadBuiltinProgram(program, source) || !_programs.emplace(source.key, program).second) {
            program->release();
        }
    }
}

void GLProgramCache::reloadDefaultGLPrograms() {
    for (const BuiltinProgramSource& source : builtinProgramSources()) {
        // A row whose first load failed has no entry, so a reload does not try it again.
        GLProgram* program = getGLProgram(source.key);
        if (program) {
            program->reset();
            loadBuiltinProgram(program, source);
        }
    }
}

void GLProgramCache::reloadDefaultGLProgramsRelativeToLights() {
    for (const BuiltinProgramSource& source : builtinProgramSources()) {
        // Unlit rows are compiled without the light macros, so new maxima cannot change them and
        // they are skipped.
        GLProgram* program =
            source.lighting == BuiltinProgramSource::Lighting::None ? nullptr : getGLProgram(source.key);
        if (program) {
            program->reset();
            loadBuiltinProgram(program, source);
        }
    }
}

GLProgram* GLProgramCache::getGLProgram(const std::string& key) const {
    const auto found = _programs.find(key);
    return found == _programs.end() ? nullptr : found->second;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key) {
    const auto found = _programs.find(key);
    if (found != _programs.end()) {
        if (found->second == program) {
            return;
        }
        // Kept in a local because erase invalidates the iterator. Replacing A by B takes one
        // reference from A and adds one to B.
        GLProgram* previous = found->second;
        _programs.erase(found);
        if (previous) {
            previous->release();
        }
    }
    if (program) {
        program->retain();
    }
    _programs.emplace(key, program);
}

std::string GLProgramCache::makeLightMacros() {
    const GLEnvironment& environment = glEnvironment();
    // The fixed text has 98 characters and three 32-bit ints add at most 11 each, so the result
    // needs at most 132 bytes with its terminator. Recount when adding a macro, because snprintf
    // cuts off what does not fit.
    char text[256];
    std::snprintf(text, sizeof text,
                  "\n#define MAX_DIRECTIONAL_LIGHT_NUM %d \n"
                  "\n#define MAX_POINT_LIGHT_NUM %d \n"
                  "\n#define MAX_SPOT_LIGHT_NUM %d \n",
                  environment.maxDirectionalLightsInShader(), environment.maxPointLightsInShader(),
                  environment.maxSpotLightsInShader());
    return text;
}

}  // namespace stage2d
