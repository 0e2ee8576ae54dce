#include "scripting/bindings/manual/ShaderProgramBindings.h"

// Sections: receivers and messages; program creation and queries; float
// uniforms; array uniforms; program-state attributes; registration.

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/bindings/manual/ReceiverGone.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kProgramType = "cc.GLProgram";
constexpr const char* kStateType = "cc.GLProgramState";
constexpr const char* kCountMessage1 = "%s has wrong number of arguments: %d, was expecting %d\n";
constexpr const char* kCountMessage2 = "%s has wrong number of arguments: %d, was expecting %d \n";

// A form that converted nothing usable ends without a result and without an error.
constexpr int kNothing = 0;
// The receiver was destroyed by script code that a conversion ran.
constexpr int kSelfGone = -1;

int wrongCount(lua_State* L, const char* format, const char* scriptName, int argc, int expected) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return luaL_error(L, format, scriptName, argc, expected);
#pragma GCC diagnostic pop
}

// ---- program creation and queries -------------------------------------------------

// A failed compilation leaves the program to the script (it links it itself),
// so the compiler's words go to the log here rather than nowhere.
void logCompileFailure(const GLProgram& program, const std::string& vertexFile, const std::string& fragmentFile) {
    const std::string vertexLog = program.getVertexShaderLog();
    const std::string fragmentLog = program.getFragmentShaderLog();
    stage2d::log("GLProgram: compiling %s and %s failed:\n%s%s", vertexFile.c_str(), fragmentFile.c_str(),
                 vertexLog.empty() && fragmentLog.empty() ? "(no log)" : vertexLog.c_str(), fragmentLog.c_str());
}

// @script cc.GLProgram:create
//   cc.GLProgram:create(vertexFile: string, fragmentFile: string) -> cc.GLProgram
//   The two shader files compiled and attached, not linked (link() and updateUniforms() follow); a
//   stage that fails to compile logs the compiler's words.
// cc.GLProgram:create(vertex file, fragment file): compiled and attached, not
// linked; the program also when a stage failed to compile.
int programCreate(lua_State* L) {
    constexpr const char* kScriptName = "cc.GLProgram:create";
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) return wrongCount(L, "%s wrong number of arguments: %d, was expecting %d\n", kScriptName, argc, 2);
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        std::string vertexFile;
        std::string fragmentFile;
        if (!luaval_to_std_string(L, 2, &vertexFile, kScriptName) ||
            !luaval_to_std_string(L, 3, &fragmentFile, kScriptName)) {
            return kNothing;
        }
        auto* program = new (std::nothrow) GLProgram();
        if (!program) return kNothing;
        program->autorelease();
        if (!program->initWithFilenames(vertexFile, fragmentFile))
            logCompileFailure(*program, vertexFile, fragmentFile);
        object_to_luaval(L, kProgramType, program);
        return kPushed;
    });
    if (status == kNothing) return 0;
    return finish(L, status, failure, "lua_stage2d_GLProgram_create", kCountMessage1, kScriptName, argc, 2);
}

// @script cc.GLProgram:getProgram
//   obj:getProgram() -> integer
//   The GL program name.
int programGetProgram(lua_State* L) {
    auto* program = receiver<GLProgram>(L, kProgramType, "lua_stage2d_GLProgram_getProgram");
    const int argc = lua_gettop(L) - 1;
    if (argc != 0) return wrongCount(L, kCountMessage1, "cc.GLProgram:getProgram", argc, 0);
    lua_pushinteger(L, static_cast<lua_Integer>(program->getProgram()));
    return 1;
}

void pushUniformRecord(lua_State* L, const UniformInfo& uniform) {
    lua_createtable(L, 0, 4); /* ... record */
    lua_pushinteger(L, uniform.location);
    lua_setfield(L, -2, "location");
    lua_pushinteger(L, uniform.size);
    lua_setfield(L, -2, "size");
    lua_pushinteger(L, static_cast<lua_Integer>(uniform.type));
    lua_setfield(L, -2, "type");
    pushString(L, uniform.name);
    lua_setfield(L, -2, "name");
}

void pushAttributeRecord(lua_State* L, const VertexAttribInfo& attribute) {
    lua_createtable(L, 0, 4); /* ... record */
    lua_pushinteger(L, static_cast<lua_Integer>(attribute.index));
    lua_setfield(L, -2, "index");
    lua_pushinteger(L, attribute.size);
    lua_setfield(L, -2, "size");
    lua_pushinteger(L, static_cast<lua_Integer>(attribute.type));
    lua_setfield(L, -2, "type");
    pushString(L, attribute.name);
    lua_setfield(L, -2, "name");
}

// @script cc.GLProgram:getUniform
//   obj:getUniform(name: string) -> {location, size, type, name} or nil
// @script cc.GLProgram:getVertexAttrib
//   obj:getVertexAttrib(name: string) -> {index, size, type, name} or nil
//   nil for a name the program does not use.
// getUniform and getVertexAttrib: the record of the named uniform or
// attribute as a table, nil for a name the program does not use.
template <class Find, class Push>
int programRecord(lua_State* L, const char* functionName, const char* scriptName, Find find, Push push) {
    auto* program = receiver<GLProgram>(L, kProgramType, functionName);
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, kCountMessage2, scriptName, argc, 1);
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        std::string name;
        if (!luaval_to_std_string(L, 2, &name, scriptName)) return kNothing;
        if (receiverGone(L, program)) return kSelfGone;
        if (const auto* record = find(program, name))
            push(L, *record);
        else
            lua_pushnil(L);
        return kPushed;
    });
    if (status == kNothing) return 0;
    if (status == kSelfGone) return raiseReceiverGone(L, functionName);
    return finish(L, status, failure, functionName, kCountMessage2, scriptName, argc, 1);
}

int programGetUniform(lua_State* L) {
    return programRecord(
        L, "lua_stage2d_GLProgram_getUniform", "cc.GLProgram:getUniform",
        [](const GLProgram* program, const std::string& name) { return program->getUniform(name); }, pushUniformRecord);
}

int programGetVertexAttrib(lua_State* L) {
    return programRecord(
        L, "lua_stage2d_GLProgram_getVertexAttrib", "cc.GLProgram:getVertexAttrib",
        [](const GLProgram* program, const std::string& name) { return program->getVertexAttrib(name); },
        pushAttributeRecord);
}

// ---- float uniforms ---------------------------------------------------------------

// @script cc.GLProgram:setUniformLocationF32
//   obj:setUniformLocationF32(location: integer, x: number)
//   obj:setUniformLocationF32(location: integer, x: number, y: number, z: number, w: number)
//   A float uniform of one to four components (as many as numbers are given).
// (location, 1 to 4 numbers): the float setter of that many components.
int programSetUniformLocationF32(lua_State* L) {
    constexpr const char* kFunction = "lua_stage2d_GLProgram_setUniformLocationF32";
    constexpr const char* kScriptName = "cc.GLProgram:setUniformLocationF32";
    auto* program = receiver<GLProgram>(L, kProgramType, kFunction);
    const int argc = lua_gettop(L) - 1;
    if (argc < 2 || argc > 5)
        return wrongCount(L, " %s has wrong number of arguments: %d, was expecting %d\n", kScriptName, argc, 2);
    int location = 0;
    if (!luaval_to_int32(L, 2, &location, kScriptName)) return 0;
    double numbers[4] = {};
    for (int i = 0; i < argc - 1; ++i) {
        if (!luaval_to_number(L, 3 + i, &numbers[i], kScriptName)) return 0;
    }
    const auto f = [&numbers](int i) { return static_cast<GLfloat>(numbers[i]); };
    if (receiverGone(L, program)) return raiseReceiverGone(L, kFunction);
    switch (argc - 1) {
        case 1:
            program->setUniformLocationWith1f(location, f(0));
            break;
        case 2:
            program->setUniformLocationWith2f(location, f(0), f(1));
            break;
        case 3:
            program->setUniformLocationWith3f(location, f(0), f(1), f(2));
            break;
        default:
            program->setUniformLocationWith4f(location, f(0), f(1), f(2), f(3));
            break;
    }
    return 0;
}

// ---- array uniforms ---------------------------------------------------------------

// No uniform array of any GL implementation holds this many values: a count
// that asks for more is refused as a buffer that cannot be made, instead of
// reserving gigabytes and filling them from a table one entry at a time.
constexpr uint64_t kMaxArrayValues = uint64_t{1} << 24;

enum ArrayStatus : int { kArrayDone = 1, kArrayParseError, kArrayNotAllocated, kArraySelfGone, kArrayOutOfMemory };

template <class Value>
using ArraySetter = void (GLProgram::*)(GLint, const Value*, unsigned int);

// Reads argument 3 at the integer keys 1..total: a missing entry (or a value
// that is no table) gives 0, floats keep single precision, integers are truncated.
template <class Value>
void fillArray(lua_State* L, Value* values, uint64_t total) {
    const bool table = lua_istable(L, 3);
    for (uint64_t i = 0; i < total; ++i) {
        double number = 0;
        if (table) {
            lua_rawgeti(L, 3, static_cast<lua_Integer>(i + 1)); /* ... value */
            number = lua_tonumber(L, -1);
            lua_pop(L, 1);
        }
        if constexpr (std::is_same_v<Value, GLfloat>)
            values[i] = static_cast<GLfloat>(number);
        else
            values[i] = truncateToInt32(number);
    }
}

// @script cc.GLProgram:setUniformLocationWithMatrix2fv cc.GLProgram:setUniformLocationWithMatrix3fv
// @script cc.GLProgram:setUniformLocationWithMatrix4fv cc.GLProgram:setUniformLocationWith2iv
// @script cc.GLProgram:setUniformLocationWith3iv cc.GLProgram:setUniformLocationWith4iv
//   obj:setUniformLocationWithMatrix4fv(location: integer, values: {number, ...}, count: integer) -> self
//   `count` matrices (or integer vectors) of the uniform array from a flat table; missing entries are 0.
// (location, value table, count) -> self. The buffer holds count times
// `perElement` values, computed in 64 bits: a 32-bit product would wrap to a
// small buffer that the GL call, given the full count, reads past.
template <class Value>
int setArrayUniform(lua_State* L, const char* functionName, const char* scriptName, unsigned int perElement,
                    ArraySetter<Value> set) {
    auto* program = receiver<GLProgram>(L, kProgramType, functionName);
    const int argc = lua_gettop(L) - 1;
    if (argc != 3) return wrongCount(L, kCountMessage2, scriptName, argc, 3);
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        int location = 0;
        unsigned int count = 0;
        if (!luaval_to_int32(L, 2, &location, scriptName) || !luaval_to_uint32(L, 4, &count, scriptName))
            return kArrayParseError;
        const uint64_t total = uint64_t{count} * perElement;
        std::unique_ptr<Value[]> values(total <= kMaxArrayValues ? new (std::nothrow) Value[total] : nullptr);
        if (!values) return kArrayNotAllocated;
        fillArray(L, values.get(), total);
        if (receiverGone(L, program)) return kArraySelfGone;
        (program->*set)(location, values.get(), count);
        return kArrayDone;
    });
    switch (status) {
        case kArrayDone:
            lua_settop(L, 1);
            return 1;
        case kArrayParseError:
            return luaL_error(L, "Parse params error in the %s", functionName);
        case kArrayNotAllocated:
            return luaL_error(L, "Allocate %s in the %s failed!",
                              std::is_same_v<Value, GLfloat> ? "matrixArry" : "intArray", functionName);
        case kArraySelfGone:
            return raiseReceiverGone(L, functionName);
        default:
            return finish(L, status, failure, functionName, kCountMessage2, scriptName, argc, 3);
    }
}

int programSetUniformLocationWithMatrix2fv(lua_State* L) {
    return setArrayUniform<GLfloat>(L, "lua_stage2d_GLProgram_setUniformLocationWithMatrix2fv",
                                    "cc.GLProgram:setUniformLocationWithMatrix2fv", 4,
                                    &GLProgram::setUniformLocationWithMatrix2fv);
}

int programSetUniformLocationWithMatrix3fv(lua_State* L) {
    return setArrayUniform<GLfloat>(L, "lua_stage2d_GLProgram_setUniformLocationWithMatrix3fv",
                                    "cc.GLProgram:setUniformLocationWithMatrix3fv", 9,
                                    &GLProgram::setUniformLocationWithMatrix3fv);
}

int programSetUniformLocationWithMatrix4fv(lua_State* L) {
    return setArrayUniform<GLfloat>(L, "lua_stage2d_GLProgram_setUniformLocationWithMatrix4fv",
                                    "cc.GLProgram:setUniformLocationWithMatrix4fv", 16,
                                    &GLProgram::setUniformLocationWithMatrix4fv);
}

int programSetUniformLocationWith2iv(lua_State* L) {
    return setArrayUniform<GLint>(L, "lua_stage2d_GLProgram_setUniformLocationWith2iv",
                                  "cc.GLProgram:setUniformLocationWith2iv", 2, &GLProgram::setUniformLocationWith2iv);
}

int programSetUniformLocationWith3iv(lua_State* L) {
    return setArrayUniform<GLint>(L, "lua_stage2d_GLProgram_setUniformLocationWith3iv",
                                  "cc.GLProgram:setUniformLocationWith3iv", 3, &GLProgram::setUniformLocationWith3iv);
}

int programSetUniformLocationWith4iv(lua_State* L) {
    return setArrayUniform<GLint>(L, "lua_stage2d_GLProgram_setUniformLocationWith4iv",
                                  "cc.GLProgram:setUniformLocationWith4iv", 4, &GLProgram::setUniformLocationWith4iv);
}

// ---- program-state attributes -----------------------------------------------------

// A script attribute as the state applies it. Scripts hold no memory that GL
// could read, so the number they give is only ever a byte offset into the
// array buffer bound when the attribute is applied. With no buffer bound (or a
// negative offset) the driver would take it as a client address: the attribute
// is switched off for that draw instead, and the skip logged once.
class OffsetAttribute {
public:
    OffsetAttribute(std::string name, GLint size, GLenum type, GLboolean normalized, GLsizei stride, long long offset)
        : _name(std::move(name)), _size(size), _type(type), _normalized(normalized), _stride(stride), _offset(offset) {}

    void operator()(VertexAttribInfo* attribute) {
        GLint buffer = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
        if (buffer != 0 && _offset >= 0) {
            glVertexAttribPointer(attribute->index, _size, _type, _normalized, _stride,
                                  reinterpret_cast<const GLvoid*>(static_cast<uintptr_t>(_offset)));
            return;
        }
        GL::disableVertexAttrib(attribute->index);
        if (_logged) return;
        _logged = true;
        stage2d::log("GLProgramState: attribute '%s' skipped: %lld is no offset into a bound array buffer",
                     _name.c_str(), _offset);
    }

private:
    std::string _name;
    GLint _size;
    GLenum _type;
    GLboolean _normalized;
    GLsizei _stride;
    long long _offset;
    bool _logged = false;
};

// @script cc.GLProgramState:setVertexAttribPointer
//   obj:setVertexAttribPointer(name: string, size: integer, type: integer, normalized: boolean, stride: integer,
//       offset: integer) -> self
//   The attribute read from the array buffer bound when the state applies, at that byte offset.
// (name, size, type, normalized, stride, offset) -> self; nothing when a value
// does not convert.
int stateSetVertexAttribPointer(lua_State* L) {
    constexpr const char* kFunction = "lua_stage2d_GLProgramState_setVertexAttribPointer";
    constexpr const char* kScriptName = "cc.GLProgramState:setVertexAttribPointer";
    auto* state = receiver<GLProgramState>(L, kStateType, kFunction);
    const int argc = lua_gettop(L) - 1;
    if (argc != 6) return wrongCount(L, kCountMessage2, kScriptName, argc, 6);
    Failure failure;
    const int status = attempt(failure, [&]() -> int {
        std::string name;
        int size = 0;
        unsigned int type = 0;
        bool normalized = false;
        int stride = 0;
        long long offset = 0;
        if (!luaval_to_std_string(L, 2, &name, kScriptName) || !luaval_to_int32(L, 3, &size, kScriptName) ||
            !luaval_to_uint32(L, 4, &type, kScriptName) || !luaval_to_boolean(L, 5, &normalized, kScriptName) ||
            !luaval_to_int32(L, 6, &stride, kScriptName) || !luaval_to_long_long(L, 7, &offset, kScriptName)) {
            return kNothing;
        }
        if (receiverGone(L, state)) return kSelfGone;
        state->setVertexAttribCallback(
            name, OffsetAttribute(name, size, type, normalized ? GL_TRUE : GL_FALSE, stride, offset));
        lua_settop(L, 1);
        return kPushed;
    });
    if (status == kNothing) return 0;
    if (status == kSelfGone) return raiseReceiverGone(L, kFunction);
    return finish(L, status, failure, kFunction, kCountMessage2, kScriptName, argc, 6);
}

}  // namespace

void storeGLProgramFunctions(lua_State* L) {
    storeClassFunctions(L, kProgramType,
                        {{"create", programCreate},
                         {"getProgram", programGetProgram},
                         {"setUniformLocationF32", programSetUniformLocationF32},
                         {"getUniform", programGetUniform},
                         {"setUniformLocationWithMatrix2fv", programSetUniformLocationWithMatrix2fv},
                         {"setUniformLocationWithMatrix3fv", programSetUniformLocationWithMatrix3fv},
                         {"setUniformLocationWithMatrix4fv", programSetUniformLocationWithMatrix4fv},
                         {"setUniformLocationWith2iv", programSetUniformLocationWith2iv},
                         {"setUniformLocationWith3iv", programSetUniformLocationWith3iv},
                         {"setUniformLocationWith4iv", programSetUniformLocationWith4iv},
                         {"getVertexAttrib", programGetVertexAttrib}});
}

void storeGLProgramStateFunctions(lua_State* L) {
    storeClassFunctions(L, kStateType, {{"setVertexAttribPointer", stateSetVertexAttribPointer}});
}

}  // namespace stage2d::bindings
