#pragma once

#include <functional>

#include <epoxy/gl.h>

#include "renderer/gl/GLProgram.h"

namespace stage2d {

class GLTexture;

// The value one user uniform of a program state gets when the state is
// applied: a stored value, a caller-owned array (pointer kind: the caller keeps
// it alive until the state is applied), or a function called at apply time.
// Sampler values hold their texture (retained) and texture unit. Copying
// retains the texture again and copies the function. Main thread only.
class UniformValue {
public:
    using Callback = std::function<void(GLProgram*, UniformInfo*)>;

    UniformValue() = default;
    UniformValue(const UniformInfo* uniform, GLProgram* program);
    UniformValue(const UniformValue& other);
    UniformValue& operator=(const UniformValue& other);
    ~UniformValue();

    // Sends the value through the program's setters (the program is current).
    // A sampler that was never given a texture is skipped: binding texture 0
    // on unit 0 would unbind whatever the draw relies on there.
    void apply();

    void setInt(int value);
    void setFloat(float value);
    void setFloatv(const float* pointer, GLsizei count);
    void setVec2(const float values[2]);
    void setVec3(const float values[3]);
    void setVec4(const float values[4]);
    void setVec2v(const float* pointer, GLsizei count);
    void setVec3v(const float* pointer, GLsizei count);
    void setVec4v(const float* pointer, GLsizei count);
    void setMat4(const float values[16]);
    void setCallback(const Callback& callback);
    // A texture object (retained) or a bare GL texture name, on a unit.
    void setTexture(GLuint textureUnit, GLTexture* texture);
    void setTexture(GLuint textureUnit, GLuint textureName);

    const UniformInfo* getUniform() const { return _uniform; }
    GLTexture* getTexture() const { return _texture; }
    GLuint getTextureName() const { return _textureName; }
    GLuint getTextureUnit() const { return _textureUnit; }
    bool hasTexture() const { return _textureSet; }

    // Re-points the value at the program's (possibly rebuilt) record.
    void relink(const UniformInfo* uniform, GLProgram* program) {
        _uniform = uniform;
        _program = program;
    }

private:
    enum class Kind { Value, Pointer, Function };

    void setValue(const float* values, int count);
    void setPointer(const float* pointer, GLsizei count);
    void releaseTexture();

    const UniformInfo* _uniform = nullptr;
    GLProgram* _program = nullptr;
    Kind _kind = Kind::Value;
    int _int = 0;
    float _floats[16] = {};
    const float* _pointer = nullptr;
    GLsizei _pointerCount = 0;
    GLuint _textureName = 0;
    GLuint _textureUnit = 0;
    GLTexture* _texture = nullptr;
    bool _textureSet = false;
    Callback _callback;
};

// How one attribute of a program state is fed: a pointer description for
// glVertexAttribPointer (an address, or a byte offset with a bound array
// buffer), or a function called at apply time. Enabled once either is set.
class VertexAttribValue {
public:
    using Callback = std::function<void(VertexAttribInfo*)>;

    VertexAttribValue() = default;
    explicit VertexAttribValue(const VertexAttribInfo* attribute) : _attribute(attribute) {}

    void setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride, const GLvoid* pointer);
    void setCallback(const Callback& callback);
    void apply();

    const VertexAttribInfo* getAttribute() const { return _attribute; }
    void relink(const VertexAttribInfo* attribute) { _attribute = attribute; }
    bool isEnabled() const { return _enabled; }

private:
    const VertexAttribInfo* _attribute = nullptr;
    bool _useCallback = false;
    bool _enabled = false;
    GLint _size = 0;
    GLenum _type = 0;
    GLboolean _normalized = GL_FALSE;
    GLsizei _stride = 0;
    const GLvoid* _pointer = nullptr;
    Callback _callback;
};

}  // namespace stage2d
