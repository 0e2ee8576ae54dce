#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"
#include "foundation/math/Vec4.h"
#include "renderer/gl/UniformValue.h"

namespace stage2d {

class GLProgram;
class GLTexture;
class Node;

// A program with the values its user uniforms and vertex attributes get when
// something is drawn with it. Setting a value touches no GL; apply makes the
// program current, sets its built-ins for a model-view matrix, enables and
// points the attributes that were given pointers, and sends every uniform
// (the program's value cache drops repeats).
//
// States of a plain program are shared through the program-state cache
// (getOrCreateWithGLProgram/...Name): a value set on such a state is seen by
// every user of it. create, clone and getOrCreateWithShaders give private
// states. Names the program lacks are ignored by every setter. Main thread only.
class GLProgramState : public Ref {
public:
    // Decides what an auto-binding name means for a uniform of a state bound to
    // a node. Every resolver registers itself while it exists; none is built in.
    class AutoBindingResolver {
    public:
        AutoBindingResolver();
        virtual ~AutoBindingResolver();
        AutoBindingResolver(const AutoBindingResolver&) = delete;
        AutoBindingResolver& operator=(const AutoBindingResolver&) = delete;
        // True when this resolver handled the binding.
        virtual bool resolveAutoBinding(GLProgramState* state, Node* node, const std::string& uniformName,
                                        const std::string& autoBinding) = 0;
    };

    static GLProgramState* create(GLProgram* program);
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* program);
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& key);
    // Textures with a separate alpha texture switch to the matching two-texture program.
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& key, GLTexture* texture);
    static GLProgramState* getOrCreateWithShaders(const std::string& vertexFile, const std::string& fragmentFile,
                                                  const std::string& compileTimeDefines);

    GLProgramState();
    ~GLProgramState() override;
    bool init(GLProgram* program);
    GLProgramState* clone() const;

    void apply(const Mat4& modelView);
    void applyGLProgram(const Mat4& modelView);
    // Nothing at all for a state whose attributes were never given pointers.
    void applyAttributes(bool applyAttribFlags = true);
    void applyUniforms();

    void setGLProgram(GLProgram* program);
    GLProgram* getGLProgram() const { return _program; }
    uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }
    std::size_t getVertexAttribCount() const { return _attributes.size(); }
    std::size_t getUniformCount() const { return _uniforms.size(); }

    void setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const GLvoid* pointer);
    void setVertexAttribCallback(const std::string& name, const VertexAttribValue::Callback& callback);
    VertexAttribValue* getVertexAttribValue(const std::string& name);

    void setUniformInt(const std::string& name, int value);
    void setUniformInt(GLint location, int value);
    void setUniformFloat(const std::string& name, float value);
    void setUniformFloat(GLint location, float value);
    // Pointer kinds keep only the address: the array must outlive the next apply.
    void setUniformFloatv(const std::string& name, GLsizei count, const float* pointer);
    void setUniformFloatv(GLint location, GLsizei count, const float* pointer);
    void setUniformVec2(const std::string& name, const Vec2& value);
    void setUniformVec2(GLint location, const Vec2& value);
    void setUniformVec2v(const std::string& name, GLsizei count, const Vec2* pointer);
    void setUniformVec2v(GLint location, GLsizei count, const Vec2* pointer);
    void setUniformVec3(const std::string& name, const Vec3& value);
    void setUniformVec3(GLint location, const Vec3& value);
    void setUniformVec3v(const std::string& name, GLsizei count, const Vec3* pointer);
    void setUniformVec3v(GLint location, GLsizei count, const Vec3* pointer);
    void setUniformVec4(const std::string& name, const Vec4& value);
    void setUniformVec4(GLint location, const Vec4& value);
    void setUniformVec4v(const std::string& name, GLsizei count, const Vec4* pointer);
    void setUniformVec4v(GLint location, GLsizei count, const Vec4* pointer);
    void setUniformMat4(const std::string& name, const Mat4& value);
    void setUniformMat4(GLint location, const Mat4& value);
    void setUniformCallback(const std::string& name, const UniformValue::Callback& callback);
    void setUniformCallback(GLint location, const UniformValue::Callback& callback);
    // A sampler keeps the texture unit it first got for the life of the state.
    void setUniformTexture(const std::string& name, GLTexture* texture);
    void setUniformTexture(GLint location, GLTexture* texture);
    void setUniformTexture(const std::string& name, GLuint textureName);
    void setUniformTexture(GLint location, GLuint textureName);

    UniformValue* getUniformValue(const std::string& name);
    UniformValue* getUniformValue(GLint location);

    void setNodeBinding(Node* node);
    Node* getNodeBinding() const { return _nodeBinding; }
    void setParameterAutoBinding(const std::string& uniformName, const std::string& autoBinding);
    void applyAutoBinding(const std::string& uniformName, const std::string& autoBinding);

    // The unit a sampler name got (-1 when it has none yet).
    int getTextureUnit(const std::string& samplerName) const;

private:
    // Re-points values at the program's records after a change of program.
    void updateUniformsAndAttributes();
    void resetGLProgram();
    // The unit of the sampler, given on first use.
    GLuint textureUnitFor(const std::string& samplerName);
    template <class SetTexture>
    void setTexture(UniformValue* value, SetTexture&& set);

    bool _uniformAttributeValueDirty = true;
    std::unordered_map<std::string, GLint> _uniformsByName;
    std::unordered_map<GLint, UniformValue> _uniforms;
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    std::unordered_map<std::string, int> _boundTextureUnits;
    int _textureUnitIndex = 4;
    uint32_t _vertexAttribsFlags = 0;
    GLProgram* _program = nullptr;
    Node* _nodeBinding = nullptr;
    std::unordered_map<std::string, std::string> _autoBindings;
};

}  // namespace stage2d
