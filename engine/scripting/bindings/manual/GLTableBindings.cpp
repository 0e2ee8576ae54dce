// The global table "gl": OpenGL for scripts, nearly each entry one GL call.
// Arguments are tested first (an argument error names the GL function), then
// converted: integers truncated to 32 bits, GL booleans as their low 8 bits,
// floating-point parameters as the script's number. Arrays come from tables
// (keys 1 to n, nil reading as 0) into buffers the script state owns, so a
// raised error leaks nothing. Wherever GL would read or write a buffer by
// sizes from other arguments, those sizes must fit the buffer: otherwise the
// entry raises the argument error and calls nothing.

#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include <epoxy/gl.h>

#include "foundation/base/NumberConversions.h"
#include "renderer/gl/GLStateCache.h"
#include "scripting/bindings/manual/internal/ArgumentChecks.h"
#include "scripting/bindings/manual/internal/ExtensionNames.h"
#include "scripting/bindings/manual/internal/GLRegistration.h"
#include "scripting/lua/tolua/tolua.h"

namespace stage2d::bindings {

namespace {

// Converts without testing: lua_tonumber gives 0 for a value that is no number and no numeric
// string. Entries therefore run checkArguments first, so a wrong argument ends in an error and not
// in a GL call made with 0.
int32_t integerAt(lua_State* L, int index) { return truncateToInt32(lua_tonumber(L, index)); }

// Picks the conversion from the GL parameter type at compile time, so an entry cannot convert an
// argument differently from what its GL function declares. GLfloat and GLclampf take the first
// branch, GLboolean the second, and GLenum, GLuint, GLint and the other wide integers the last.
template <class T>
T argumentAs(lua_State* L, int index) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(lua_tonumber(L, index));
    } else if constexpr (sizeof(T) == 1) {
        // GLboolean is one byte, so the low 8 bits decide: 1 stays 1, 256 becomes 0 (GL_FALSE) and
        // 257 becomes 1.
        return lowBits<uint8_t>(integerAt(L, index));
    } else {
        // The 32-bit value keeps its bits when T is unsigned, so -1 from a script arrives as
        // 0xFFFFFFFF in a GLuint or GLenum parameter.
        return static_cast<T>(integerAt(L, index));
    }
}

// Expands to one argumentAs call per GL parameter, with parameter 0 taken from Lua argument 1. C++
// leaves the order of these calls open, which does not matter because each reads its own stack
// slot and changes none. For a function without parameters, such as glFinish, the pack is empty
// and L goes unused, hence the attribute. A result of the GL function is dropped.
template <class R, class... P, std::size_t... I>
void callWith([[maybe_unused]] lua_State* L, R (*function)(P...), std::index_sequence<I...>) {
    function(argumentAs<P>(L, static_cast<int>(I) + 1)...);
}

// An entry that takes one number per parameter of its GL function, converted
// by the parameter's type, and returns nothing.
template <class R, class... P>
int plain(lua_State* L, const char* name, R (*function)(P...)) {
    // Builds the check string from the number of parameters: glBlendColor has four and gives
    // "nnnn", glFlush has none and gives "". The extra element holds the terminator.
    char kinds[sizeof...(P) + 1];
    std::memset(kinds, 'n', sizeof...(P));
    kinds[sizeof...(P)] = '\0';
    checkArguments(L, 1, kinds, name);
    // Must follow the check, since the conversions themselves accept anything.
    callWith(L, function, std::index_sequence_for<P...>{});
    return 0;
}

// n elements of the table at `index` (keys 1 to n, nil as 0) in a buffer on
// top of the stack; null for a negative n.
template <class E>
E* readArray(lua_State* L, int index, lua_Integer n) {
    // A negative n pushes nothing and is no error here: callers take the null as the sign to
    // return without calling GL.
    if (n < 0) return nullptr;
    // The extra byte keeps the block non-empty for n = 0, so null is returned for a negative n
    // alone; when memory runs out Lua raises an error instead of returning null. Lua owns the
    // block and frees it some time after it has left the stack, so the pointer is good until the
    // entry returns and must not be kept longer.
    auto* elements = static_cast<E*>(lua_newuserdata(L, static_cast<std::size_t>(n) * sizeof(E) + 1));
    const int buffer = lua_gettop(L);
    for (lua_Integer i = 0; i < n; ++i) {
        // The index has to be a positive one, because the buffer and the value pushed here would
        // shift a relative index. lua_geti honours an __index metamethod, so this step can run
        // script code and can raise.
        lua_geti(L, index, i + 1);
        if constexpr (std::is_floating_point_v<E>) {
            elements[i] = static_cast<E>(lua_tonumber(L, -1));
        } else if constexpr (sizeof(E) < sizeof(int32_t)) {
            // Narrow elements keep their low bits: for uint8_t 300 becomes 44 and -1 becomes 255.
            // Going through the unsigned type first keeps the step the same for signed elements.
            elements[i] = static_cast<E>(lowBits<std::make_unsigned_t<E>>(truncateToInt32(lua_tonumber(L, -1))));
        } else {
            elements[i] = static_cast<E>(truncateToInt32(lua_tonumber(L, -1)));
        }
        // Drops the value just read, so the stack stays at the same height however large n is, and
        // leaves the buffer on top to keep it from being collected.
        lua_settop(L, buffer);
    }
    return elements;
}

// A zero-filled buffer of n bytes on top of the stack.
unsigned char* zeros(lua_State* L, std::size_t n) {
    // The byte past n is zero too, so text written into the first n bytes is terminated in any
    // case, and a request for 0 bytes still gives a usable pointer.
    auto* bytes = static_cast<unsigned char*>(lua_newuserdata(L, n + 1));
    std::memset(bytes, 0, n + 1);
    return bytes;
}

// For names with a single value only: one with several, such as GL_VIEWPORT with its four, would
// write past the variable. GL leaves the variable alone when it rejects the name, so the answer is
// then 0.
GLint glInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Bytes of one pixel of format and type; 0 for a pair not known here.
int64_t pixelBytes(GLenum format, GLenum type) {
    // The format gives the number of components and the type their size, so GL_RGB with GL_FLOAT
    // is 3 * 4 = 12 bytes. A format or type added here must have its exact size, because
    // imageBytes decides by it whether a script's buffer is large enough.
    int64_t components = 0;
    switch (format) {
        case GL_ALPHA:
        case GL_LUMINANCE:
        case GL_RED:
        case GL_DEPTH_COMPONENT:
        case GL_STENCIL_INDEX:
            components = 1;
            break;
        case GL_LUMINANCE_ALPHA:
        case GL_RG:
            components = 2;
            break;
        case GL_RGB:
        case GL_BGR:
            components = 3;
            break;
        case GL_RGBA:
        case GL_BGRA:
            components = 4;
            break;
        default:
            return 0;
    }
    switch (type) {
        case GL_UNSIGNED_BYTE:
        case GL_BYTE:
            return components;
        case GL_UNSIGNED_SHORT:
        case GL_SHORT:
        case GL_HALF_FLOAT:
            return components * 2;
        case GL_UNSIGNED_INT:
        case GL_INT:
        case GL_FLOAT:
            return components * 4;
        // Packed types hold the whole pixel in one 16-bit value, so the component count plays no
        // part: GL_RGBA with GL_UNSIGNED_SHORT_4_4_4_4 is 2 bytes, not 8.
        case GL_UNSIGNED_SHORT_5_6_5:
        case GL_UNSIGNED_SHORT_4_4_4_4:
        case GL_UNSIGNED_SHORT_5_5_5_1:
            return 2;
        default:
            return 0;
    }
}

// The bytes GL reads (unpack) or writes (pack) for a width x height image,
// with the current row length, skips and alignment; -1 when unknown.
int64_t imageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type, bool pack) {
    // An image without area touches no memory. Negative sizes also count as 0 bytes here and are
    // left for GL to reject.
    if (width <= 0 || height <= 0) return 0;
    const int64_t pixel = pixelBytes(format, type);
    // Unknown is kept apart from 0 bytes: callers refuse a negative result, whereas 0 would let
    // any buffer pass.
    if (pixel == 0) return -1;
    // The layout is asked from GL at every call because a script can change it at any time through
    // the pixelStorei entry. Pack settings apply to glReadPixels, unpack settings to the texture
    // uploads.
    const int64_t alignment = glInteger(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT);
    const int64_t rowLength = glInteger(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH);
    const int64_t skipPixels = glInteger(pack ? GL_PACK_SKIP_PIXELS : GL_UNPACK_SKIP_PIXELS);
    const int64_t skipRows = glInteger(pack ? GL_PACK_SKIP_ROWS : GL_UNPACK_SKIP_ROWS);
    // A row length above 0 replaces the image width as the distance between rows; 0 means the rows
    // are as long as the image is wide.
    const int64_t rowPixels = rowLength > 0 ? rowLength : width;
    int64_t rowBytes = rowPixels * pixel;
    // Rounds the row up to the next multiple of the alignment: 9 bytes with alignment 4 become (9
    // + 3) / 4 * 4 = 12.
    if (alignment > 1) rowBytes = (rowBytes + alignment - 1) / alignment * alignment;
    // Every row before the last counts in full with its padding, the last one only up to its final
    // pixel. A 3 x 2 image of GL_RGB bytes with alignment 4 and no skips takes 1 * 12 + 3 * 3 = 21
    // bytes, not 24. Skipped rows and pixels lie before the image and so add to the total.
    return (skipRows + height - 1) * rowBytes + (skipPixels + width) * pixel;
}

// --- entries that make, delete and query objects ------------------------------------------

// One object made with a glGen* entry, its name pushed. `arguments` is what
// the entry's check takes (those of frame and render buffers take, and
// ignore, one number).
int pushGeneratedName(lua_State* L, const char* arguments, const char* entry, void (*generate)(GLsizei, GLuint*)) {
    checkArguments(L, 1, arguments, entry);
    // Starts at 0, which GL never hands out as a name, so a script gets 0 if the call writes
    // nothing.
    GLuint name = 0;
    generate(1, &name);
    lua_pushinteger(L, name);
    return 1;
}

// glGen* reserves a name; the object itself comes into being when the name is first bound. Until
// then the matching is* entry answers false for it.
int createBuffer(lua_State* L) { return pushGeneratedName(L, "", "glGenBuffers", glGenBuffers); }
int createTexture(lua_State* L) { return pushGeneratedName(L, "", "glGenTextures", glGenTextures); }
int createFramebuffer(lua_State* L) { return pushGeneratedName(L, "n", "glGenFramebuffers", glGenFramebuffers); }
int createRenderbuffer(lua_State* L) { return pushGeneratedName(L, "n", "glGenRenderbuffers", glGenRenderbuffers); }

int createProgram(lua_State* L) {
    checkArguments(L, 1, "", "glCreateProgram");
    // A program name is returned directly by GL, with 0 standing for failure, so the one-name
    // helper above does not fit.
    lua_pushinteger(L, glCreateProgram());
    return 1;
}

int createShader(lua_State* L) {
    checkArguments(L, 1, "n", "glCreateShader");
    // GL answers 0 for a shader type it does not know and records an error, which getError can
    // fetch; nothing is raised in the script.
    lua_pushinteger(L, glCreateShader(argumentAs<GLenum>(L, 1)));
    return 1;
}

// The glDelete* functions of this group take a count and an array, so the address of one local
// serves as an array of one. GL ignores the name 0 and names that are not in use, so deleting
// twice raises nothing.
template <class Delete>
int deleteOne(lua_State* L, const char* name, Delete remove) {
    checkArguments(L, 1, "n", name);
    const auto object = argumentAs<GLuint>(L, 1);
    remove(1, &object);
    return 0;
}

// Programs and shaders are missing from this group because their delete functions take the name
// itself; they are entries of the plain form further down.
int deleteBuffer(lua_State* L) { return deleteOne(L, "glDeleteBuffers", glDeleteBuffers); }
int deleteFramebuffer(lua_State* L) { return deleteOne(L, "glDeleteFramebuffers", glDeleteFramebuffers); }
int deleteRenderbuffer(lua_State* L) { return deleteOne(L, "glDeleteRenderbuffers", glDeleteRenderbuffers); }
int deleteTexture(lua_State* L) { return deleteOne(L, "glDeleteTextures", glDeleteTextures); }

// Turns the GLboolean into a Lua boolean. Pushing it as a number would not do, since 0 counts as
// true in Lua.
template <class Is>
int isObject(lua_State* L, const char* name, Is test) {
    checkArguments(L, 1, "n", name);
    lua_pushboolean(L, test(argumentAs<GLuint>(L, 1)) != GL_FALSE);
    return 1;
}

int isBuffer(lua_State* L) { return isObject(L, "glIsBuffer", glIsBuffer); }
int isFramebuffer(lua_State* L) { return isObject(L, "glIsFramebuffer", glIsFramebuffer); }
int isProgram(lua_State* L) { return isObject(L, "glIsProgram", glIsProgram); }
int isRenderbuffer(lua_State* L) { return isObject(L, "glIsRenderbuffer", glIsRenderbuffer); }
int isShader(lua_State* L) { return isObject(L, "glIsShader", glIsShader); }
int isTexture(lua_State* L) { return isObject(L, "glIsTexture", glIsTexture); }
// Takes a capability such as GL_BLEND and not an object name. It can share the helper because
// GLenum and GLuint are the same 32-bit type and the answer is a GLboolean as well.
int isEnabled(lua_State* L) { return isObject(L, "glIsEnabled", glIsEnabled); }

int checkFramebufferStatus(lua_State* L) {
    checkArguments(L, 1, "n", "glCheckFramebufferStatus");
    // The status is passed on as GL's number, to be compared with GL_FRAMEBUFFER_COMPLETE; it is 0
    // when the target itself was invalid.
    lua_pushinteger(L, glCheckFramebufferStatus(argumentAs<GLenum>(L, 1)));
    return 1;
}

int getError(lua_State* L) {
    checkArguments(L, 1, "", "glGetError");
    // Reading an error also clears it. What comes back may stem from any earlier call on the
    // context, the engine's own included, so a script that wants to test one call has to empty the
    // errors before it.
    lua_pushinteger(L, glGetError());
    return 1;
}

int releaseShaderCompiler(lua_State* L) {
    checkArguments(L, 1, "", "glReleaseShaderCompiler");
    return 0;
}

int clearDepthf(lua_State* L) {
    checkArguments(L, 1, "n", "glClearDepthf");
    // Calls the variant that takes a double, so the script's number is not narrowed to a float on
    // the way. The argument error still carries the name with the f.
    glClearDepth(lua_tonumber(L, 1));
    return 0;
}

int depthRangef(lua_State* L) {
    checkArguments(L, 1, "nn", "glDepthRangef");
    // The variant with double parameters again, as in clearDepthf.
    glDepthRange(lua_tonumber(L, 1), lua_tonumber(L, 2));
    return 0;
}

// Goes through the engine's GL:: function and not to GL directly. The argument keeps its low 16
// bits, so 65539 (65536 + 3) acts as 3.
int enableVertexAttribs(lua_State* L) {
    checkArguments(L, 1, "n", "glEnableVertexAttribs");
    GL::enableVertexAttribs(lowBits<uint16_t>(integerAt(L, 1)));
    return 0;
}

int getSupportedExtensions(lua_State* L) {
    checkArguments(L, 1, "", "glGetSupportedExtensions");
    // glGetString returns null when GL refuses the query, as a core profile does for
    // GL_EXTENSIONS. The script then gets an empty table.
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    lua_newtable(L);
    lua_Integer key = 1;
    for (const std::string& name : splitExtensionNames(text ? text : "")) {
        lua_pushlstring(L, name.data(), name.size());
        // lua_rawseti pops the name just pushed, so the result table is on top again for the next
        // round and for the return.
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

// A string argument that GL must receive: nil is refused.
const char* requiredString(lua_State* L, int index, const char* name) {
    // The "s" check lets nil through, and lua_tostring would turn it into a null pointer for GL. A
    // number is accepted and converted to a string in its stack slot. The returned pointer belongs
    // to that slot's value, which stays on the stack until the entry returns.
    if (lua_isnil(L, index)) argumentError(L, index, "string", name);
    return lua_tostring(L, index);
}

int bindAttribLocation(lua_State* L) {
    checkArguments(L, 1, "nns", "glBindAttribLocation");
    const char* attribute = requiredString(L, 3, "glBindAttribLocation");
    // GL applies the binding at the next link of the program; one that is already linked keeps its
    // locations until then.
    glBindAttribLocation(argumentAs<GLuint>(L, 1), argumentAs<GLuint>(L, 2), attribute);
    return 0;
}

int getAttribLocation(lua_State* L) {
    checkArguments(L, 1, "ns", "glGetAttribLocation");
    const char* attribute = requiredString(L, 2, "glGetAttribLocation");
    // GL answers -1 for a name that is not an active attribute. The result is signed, so the
    // script sees -1 and not a large positive number.
    lua_pushinteger(L, glGetAttribLocation(argumentAs<GLuint>(L, 1), attribute));
    return 1;
}

int getUniformLocation(lua_State* L) {
    checkArguments(L, 1, "ns", "glGetUniformLocation");
    const char* uniform = requiredString(L, 2, "glGetUniformLocation");
    // As for attributes, -1 means no such active uniform. GL silently ignores uniform calls made
    // with location -1, so a script may pass the result on untested.
    lua_pushinteger(L, glGetUniformLocation(argumentAs<GLuint>(L, 1), uniform));
    return 1;
}

int shaderSource(lua_State* L) {
    checkArguments(L, 1, "ns", "glShaderSource");
    const char* source = requiredString(L, 2, "glShaderSource");
    // With a null length array GL reads up to the first zero byte, so a source with an embedded
    // zero ends there. GL takes its own copy, and the Lua string need not outlive the call.
    glShaderSource(argumentAs<GLuint>(L, 1), 1, &source, nullptr);
    return 0;
}

// Parameter queries: room for the most values any parameter has, the first returned.
int getProgramParameter(lua_State* L) {
    checkArguments(L, 1, "nn", "glGetProgramiv");
    // Zeroed because GL writes nothing when it rejects the program or the parameter; the script
    // then reads 0.
    GLint values[16] = {};
    glGetProgramiv(argumentAs<GLuint>(L, 1), argumentAs<GLenum>(L, 2), values);
    lua_pushinteger(L, values[0]);
    return 1;
}

int getShaderParameter(lua_State* L) {
    checkArguments(L, 1, "nn", "glGetShaderiv");
    GLint values[16] = {};
    glGetShaderiv(argumentAs<GLuint>(L, 1), argumentAs<GLenum>(L, 2), values);
    lua_pushinteger(L, values[0]);
    return 1;
}

int getTexParameter(lua_State* L) {
    checkArguments(L, 1, "nn", "glGetTexParameterfv");
    // The float query serves integer parameters too, so a filter comes back as a number such as
    // 9729.0 for GL_LINEAR. Of a parameter with several values, such as the border colour, the
    // script gets the first component.
    GLfloat values[16] = {};
    glGetTexParameterfv(argumentAs<GLenum>(L, 1), argumentAs<GLenum>(L, 2), values);
    lua_pushnumber(L, values[0]);
    return 1;
}

// A log or source sized by a query; "" when GL reports nothing.
template <class Size, class Read>
int pushGLText(lua_State* L, GLuint object, GLenum lengthName, Size size, Read read) {
    GLint length = 0;
    size(object, lengthName, &length);
    // Also the way out when the object is invalid: the size query then writes nothing and length
    // keeps its 0.
    if (length <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // The length GL reports includes the terminator, so it is passed unchanged as the capacity of
    // the buffer.
    char* text = reinterpret_cast<char*>(zeros(L, static_cast<std::size_t>(length)));
    GLsizei written = 0;
    read(object, length, &written, text);
    // The written count leaves out the terminator. A log of "ok" reports length 3 and writes 2,
    // and the script gets a string of 2 characters. The buffer stays below the result on the
    // stack, and returning 1 hands over the top value alone.
    lua_pushlstring(L, text, static_cast<std::size_t>(written > 0 ? written : 0));
    return 1;
}

int getProgramInfoLog(lua_State* L) {
    checkArguments(L, 1, "n", "glGetProgramInfoLog");
    // The size query and the reader must belong to the same kind of object: glGetProgramiv with
    // program readers, glGetShaderiv with shader readers.
    return pushGLText(L, argumentAs<GLuint>(L, 1), GL_INFO_LOG_LENGTH, glGetProgramiv, glGetProgramInfoLog);
}

int getShaderInfoLog(lua_State* L) {
    checkArguments(L, 1, "n", "glGetShaderInfoLog");
    return pushGLText(L, argumentAs<GLuint>(L, 1), GL_INFO_LOG_LENGTH, glGetShaderiv, glGetShaderInfoLog);
}

int getShaderSource(lua_State* L) {
    checkArguments(L, 1, "n", "glGetShaderSource");
    return pushGLText(L, argumentAs<GLuint>(L, 1), GL_SHADER_SOURCE_LENGTH, glGetShaderiv, glGetShaderSource);
}

// Describes one attribute or uniform by its index, which counts from 0 and is not its location.
// The script receives three results in the order size, type, name.
template <class Get>
int getActive(lua_State* L, const char* name, GLenum maxLengthName, Get get) {
    checkArguments(L, 1, "nn", name);
    const auto program = argumentAs<GLuint>(L, 1);
    GLint maxLength = 0;
    glGetProgramiv(program, maxLengthName, &maxLength);
    // Room for the longest name the program has, terminator included. With no active entry the
    // length is 0, and the capacity is raised to 1 so that GL can still write a terminator.
    char* text = reinterpret_cast<char*>(zeros(L, static_cast<std::size_t>(maxLength > 0 ? maxLength : 1)));
    // Presets that GL leaves in place when the index is out of range; the script then sees the
    // size -1 and an empty name.
    GLint size = -1;
    GLenum type = 0xFFFFFFFFu;
    GLsizei written = 0;
    get(program, argumentAs<GLuint>(L, 2), maxLength > 0 ? maxLength : 1, &written, &size, &type, text);
    lua_pushinteger(L, size);
    lua_pushinteger(L, type);
    lua_pushlstring(L, text, static_cast<std::size_t>(written > 0 ? written : 0));
    return 3;
}

int getActiveAttrib(lua_State* L) {
    return getActive(L, "glGetActiveAttrib", GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, glGetActiveAttrib);
}

int getActiveUniform(lua_State* L) {
    return getActive(L, "glGetActiveUniform", GL_ACTIVE_UNIFORM_MAX_LENGTH, glGetActiveUniform);
}

int getAttachedShaders(lua_State* L) {
    checkArguments(L, 1, "n", "glGetAttachedShaders");
    const auto program = argumentAs<GLuint>(L, 1);
    GLint count = 0;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &count);
    // The count is used as a size and as a capacity below, so it must not be negative. An invalid
    // program leaves it at 0 and yields an empty table.
    if (count < 0) count = 0;
    auto* shaders = reinterpret_cast<GLuint*>(zeros(L, static_cast<std::size_t>(count) * sizeof(GLuint)));
    // Null for the number written, because the capacity passed is the attached count itself and
    // all of it is read below.
    glGetAttachedShaders(program, count, nullptr, shaders);
    lua_createtable(L, count, 0);
    for (GLint i = 0; i < count; ++i) {
        lua_pushinteger(L, shaders[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// The uniform at location l, its type found through the active uniform of
// index l. Storage holds 16 components, the most any type has.
int getUniform(lua_State* L) {
    checkArguments(L, 1, "nn", "glGetUniformfv");
    const auto program = argumentAs<GLuint>(L, 1);
    const auto location = argumentAs<GLint>(L, 2);
    GLint maxLength = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    char* name = reinterpret_cast<char*>(zeros(L, static_cast<std::size_t>(maxLength > 0 ? maxLength : 1)));
    GLint size = -1;
    // Matches no case below, so when the lookup finds nothing the switch falls to its default and
    // raises instead of reading with a made-up size.
    GLenum type = static_cast<GLenum>(-1);
    glGetActiveUniform(program, static_cast<GLuint>(location), maxLength > 0 ? maxLength : 1, nullptr, &size, &type,
                       name);
    int components = 0;
    switch (type) {
        case GL_INT:
        case GL_INT_VEC2:
        case GL_INT_VEC3:
        case GL_INT_VEC4: {
            GLint values[16] = {};
            glGetUniformiv(program, location, values);
            lua_createtable(L, 1, 0);
            lua_pushinteger(L, values[0]);
            lua_rawseti(L, -2, 1);
            return 1;
        }
        case GL_FLOAT:
            components = 1;
            break;
        case GL_FLOAT_VEC2:
            components = 2;
            break;
        case GL_FLOAT_VEC3:
            components = 3;
            break;
        case GL_FLOAT_VEC4:
        // A mat2 has 2 * 2 = 4 components, the same as a vec4. Matrices come back flat and column
        // by column, so a mat3 fills keys 1 to 9 with its first column in 1 to 3.
        case GL_FLOAT_MAT2:
            components = 4;
            break;
        case GL_FLOAT_MAT3:
            components = 9;
            break;
        case GL_FLOAT_MAT4:
            components = 16;
            break;
        default:
            // Booleans, samplers and the other types not listed end here too.
            return argumentError(L, 2, "a location of a number uniform", "glGetUniformfv");
    }
    GLfloat values[16] = {};
    glGetUniformfv(program, location, values);
    lua_createtable(L, components, 0);
    for (int i = 0; i < components; ++i) {
        lua_pushnumber(L, values[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// --- entries with arrays ----------------------------------------------------------------------

int bufferData(lua_State* L) {
    checkArguments(L, 1, "nntn", "glBufferData");
    // The second argument counts values, not bytes, and may exceed the table: n = 4 with {1, 2}
    // uploads 1, 2, 0, 0.
    const lua_Integer n = integerAt(L, 2);
    const auto* data = readArray<GLfloat>(L, 3, n);
    if (!data) return 0;
    // Each value is stored as a 4-byte float, so n = 3 gives a store of 12 bytes. The widening
    // comes before the multiplication, which therefore is not done in 32 bits on a 64-bit build.
    glBufferData(argumentAs<GLenum>(L, 1), static_cast<GLsizeiptr>(n) * 4, data, argumentAs<GLenum>(L, 4));
    return 0;
}

int bufferSubData(lua_State* L) {
    checkArguments(L, 1, "nnnt", "glBufferSubData");
    const lua_Integer n = integerAt(L, 3);
    const auto* data = readArray<GLfloat>(L, 4, n);
    if (!data) return 0;
    // The offset counts floats like the length does: 2 starts at byte 8. GL itself refuses a range
    // that goes beyond the buffer's store.
    glBufferSubData(argumentAs<GLenum>(L, 1), static_cast<GLintptr>(integerAt(L, 2)) * 4,
                    static_cast<GLsizeiptr>(n) * 4, data);
    return 0;
}

int compressedTexImage2D(lua_State* L) {
    checkArguments(L, 1, "nnnnnnnnt", "glCompressedTexImage2D");
    const lua_Integer n = integerAt(L, 8);
    const GLsizei imageSize = integerAt(L, 7);
    // The data are n floats of 4 bytes, so the image size in bytes may reach n * 4: with n = 4, 16
    // passes and 17 is refused. A negative n skips the test because readArray then returns null
    // and nothing is called.
    if (n >= 0 && (imageSize < 0 || imageSize > n * 4))
        return argumentError(L, 7, "an image size within the data", "glCompressedTexImage2D");
    const auto* data = readArray<GLfloat>(L, 9, n);
    if (!data) return 0;
    glCompressedTexImage2D(argumentAs<GLenum>(L, 1), integerAt(L, 2), argumentAs<GLenum>(L, 3), integerAt(L, 4),
                           integerAt(L, 5), integerAt(L, 6), imageSize, data);
    return 0;
}

int compressedTexSubImage2D(lua_State* L) {
    checkArguments(L, 1, "nnnnnnnnnt", "glCompressedTexSubImage2D");
    const lua_Integer n = integerAt(L, 9);
    const GLsizei imageSize = integerAt(L, 8);
    // The same bound as in compressedTexImage2D, with the arguments one place further on.
    if (n >= 0 && (imageSize < 0 || imageSize > n * 4))
        return argumentError(L, 8, "an image size within the data", "glCompressedTexSubImage2D");
    const auto* data = readArray<GLfloat>(L, 10, n);
    if (!data) return 0;
    glCompressedTexSubImage2D(argumentAs<GLenum>(L, 1), integerAt(L, 2), integerAt(L, 3), integerAt(L, 4),
                              integerAt(L, 5), integerAt(L, 6), argumentAs<GLenum>(L, 7), imageSize, data);
    return 0;
}

// Without bytes (n = 0) the texture gets storage and no pixels.
int texImage2D(lua_State* L) {
    checkArguments(L, 1, "nnnnnnnnnt", "glTexImage2D");
    const GLsizei width = integerAt(L, 4);
    const GLsizei height = integerAt(L, 5);
    const auto format = argumentAs<GLenum>(L, 7);
    const auto type = argumentAs<GLenum>(L, 8);
    const lua_Integer n = integerAt(L, 9);
    // With data, the bytes must cover what GL will read under the current unpack settings. A 2 x 2
    // GL_RGBA image of bytes needs 16, so n = 15 is refused; more than needed is accepted and the
    // surplus is not read.
    if (n > 0) {
        const int64_t needed = imageBytes(width, height, format, type, false);
        if (needed < 0 || needed > n) return argumentError(L, 9, "as many bytes as the image has", "glTexImage2D");
    }
    // Two cases leave this null: n = 0, which goes on to GL, and a negative n, which the next line
    // stops.
    const auto* pixels = n > 0 ? readArray<uint8_t>(L, 10, n) : nullptr;
    if (n < 0) return 0;
    glTexImage2D(argumentAs<GLenum>(L, 1), integerAt(L, 2), integerAt(L, 3), width, height, integerAt(L, 6), format,
                 type, pixels);
    return 0;
}

// Uploads `count` zero bytes (which must cover the rectangle) and returns them.
int texSubImage2D(lua_State* L) {
    checkArguments(L, 1, "nnnnnnnnn", "glTexSubImage2D");
    const GLsizei width = integerAt(L, 5);
    const GLsizei height = integerAt(L, 6);
    const auto format = argumentAs<GLenum>(L, 7);
    const auto type = argumentAs<GLenum>(L, 8);
    const lua_Integer count = integerAt(L, 9);
    // No bytes, no upload: the script gets an empty table and GL is not called.
    if (count <= 0) {
        lua_newtable(L);
        return 1;
    }
    const int64_t needed = imageBytes(width, height, format, type, false);
    // Tested before the buffer is made, so a refused call allocates nothing.
    if (needed < 0 || needed > count)
        return argumentError(L, 9, "as many bytes as the rectangle has", "glTexSubImage2D");
    const unsigned char* pixels = zeros(L, static_cast<std::size_t>(count));
    glTexSubImage2D(argumentAs<GLenum>(L, 1), integerAt(L, 2), integerAt(L, 3), integerAt(L, 4), width, height, format,
                    type, pixels);
    lua_createtable(L, static_cast<int>(count), 0);
    for (lua_Integer i = 0; i < count; ++i) {
        lua_pushinteger(L, 0);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int readPixels(lua_State* L) {
    checkArguments(L, 1, "nnnnnnn", "glReadPixels");
    const GLsizei width = integerAt(L, 3);
    const GLsizei height = integerAt(L, 4);
    const auto format = argumentAs<GLenum>(L, 5);
    const auto type = argumentAs<GLenum>(L, 6);
    const lua_Integer length = integerAt(L, 7);
    // Without room for a single byte there is nothing to read, and the answer is an empty table.
    if (length <= 0) {
        lua_newtable(L);
        return 1;
    }
    // GL writes here, so too small a length would overrun the buffer. Pack settings count: 3 x 2
    // GL_RGB bytes with the default alignment of 4 need a length of 21.
    const int64_t needed = imageBytes(width, height, format, type, true);
    if (needed < 0 || needed > length) return argumentError(L, 7, "as many bytes as the pixels have", "glReadPixels");
    unsigned char* bytes = zeros(L, static_cast<std::size_t>(length));
    glReadPixels(integerAt(L, 1), integerAt(L, 2), width, height, format, type, bytes);
    lua_createtable(L, static_cast<int>(length), 0);
    for (lua_Integer i = 0; i < length; ++i) {
        // The table holds raw bytes whatever the type, so a GL_RGBA pixel of GL_FLOAT fills 16
        // entries. Row padding is included, and entries beyond what GL wrote stay 0.
        lua_pushinteger(L, bytes[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// uniform{N}fv / uniform{N}iv (location, count, n, values): count vectors of
// N components must lie within the n values.
template <class E, int N, class Set>
int uniformVector(lua_State* L, const char* name, Set set) {
    checkArguments(L, 1, "nnnt", name);
    const GLsizei count = integerAt(L, 2);
    const lua_Integer n = integerAt(L, 3);
    // With N = 3 and count = 2, n = 6 passes and n = 5 is refused. The product is taken in 64
    // bits, since a count near the 32-bit limit times N would overflow. A count of 0 or less needs
    // no values and is left to GL.
    if (n >= 0 && count > 0 && static_cast<int64_t>(count) * N > n)
        return argumentError(L, 2, "a count within the values", name);
    const E* values = readArray<E>(L, 4, n);
    if (!values) return 0;
    set(integerAt(L, 1), count, values);
    return 0;
}

// E must be the element type of the GL function's pointer; a wrong pairing does not compile. N is
// not covered by that and has to match the digit in the name, because the bounds test rests on it.
int uniform1fv(lua_State* L) { return uniformVector<GLfloat, 1>(L, "glUniform1fv", glUniform1fv); }
int uniform2fv(lua_State* L) { return uniformVector<GLfloat, 2>(L, "glUniform2fv", glUniform2fv); }
int uniform3fv(lua_State* L) { return uniformVector<GLfloat, 3>(L, "glUniform3fv", glUniform3fv); }
int uniform4fv(lua_State* L) { return uniformVector<GLfloat, 4>(L, "glUniform4fv", glUniform4fv); }
// The same with integer elements, each truncated to 32 bits on reading. Samplers are set through
// the integer forms as well.
int uniform1iv(lua_State* L) { return uniformVector<GLint, 1>(L, "glUniform1iv", glUniform1iv); }
int uniform2iv(lua_State* L) { return uniformVector<GLint, 2>(L, "glUniform2iv", glUniform2iv); }
int uniform3iv(lua_State* L) { return uniformVector<GLint, 3>(L, "glUniform3iv", glUniform3iv); }
int uniform4iv(lua_State* L) { return uniformVector<GLint, 4>(L, "glUniform4iv", glUniform4iv); }

// uniformMatrix{N}fv (location, transpose, n, values): one matrix of N x N.
template <int N, class Set>
int uniformMatrix(lua_State* L, const char* name, const char* kinds, Set set) {
    checkArguments(L, 1, kinds, name);
    const lua_Integer n = integerAt(L, 3);
    // A 3 x 3 matrix needs n = 9, so 8 is refused. Values beyond N * N are read from the table but
    // not used, as the count passed to GL is fixed at 1.
    if (n >= 0 && n < N * N) return argumentError(L, 3, "the values of a whole matrix", name);
    // The second letter of the check string says how transpose arrives. The difference matters for
    // 0: as a number it means GL_FALSE, but lua_toboolean takes it for true.
    const GLboolean transpose = kinds[1] == 'b' ? static_cast<GLboolean>(lua_toboolean(L, 2) ? GL_TRUE : GL_FALSE)
                                                : argumentAs<GLboolean>(L, 2);
    const GLfloat* values = readArray<GLfloat>(L, 4, n);
    if (!values) return 0;
    set(integerAt(L, 1), 1, transpose, values);
    return 0;
}

// The 2 x 2 and 3 x 3 entries take transpose as a number, the 4 x 4 entry as a Lua boolean. The
// strings both drive the argument check and steer the conversion in uniformMatrix.
int uniformMatrix2fv(lua_State* L) { return uniformMatrix<2>(L, "glUniformMatrix2fv", "nnnt", glUniformMatrix2fv); }
int uniformMatrix3fv(lua_State* L) { return uniformMatrix<3>(L, "glUniformMatrix3fv", "nnnt", glUniformMatrix3fv); }
int uniformMatrix4fv(lua_State* L) { return uniformMatrix<4>(L, "glUniformMatrix4fv", "nbnt", glUniformMatrix4fv); }

// vertexAttrib{N}fv (index, n, values): N values must be there.
template <int N, class Set>
int vertexAttribVector(lua_State* L, const char* name, Set set) {
    checkArguments(L, 1, "nnt", name);
    const lua_Integer n = integerAt(L, 2);
    // GL reads exactly N floats through the pointer, without a count of its own. For N = 4, n = 3
    // would make it read past the values, while n = 5 just leaves one unused.
    if (n >= 0 && n < N) return argumentError(L, 2, "as many values as the attribute has", name);
    const GLfloat* values = readArray<GLfloat>(L, 3, n);
    if (!values) return 0;
    set(argumentAs<GLuint>(L, 1), values);
    return 0;
}

// These set the constant value that an attribute has while its array is disabled. N must match the
// digit in the function's name, as the pointer type is the same for all four.
int vertexAttrib1fv(lua_State* L) { return vertexAttribVector<1>(L, "glVertexAttrib1fv", glVertexAttrib1fv); }
int vertexAttrib2fv(lua_State* L) { return vertexAttribVector<2>(L, "glVertexAttrib2fv", glVertexAttrib2fv); }
int vertexAttrib3fv(lua_State* L) { return vertexAttribVector<3>(L, "glVertexAttrib3fv", glVertexAttrib3fv); }
int vertexAttrib4fv(lua_State* L) { return vertexAttribVector<4>(L, "glVertexAttrib4fv", glVertexAttrib4fv); }

// True when an enabled attribute reads memory instead of a buffer. Scripts
// cannot point GL at memory (below), so such an attribute is what the engine's
// own drawing left behind, and a script's count would make GL read past it.
bool readsEngineMemory() {
    const GLint attributes = glInteger(GL_MAX_VERTEX_ATTRIBS);
    for (GLint i = 0; i < attributes; ++i) {
        GLint enabled = 0;
        glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        // A disabled attribute takes its constant value and reads no array, so its binding is of
        // no interest.
        if (!enabled) continue;
        GLint buffer = 0;
        // The binding asked for is the one recorded for this attribute when its pointer was set,
        // not the array buffer bound now; 0 means the pointer is a memory address.
        glGetVertexAttribiv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        if (buffer == 0) return true;
    }
    return false;
}

int drawArrays(lua_State* L) {
    checkArguments(L, 1, "nnn", "glDrawArrays");
    // Tested at each draw, because the attribute state can change between two calls. The error
    // names argument 1 although no argument is at fault; the message carries the cause.
    if (readsEngineMemory()) return argumentError(L, 1, "enabled attributes in array buffers", "glDrawArrays");
    glDrawArrays(argumentAs<GLenum>(L, 1), integerAt(L, 2), integerAt(L, 3));
    return 0;
}

// Only from a bound array buffer: a script has no memory of its own to point
// GL at. The sixth number is the byte offset into that buffer.
int vertexAttribPointer(lua_State* L) {
    checkArguments(L, 1, "nnnbnn", "glVertexAttribPointer");
    // With no buffer bound GL would take the last argument as an address. With one bound it is an
    // offset: 12 starts after three floats.
    if (glInteger(GL_ARRAY_BUFFER_BINDING) == 0)
        return argumentError(L, 6, "an offset into a bound array buffer", "glVertexAttribPointer");
    // Widened to the size of a pointer first, so the cast below does not go straight from 32 bits
    // to a pointer.
    const auto offset = static_cast<std::intptr_t>(integerAt(L, 6));
    glVertexAttribPointer(argumentAs<GLuint>(L, 1), integerAt(L, 2), argumentAs<GLenum>(L, 3),
                          lua_toboolean(L, 4) ? GL_TRUE : GL_FALSE, integerAt(L, 5),
                          reinterpret_cast<const void*>(offset));
    return 0;
}

// Indices from the table (count of them must be there), or, with n = 0, from
// the bound element buffer (which must exist).
int drawElements(lua_State* L) {
    checkArguments(L, 1, "nnnnT", "glDrawElements");
    const auto mode = argumentAs<GLenum>(L, 1);
    const GLsizei count = integerAt(L, 2);
    const auto type = argumentAs<GLenum>(L, 3);
    const lua_Integer n = integerAt(L, 4);
    // An unknown type ends the call quietly, with no error. The type has to be known here because
    // it selects the element width for reading the table below.
    if (type != GL_UNSIGNED_INT && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_BYTE) return 0;
    if (n == 0) {
        // With no element buffer bound the null pointer below would be an address; with one bound
        // it means offset 0, so the indices start at the beginning of the buffer.
        if (glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING) == 0)
            return argumentError(L, 4, "indices or a bound element buffer", "glDrawElements");
        if (readsEngineMemory()) return argumentError(L, 1, "enabled attributes in array buffers", "glDrawElements");
        glDrawElements(mode, count, type, nullptr);
        return 0;
    }
    // The table is not needed when n is 0, so it is insisted on only here. Without this test
    // readArray would fail on nil with Lua's own indexing error.
    if (!lua_istable(L, 5)) return argumentError(L, 5, "table", "glDrawElements");
    // GL reads count indices, so count = 6 needs n of at least 6. A negative n passes and ends at
    // the null check below.
    if (n > 0 && count > n) return argumentError(L, 2, "a count within the indices", "glDrawElements");
    const void* indices = nullptr;
    if (type == GL_UNSIGNED_INT) {
        indices = readArray<uint32_t>(L, 5, n);
    } else if (type == GL_UNSIGNED_SHORT) {
        // The elements must have the width that the type announces. An index too large for it
        // wraps: 65536 as an unsigned short becomes 0.
        indices = readArray<uint16_t>(L, 5, n);
    } else {
        indices = readArray<uint8_t>(L, 5, n);
    }
    if (!indices) return 0;
    // Asked after the table has been read, since reading can run a script's __index function and
    // that may change the attributes.
    if (readsEngineMemory()) return argumentError(L, 1, "enabled attributes in array buffers", "glDrawElements");
    // Client indices: an element buffer bound now would turn them into an offset.
    const GLint elementBuffer = glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    // The binding is taken away just for this draw and put back after it, so the script and the
    // engine find the element buffer they had bound. The indices are read during the call, so
    // their buffer may be collected once the entry has returned.
    if (elementBuffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDrawElements(mode, count, type, indices);
    if (elementBuffer) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(elementBuffer));
    return 0;
}

// --- entries of the plain form ---------------------------------------------------------------

#define STAGE2D_GL_PLAIN(entry, function) \
    int entry(lua_State* L) { return plain(L, #function, function); }

// The macro puts the function's name in quotes before expansion, so errors say glActiveTexture
// even though epoxy defines that name as a macro for its own function pointer. The form fits
// functions whose parameters are all numbers; one with a pointer parameter does not compile here.
// GLboolean parameters, as in colorMask and depthMask, are also taken as numbers and not as Lua
// booleans.
STAGE2D_GL_PLAIN(activeTexture, glActiveTexture)
STAGE2D_GL_PLAIN(attachShader, glAttachShader)
STAGE2D_GL_PLAIN(bindBuffer, glBindBuffer)
STAGE2D_GL_PLAIN(bindFramebuffer, glBindFramebuffer)
STAGE2D_GL_PLAIN(bindRenderbuffer, glBindRenderbuffer)
STAGE2D_GL_PLAIN(bindTexture, glBindTexture)
STAGE2D_GL_PLAIN(blendColor, glBlendColor)
STAGE2D_GL_PLAIN(blendEquation, glBlendEquation)
STAGE2D_GL_PLAIN(blendEquationSeparate, glBlendEquationSeparate)
STAGE2D_GL_PLAIN(blendFunc, glBlendFunc)
STAGE2D_GL_PLAIN(blendFuncSeparate, glBlendFuncSeparate)
STAGE2D_GL_PLAIN(clear, glClear)
STAGE2D_GL_PLAIN(clearColor, glClearColor)
STAGE2D_GL_PLAIN(clearStencil, glClearStencil)
STAGE2D_GL_PLAIN(colorMask, glColorMask)
STAGE2D_GL_PLAIN(compileShader, glCompileShader)
STAGE2D_GL_PLAIN(copyTexImage2D, glCopyTexImage2D)
STAGE2D_GL_PLAIN(copyTexSubImage2D, glCopyTexSubImage2D)
STAGE2D_GL_PLAIN(cullFace, glCullFace)
STAGE2D_GL_PLAIN(deleteProgram, glDeleteProgram)
STAGE2D_GL_PLAIN(deleteShader, glDeleteShader)
STAGE2D_GL_PLAIN(depthFunc, glDepthFunc)
STAGE2D_GL_PLAIN(depthMask, glDepthMask)
STAGE2D_GL_PLAIN(detachShader, glDetachShader)
STAGE2D_GL_PLAIN(disable, glDisable)
STAGE2D_GL_PLAIN(disableVertexAttribArray, glDisableVertexAttribArray)
STAGE2D_GL_PLAIN(enable, glEnable)
STAGE2D_GL_PLAIN(enableVertexAttribArray, glEnableVertexAttribArray)
STAGE2D_GL_PLAIN(finish, glFinish)
STAGE2D_GL_PLAIN(flush, glFlush)
STAGE2D_GL_PLAIN(framebufferRenderbuffer, glFramebufferRenderbuffer)
STAGE2D_GL_PLAIN(framebufferTexture2D, glFramebufferTexture2D)
STAGE2D_GL_PLAIN(frontFace, glFrontFace)
STAGE2D_GL_PLAIN(generateMipmap, glGenerateMipmap)
STAGE2D_GL_PLAIN(hint, glHint)
STAGE2D_GL_PLAIN(lineWidth, glLineWidth)
STAGE2D_GL_PLAIN(linkProgram, glLinkProgram)
STAGE2D_GL_PLAIN(pixelStorei, glPixelStorei)
STAGE2D_GL_PLAIN(polygonOffset, glPolygonOffset)
STAGE2D_GL_PLAIN(renderbufferStorage, glRenderbufferStorage)
STAGE2D_GL_PLAIN(sampleCoverage, glSampleCoverage)
STAGE2D_GL_PLAIN(scissor, glScissor)
STAGE2D_GL_PLAIN(stencilFunc, glStencilFunc)
STAGE2D_GL_PLAIN(stencilFuncSeparate, glStencilFuncSeparate)
STAGE2D_GL_PLAIN(stencilMask, glStencilMask)
STAGE2D_GL_PLAIN(stencilMaskSeparate, glStencilMaskSeparate)
STAGE2D_GL_PLAIN(stencilOp, glStencilOp)
STAGE2D_GL_PLAIN(stencilOpSeparate, glStencilOpSeparate)
STAGE2D_GL_PLAIN(texParameterf, glTexParameterf)
STAGE2D_GL_PLAIN(texParameteri, glTexParameteri)
STAGE2D_GL_PLAIN(uniform1f, glUniform1f)
STAGE2D_GL_PLAIN(uniform1i, glUniform1i)
STAGE2D_GL_PLAIN(uniform2f, glUniform2f)
STAGE2D_GL_PLAIN(uniform2i, glUniform2i)
STAGE2D_GL_PLAIN(uniform3f, glUniform3f)
STAGE2D_GL_PLAIN(uniform3i, glUniform3i)
STAGE2D_GL_PLAIN(uniform4f, glUniform4f)
STAGE2D_GL_PLAIN(uniform4i, glUniform4i)
STAGE2D_GL_PLAIN(useProgram, glUseProgram)
STAGE2D_GL_PLAIN(validateProgram, glValidateProgram)
STAGE2D_GL_PLAIN(vertexAttrib1f, glVertexAttrib1f)
STAGE2D_GL_PLAIN(vertexAttrib2f, glVertexAttrib2f)
STAGE2D_GL_PLAIN(vertexAttrib3f, glVertexAttrib3f)
STAGE2D_GL_PLAIN(vertexAttrib4f, glVertexAttrib4f)
STAGE2D_GL_PLAIN(viewport, glViewport)

#undef STAGE2D_GL_PLAIN

}  // namespace

// Fills the table from a list of script name and function. The keys are what scripts see and often
// differ from the function's name by a leading underscore; changing one breaks scripts that use
// it. The compiler does not notice a key paired with the wrong function, since all entries have
// the same type.
void registerGLTable(lua_State* L) {
    static const luaL_Reg entries[] = {
        {"getSupportedExtensions", getSupportedExtensions},
        {"activeTexture", activeTexture},
        {"_attachShader", attachShader},
        {"_bindAttribLocation", bindAttribLocation},
        {"_bindBuffer", bindBuffer},
        {"_bindFramebuffer", bindFramebuffer},
        {"_bindRenderbuffer", bindRenderbuffer},
        {"_bindTexture", bindTexture},
        {"blendColor", blendColor},
        {"blendEquation", blendEquation},
        {"blendEquationSeparate", blendEquationSeparate},
        {"blendFunc", blendFunc},
        {"blendFuncSeparate", blendFuncSeparate},
        {"bufferData", bufferData},
        {"bufferSubData", bufferSubData},
        {"checkFramebufferStatus", checkFramebufferStatus},
        {"clear", clear},
        {"clearColor", clearColor},
        {"clearDepthf", clearDepthf},
        {"clearStencil", clearStencil},
        {"colorMask", colorMask},
        {"_compileShader", compileShader},
        {"compressedTexImage2D", compressedTexImage2D},
        {"compressedTexSubImage2D", compressedTexSubImage2D},
        {"copyTexImage2D", copyTexImage2D},
        {"copyTexSubImage2D", copyTexSubImage2D},
        {"_createProgram", createProgram},
        {"_createShader", createShader},
        {"cullFace", cullFace},
        {"_deleteBuffer", deleteBuffer},
        {"_deleteFramebuffer", deleteFramebuffer},
        {"_deleteProgram", deleteProgram},
        {"_deleteRenderbuffer", deleteRenderbuffer},
        {"_deleteShader", deleteShader},
        {"_deleteTexture", deleteTexture},
        {"depthFunc", depthFunc},
        {"depthMask", depthMask},
        {"depthRangef", depthRangef},
        {"detachShader", detachShader},
        {"disable", disable},
        {"disableVertexAttribArray", disableVertexAttribArray},
        {"drawArrays", drawArrays},
        {"drawElements", drawElements},
        {"enable", enable},
        {"enableVertexAttribArray", enableVertexAttribArray},
        {"finish", finish},
        {"flush", flush},
        {"framebufferRenderbuffer", framebufferRenderbuffer},
        {"framebufferTexture2D", framebufferTexture2D},
        {"frontFace", frontFace},
        {"_createBuffer", createBuffer},
        {"_createFramebuffer", createFramebuffer},
        {"_createRenderbuffer", createRenderbuffer},
        {"_createTexture", createTexture},
        {"generateMipmap", generateMipmap},
        {"_getActiveAttrib", getActiveAttrib},
        {"_getActiveUniform", getActiveUniform},
        {"_getAttachedShaders", getAttachedShaders},
        {"_getAttribLocation", getAttribLocation},
        {"getError", getError},
        {"_getProgramInfoLog", getProgramInfoLog},
        {"_getProgramParameter", getProgramParameter},
        {"_getShaderInfoLog", getShaderInfoLog},
        {"_getShaderSource", getShaderSource},
        {"_getShaderParameter", getShaderParameter},
        {"getTexParameter", getTexParameter},
        {"_getUniformLocation", getUniformLocation},
        {"_getUniform", getUniform},
        {"hint", hint},
        {"isBuffer", isBuffer},
        {"isEnabled", isEnabled},
        {"isFramebuffer", isFramebuffer},
        {"isProgram", isProgram},
        {"isRenderbuffer", isRenderbuffer},
        {"isShader", isShader},
        {"isTexture", isTexture},
        {"lineWidth", lineWidth},
        {"_linkProgram", linkProgram},
        {"pixelStorei", pixelStorei},
        {"polygonOffset", polygonOffset},
        {"readPixels", readPixels},
        {"releaseShaderCompiler", releaseShaderCompiler},
        {"renderbufferStorage", renderbufferStorage},
        {"sampleCoverage", sampleCoverage},
        {"scissor", scissor},
        {"_shaderSource", shaderSource},
        {"stencilFunc", stencilFunc},
        {"stencilFuncSeparate", stencilFuncSeparate},
        {"stencilMask", stencilMask},
        {"stencilMaskSeparate", stencilMaskSeparate},
        {"stencilOp", stencilOp},
        {"stencilOpSeparate", stencilOpSeparate},
        {"_texImage2D", texImage2D},
        {"texParameterf", texParameterf},
        {"texParameteri", texParameteri},
        {"_texSubImage2D", texSubImage2D},
        {"uniform1f", uniform1f},
        {"uniform1fv", uniform1fv},
        {"uniform1i", uniform1i},
        {"uniform1iv", uniform1iv},
        {"uniform2f", uniform2f},
        {"uniform2fv", uniform2fv},
        {"uniform2i", uniform2i},
        {"uniform2iv", uniform2iv},
        {"uniform3f", uniform3f},
        {"uniform3fv", uniform3fv},
        {"uniform3i", uniform3i},
        {"uniform3iv", uniform3iv},
        {"uniform4f", uniform4f},
        {"uniform4fv", uniform4fv},
        {"uniform4i", uniform4i},
        {"uniform4iv", uniform4iv},
        {"uniformMatrix2fv", uniformMatrix2fv},
        {"uniformMatrix3fv", uniformMatrix3fv},
        {"uniformMatrix4fv", uniformMatrix4fv},
        {"_useProgram", useProgram},
        {"_validateProgram", validateProgram},
        {"vertexAttrib1f", vertexAttrib1f},
        {"vertexAttrib1fv", vertexAttrib1fv},
        {"vertexAttrib2f", vertexAttrib2f},
        {"vertexAttrib2fv", vertexAttrib2fv},
        {"vertexAttrib3f", vertexAttrib3f},
        {"vertexAttrib3fv", vertexAttrib3fv},
        {"vertexAttrib4f", vertexAttrib4f},
        {"vertexAttrib4fv", vertexAttrib4fv},
        {"vertexAttribPointer", vertexAttribPointer},
        {"viewport", viewport},
        {"glEnableVertexAttribs", enableVertexAttribs},
    };
    // The number has to be changed along with the list, so an entry dropped by accident stops the
    // build. A key listed twice is not noticed: the later function would replace the earlier one.
    static_assert(sizeof entries / sizeof entries[0] == 128, "the gl table has 128 entries");
    tolua_module(L, "gl", 0);
    // Makes the module's table the target of the tolua_function calls. The matching
    // tolua_endmodule takes it off the stack again, so the two must stay paired.
    tolua_beginmodule(L, "gl");
    for (const luaL_Reg& entry : entries) tolua_function(L, entry.name, entry.func);
    tolua_endmodule(L);
}

}  // namespace stage2d::bindings
