/*
 * Keeps the values to be sent to one GLProgram: uniform values by location, attribute values by
 * name and a texture unit for each sampler name. Setters look up an entry and hand it the value;
 * apply then makes the program current, sets its built-in uniforms and applies the stored
 * attributes and uniforms. Lookups and sends first call updateUniformsAndAttributes, which matches
 * the entries to the program's records again by name when the state is marked dirty. Uniforms with
 * an auto binding are instead offered to a process-wide list of resolvers once a node is bound.
 */
#include "renderer/gl/GLProgramState.h"

#include <algorithm>
#include <new>
#include <vector>

#include "foundation/base/AutoreleasedOrNull.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/GLTexture.h"
#include "renderer/gl/ProgramStateCache.h"

namespace stage2d {

// The setters pass vectors to UniformValue as float pointers, so padding would shift the
// components. Two Vec3 values, for example, have to be exactly six consecutive floats.
static_assert(sizeof(Vec2) == 2 * sizeof(float) && sizeof(Vec3) == 3 * sizeof(float) &&
                  sizeof(Vec4) == 4 * sizeof(float),
              "vector arrays are sent to GL as packed floats");

namespace {

std::vector<GLProgramState::AutoBindingResolver*>& resolvers() {
    // Built on first use, so a resolver that is a static object of another source file can
    // register whatever the initialization order. The list is then also destroyed after that
    // resolver, whose destructor still needs it.
    static std::vector<GLProgramState::AutoBindingResolver*> list;
    return list;
}

}  // namespace

// The position in the list matters: applyAutoBinding asks resolvers in the order they were
// constructed.
GLProgramState::AutoBindingResolver::AutoBindingResolver() { resolvers().push_back(this); }

GLProgramState::AutoBindingResolver::~AutoBindingResolver() {
    auto& list = resolvers();
    const auto found = std::find(list.begin(), list.end(), this);
    if (found != list.end()) {
        list.erase(found);
    }
}

// ---- creation -------------------------------------------------------------------

GLProgramState* GLProgramState::create(GLProgram* program) {
    auto* state = new (std::nothrow) GLProgramState();
    return autoreleasedOrNull(state, state && state->init(program));
}

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program) {
    ProgramStateCache* cache = ProgramStateCache::getInstance();
    return cache ? cache->getProgramState(program) : nullptr;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& key) {
    GLProgramCache* programs = GLProgramCache::getInstance();
    GLProgram* program = programs ? programs->getGLProgram(key) : nullptr;
    // An unknown key ends here with null and is not passed on to the state cache.
    return program ? getOrCreateWithGLProgram(program) : nullptr;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& key, GLTexture* texture) {
    // A non-zero alpha texture name means that the alpha comes from a second texture, which the
    // ordinary programs do not sample. Three keys are swapped for their ETC1AS counterparts, and
    // the grayscale key goes to the NO_MVP gray one. Other keys are used unchanged, as they are
    // for a null texture.
    if (texture && texture->getAlphaTextureName() != 0) {
        if (key == GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR) {
            return getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR);
        }
        if (key == GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP) {
            return getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR_NO_MVP);
        }
        if (key == GLProgram::SHADER_NAME_POSITION_GRAYSCALE) {
            return getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY_NO_MVP);
        }
    }
    return getOrCreateWithGLProgramName(key);
}

GLProgramState* GLProgramState::getOrCreateWithShaders(const std::string& vertexFile, const std::string& fragmentFile,
                                                       const std::string& compileTimeDefines) {
    GLProgramCache* programs = GLProgramCache::getInstance();
    if (!programs) {
        return nullptr;
    }
    // The defines are part of the key as plain text: "a.vert", "a.frag" and "A;B" give
    // "a.vert+a.frag+A;B", while "B;A" makes another key and so a second program.
    const std::string key = vertexFile + "+" + fragmentFile + "+" + compileTimeDefines;
    GLProgram* program = programs->getGLProgram(key);
    if (!program) {
        program = GLProgram::createWithFilenames(vertexFile, fragmentFile, "", compileTimeDefines);
        if (!program) {
            return nullptr;
        }
        // The new program is autoreleased; the reference that the cache takes here keeps it for
        // later calls with the same key.
        programs->addGLProgram(program, key);
    }
    // Each call makes a state of its own, so callers share the compiled program but not the
    // uniform values.
    return create(program);
}

GLProgramState::GLProgramState() = default;

GLProgramState::~GLProgramState() {
    // The values hold pointers to the program and its records, so they go while the program is
    // still alive.
    _uniforms.clear();
    _attributes.clear();
    if (_program) {
        _program->release();
    }
}

// Expects a state without a program and with empty maps: _program is overwritten without a
// release, and emplace would keep old entries. setGLProgram therefore calls resetGLProgram first.
// On null it returns false and changes nothing.
bool GLProgramState::init(GLProgram* program) {
    if (!program) {
        return false;
    }
    _program = program;
    _program->retain();
    // The values point at the records inside the program's own maps, not at copies. Growth of an
    // unordered_map leaves such pointers valid, but erasing a record does not; relink then has to
    // supply new ones.
    for (const auto& [name, info] : _program->getVertexAttribs()) {
        _attributes.emplace(name, VertexAttribValue(&info));
    }
    for (const auto& [name, info] : _program->getUniforms()) {
        _uniforms.emplace(info.location, UniformValue(&info, _program));
        _uniformsByName[name] = info.location;
    }
    return true;
}

GLProgramState* GLProgramState::clone() const {
    auto* copy = new (std::nothrow) GLProgramState();
    if (!copy) {
        return nullptr;
    }
    copy->_program = _program;
    if (_program) {
        _program->retain();
    }
    // The copy starts with the same values and texture units, and changes to its maps do not reach
    // this state. The node binding is not copied, so the copied auto bindings are next applied
    // when the copy gets a node.
    copy->_attributes = _attributes;
    copy->_vertexAttribsFlags = _vertexAttribsFlags;
    copy->_uniformsByName = _uniformsByName;
    copy->_uniforms = _uniforms;
    copy->_uniformAttributeValueDirty = _uniformAttributeValueDirty;
    copy->_textureUnitIndex = _textureUnitIndex;
    copy->_boundTextureUnits = _boundTextureUnits;
    copy->_autoBindings = _autoBindings;
    copy->autorelease();
    return copy;
}

void GLProgramState::updateUniformsAndAttributes() {
    if (!_uniformAttributeValueDirty || !_program) {
        return;
    }
    // Names are the stable link here, because a rebuilt program may number its uniforms
    // differently. Only the record inside an entry is renewed; its key in _uniforms stays the
    // location seen by init. A uniform first seen at 3 and now at 5 is still found under 3, with
    // the record for 5.
    for (const auto& [name, location] : _uniformsByName) {
        _uniforms[location].relink(_program->getUniform(name), _program);
    }
    // Rebuilt from zero because attribute indices may have changed too. Each enabled attribute
    // sets the bit of its index: indices 0 and 2 give 1 | 4 = 5. Indices must stay below 32 for
    // the shift to be valid.
    _vertexAttribsFlags = 0;
    for (auto& [name, value] : _attributes) {
        value.relink(_program->getVertexAttrib(name));
        if (value.isEnabled() && value.getAttribute()) {
            _vertexAttribsFlags |= 1u << value.getAttribute()->index;
        }
    }
    _uniformAttributeValueDirty = false;
}

void GLProgramState::resetGLProgram() {
    _uniforms.clear();
    _uniformsByName.clear();
    _attributes.clear();
    if (_program) {
        _program->release();
        _program = nullptr;
    }
    // Names seen before keep their units; new samplers start at unit 1.
    _textureUnitIndex = 1;
    // The auto bindings themselves survive the reset, but the node has to be set again before they
    // are applied to the next program.
    _nodeBinding = nullptr;
}

// Setting the same program again keeps the stored values; another one discards them. Null leaves
// the state without a program.
void GLProgramState::setGLProgram(GLProgram* program) {
    if (program == _program) {
        return;
    }
    resetGLProgram();
    init(program);
}

// ---- applying -------------------------------------------------------------------

void GLProgramState::apply(const Mat4& modelView) {
    // The program has to come first, since GL uniform calls write to whichever program is current.
    applyGLProgram(modelView);
    applyAttributes(true);
    applyUniforms();
}

void GLProgramState::applyGLProgram(const Mat4& modelView) {
    updateUniformsAndAttributes();
    if (!_program) {
        return;
    }
    _program->use();
    _program->setUniformsForBuiltins(modelView);
}

// Pass false when the caller enables the vertex arrays itself; the attribute values are applied
// either way. With no attribute in use the method returns early and leaves the enabled arrays as
// they are.
void GLProgramState::applyAttributes(bool applyAttribFlags) {
    updateUniformsAndAttributes();
    if (_vertexAttribsFlags == 0) {
        return;
    }
    if (applyAttribFlags) {
        GL::enableVertexAttribs(_vertexAttribsFlags);
    }
    for (auto& entry : _attributes) {
        entry.second.apply();
    }
}

// Does not make the program current. A caller that does not go through apply must have called
// applyGLProgram before.
void GLProgramState::applyUniforms() {
    updateUniformsAndAttributes();
    for (auto& entry : _uniforms) {
        entry.second.apply();
    }
}

// ---- attributes -----------------------------------------------------------------

VertexAttribValue* GLProgramState::getVertexAttribValue(const std::string& name) {
    updateUniformsAndAttributes();
    const auto found = _attributes.find(name);
    // Points into the map, so the result must not be kept across setGLProgram or resetGLProgram,
    // which clear it.
    return found == _attributes.end() ? nullptr : &found->second;
}

void GLProgramState::setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized,
                                            GLsizei stride, const GLvoid* pointer) {
    VertexAttribValue* value = getVertexAttribValue(name);
    if (value && value->getAttribute()) {
        value->setPointer(size, type, normalized, stride, pointer);
        // Set at once because the mask is recomputed only when the state is dirty, which it no
        // longer is after the lookup above. An attribute at index 3 adds the bit 8.
        _vertexAttribsFlags |= 1u << value->getAttribute()->index;
    }
}

void GLProgramState::setVertexAttribCallback(const std::string& name, const VertexAttribValue::Callback& callback) {
    VertexAttribValue* value = getVertexAttribValue(name);
    if (value && value->getAttribute()) {
        value->setCallback(callback);
        // An attribute fed by a callback needs its array enabled as well, so it is marked like one
        // with a pointer.
        _vertexAttribsFlags |= 1u << value->getAttribute()->index;
    }
}

// ---- uniforms -------------------------------------------------------------------

UniformValue* GLProgramState::getUniformValue(GLint location) {
    updateUniformsAndAttributes();
    const auto found = _uniforms.find(location);
    return found == _uniforms.end() ? nullptr : &found->second;
}

UniformValue* GLProgramState::getUniformValue(const std::string& name) {
    updateUniformsAndAttributes();
    const auto found = _uniformsByName.find(name);
    // A name resolves to its location key first, so both overloads reach the same entry. Null for
    // an unknown name is what makes the setters below ignore uniforms that the program does not
    // use.
    return found == _uniformsByName.end() ? nullptr : getUniformValue(found->second);
}

// Defines the overloads by name and by location together. Body is pasted in as an expression and
// relies on the names v (the entry found) and value (the argument).
#define STAGE2D_UNIFORM_SETTER_PAIR(Setter, Type, Body)                \
    void GLProgramState::Setter(const std::string& name, Type value) { \
        if (UniformValue* v = getUniformValue(name)) {                 \
            Body;                                                      \
        }                                                              \
    }                                                                  \
    void GLProgramState::Setter(GLint location, Type value) {          \
        if (UniformValue* v = getUniformValue(location)) {             \
            Body;                                                      \
        }                                                              \
    }

STAGE2D_UNIFORM_SETTER_PAIR(setUniformInt, int, v->setInt(value))
STAGE2D_UNIFORM_SETTER_PAIR(setUniformFloat, float, v->setFloat(value))
STAGE2D_UNIFORM_SETTER_PAIR(setUniformVec2, const Vec2&, v->setVec2(&value.x))
STAGE2D_UNIFORM_SETTER_PAIR(setUniformVec3, const Vec3&, v->setVec3(&value.x))
STAGE2D_UNIFORM_SETTER_PAIR(setUniformVec4, const Vec4&, v->setVec4(&value.x))
STAGE2D_UNIFORM_SETTER_PAIR(setUniformMat4, const Mat4&, v->setMat4(value.m))
STAGE2D_UNIFORM_SETTER_PAIR(setUniformCallback, const UniformValue::Callback&, v->setCallback(value))
#undef STAGE2D_UNIFORM_SETTER_PAIR

#define STAGE2D_UNIFORM_ARRAY_SETTER_PAIR(Setter, Element, Store)                                 \
    void GLProgramState::Setter(const std::string& name, GLsizei count, const Element* pointer) { \
        if (UniformValue* v = getUniformValue(name)) {                                            \
            v->Store(reinterpret_cast<const float*>(pointer), count);                             \
        }                                                                                         \
    }                                                                                             \
    void GLProgramState::Setter(GLint location, GLsizei count, const Element* pointer) {          \
        if (UniformValue* v = getUniformValue(location)) {                                        \
            v->Store(reinterpret_cast<const float*>(pointer), count);                             \
        }                                                                                         \
    }

STAGE2D_UNIFORM_ARRAY_SETTER_PAIR(setUniformFloatv, float, setFloatv)
STAGE2D_UNIFORM_ARRAY_SETTER_PAIR(setUniformVec2v, Vec2, setVec2v)
STAGE2D_UNIFORM_ARRAY_SETTER_PAIR(setUniformVec3v, Vec3, setVec3v)
STAGE2D_UNIFORM_ARRAY_SETTER_PAIR(setUniformVec4v, Vec4, setVec4v)
#undef STAGE2D_UNIFORM_ARRAY_SETTER_PAIR

int GLProgramState::getTextureUnit(const std::string& samplerName) const {
    const auto found = _boundTextureUnits.find(samplerName);
    // -1 means that no texture has been set for this sampler, since units are assigned on the
    // first set.
    return found == _boundTextureUnits.end() ? -1 : found->second;
}

GLuint GLProgramState::textureUnitFor(const std::string& samplerName) {
    const auto found = _boundTextureUnits.find(samplerName);
    if (found != _boundTextureUnits.end()) {
        return static_cast<GLuint>(found->second);
    }
    // A sampler keeps its unit, so replacing its texture takes no new one. With the counter at 1,
    // the first new sampler gets unit 1 and the second unit 2; setting the first again returns 1
    // from the lookup above.
    const int unit = _textureUnitIndex++;
    _boundTextureUnits[samplerName] = unit;
    return static_cast<GLuint>(unit);
}

template <class SetTexture>
void GLProgramState::setTexture(UniformValue* value, SetTexture&& set) {
    // Checked before textureUnitFor runs, so an unknown sampler uses up no unit. The unit is
    // looked up by the name in the uniform's record, which gives the name and location overloads
    // the same unit for one sampler.
    if (value && value->getUniform()) {
        set(*value, textureUnitFor(value->getUniform()->name));
    }
}

void GLProgramState::setUniformTexture(const std::string& name, GLTexture* texture) {
    setTexture(getUniformValue(name), [texture](UniformValue& v, GLuint unit) { v.setTexture(unit, texture); });
}

void GLProgramState::setUniformTexture(GLint location, GLTexture* texture) {
    setTexture(getUniformValue(location), [texture](UniformValue& v, GLuint unit) { v.setTexture(unit, texture); });
}

void GLProgramState::setUniformTexture(const std::string& name, GLuint textureName) {
    setTexture(getUniformValue(name), [textureName](UniformValue& v, GLuint unit) { v.setTexture(unit, textureName); });
}

void GLProgramState::setUniformTexture(GLint location, GLuint textureName) {
    setTexture(getUniformValue(location),
               [textureName](UniformValue& v, GLuint unit) { v.setTexture(unit, textureName); });
}

// ---- node binding ---------------------------------------------------------------

void GLProgramState::setNodeBinding(Node* node) {
    // The node is stored as a plain pointer without a reference, so it must stay valid while it is
    // bound. A null node still runs the loop, and resolvers must then expect null.
    _nodeBinding = node;
    for (const auto& [uniformName, autoBinding] : _autoBindings) {
        applyAutoBinding(uniformName, autoBinding);
    }
}

void GLProgramState::setParameterAutoBinding(const std::string& uniformName, const std::string& autoBinding) {
    // Replaces an earlier binding of the same uniform. Without a node it is only stored and
    // setNodeBinding applies it later, so the two calls may come in either order.
    _autoBindings[uniformName] = autoBinding;
    if (_nodeBinding) {
        applyAutoBinding(uniformName, autoBinding);
    }
}

void GLProgramState::applyAutoBinding(const std::string& uniformName, const std::string& autoBinding) {
    // A copy: a resolver may register or unregister others while it runs.
    const std::vector<AutoBindingResolver*> list = resolvers();
    for (AutoBindingResolver* resolver : list) {
        // The first resolver to return true ends the search. If none does, this method leaves the
        // uniform as it was and reports nothing.
        if (resolver->resolveAutoBinding(this, _nodeBinding, uniformName, autoBinding)) {
            break;
        }
    }
}

}  // namespace stage2d
