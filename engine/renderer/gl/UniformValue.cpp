/*
 * Holds values for shader uniforms and vertex attributes until apply sends them to GL. Setters
 * only record data and the way it is to be delivered: stored numbers, a caller's array or a
 * callback. For uniforms, apply first follows that recorded kind and then the type declared by the
 * shader, which selects the upload call. Textures given as objects are retained for as long as
 * they are held, whereas raw pointers and texture names stay the caller's responsibility.
 */
#include "renderer/gl/UniformValue.h"

#include <algorithm>

#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/GLTexture.h"

namespace stage2d {

UniformValue::UniformValue(const UniformInfo* uniform, GLProgram* program) : _uniform(uniform), _program(program) {}

// The assignment releases whatever _texture holds, so that member must already be null when this
// body runs.
UniformValue::UniformValue(const UniformValue& other) { *this = other; }

UniformValue& UniformValue::operator=(const UniformValue& other) {
    if (this == &other) {
        return *this;
    }
    // Retaining comes before releasing because both objects may hold the same texture, and
    // releasing first could destroy it.
    if (other._texture) {
        other._texture->retain();
    }
    releaseTexture();
    _uniform = other._uniform;
    _program = other._program;
    _kind = other._kind;
    _int = other._int;
    std::copy(std::begin(other._floats), std::end(other._floats), std::begin(_floats));
    // Only the address is copied, so both objects then read the same caller-owned array.
    _pointer = other._pointer;
    _pointerCount = other._pointerCount;
    _textureName = other._textureName;
    _textureUnit = other._textureUnit;
    _texture = other._texture;
    _textureSet = other._textureSet;
    _callback = other._callback;
    return *this;
}

UniformValue::~UniformValue() { releaseTexture(); }

void UniformValue::releaseTexture() {
    if (_texture) {
        _texture->release();
        _texture = nullptr;
    }
}

void UniformValue::apply() {
    if (!_uniform || !_program) {
        return;
    }
    const GLint location = _uniform->location;
    // Function and Pointer return from inside this switch. Only Value goes on to the second one.
    switch (_kind) {
        case Kind::Function:
            if (_callback) {
                _callback(_program, const_cast<UniformInfo*>(_uniform));
            }
            return;
        case Kind::Pointer:
            switch (_uniform->type) {
                case GL_FLOAT:
                    _program->setUniformLocationWith1fv(location, _pointer, static_cast<unsigned>(_pointerCount));
                    break;
                case GL_FLOAT_VEC2:
                    _program->setUniformLocationWith2fv(location, _pointer, static_cast<unsigned>(_pointerCount));
                    break;
                case GL_FLOAT_VEC3:
                    _program->setUniformLocationWith3fv(location, _pointer, static_cast<unsigned>(_pointerCount));
                    break;
                case GL_FLOAT_VEC4:
                    _program->setUniformLocationWith4fv(location, _pointer, static_cast<unsigned>(_pointerCount));
                    break;
                // Arrays are supported for float scalars and vectors only. Other uniform types
                // upload nothing in this mode.
                default:
                    break;
            }
            return;
        case Kind::Value:
            break;
    }
    // The shader's type decides which field is read, not the setter last used. After setInt on a
    // GL_FLOAT uniform, for example, _floats[0] is sent and the integer is ignored.
    switch (_uniform->type) {
        case GL_INT:
            _program->setUniformLocationWith1i(location, _int);
            break;
        case GL_FLOAT:
            _program->setUniformLocationWith1f(location, _floats[0]);
            break;
        case GL_FLOAT_VEC2:
            _program->setUniformLocationWith2f(location, _floats[0], _floats[1]);
            break;
        case GL_FLOAT_VEC3:
            _program->setUniformLocationWith3f(location, _floats[0], _floats[1], _floats[2]);
            break;
        case GL_FLOAT_VEC4:
            _program->setUniformLocationWith4f(location, _floats[0], _floats[1], _floats[2], _floats[3]);
            break;
        case GL_FLOAT_MAT4:
            _program->setUniformLocationWithMatrix4fv(location, _floats, 1);
            break;
        case GL_SAMPLER_2D:
            // Until a texture has been set, the sampler and the texture binding are left as they
            // are. Afterwards the sampler gets the unit number and the texture is bound to that
            // unit: for unit 2, the uniform becomes 2.
            if (_textureSet) {
                _program->setUniformLocationWith1i(location, static_cast<GLint>(_textureUnit));
                GL::bindTexture2DN(_textureUnit, _textureName);
            }
            break;
        case GL_SAMPLER_CUBE:
            if (_textureSet) {
                _program->setUniformLocationWith1i(location, static_cast<GLint>(_textureUnit));
                GL::bindTextureN(_textureUnit, _textureName, GL_TEXTURE_CUBE_MAP);
            }
            break;
        default:
            break;
    }
}

void UniformValue::setValue(const float* values, int count) {
    // The numbers are copied, so the caller's array may go away after the call. The count must fit
    // _floats; the largest used here is 16, for a matrix.
    std::copy(values, values + count, _floats);
    _kind = Kind::Value;
}

// The array is not copied and is read at each apply, so it must outlive the last one. A null
// pointer forces the count to 0.
void UniformValue::setPointer(const float* pointer, GLsizei count) {
    _pointer = pointer;
    _pointerCount = pointer ? count : 0;
    _kind = Kind::Pointer;
}

void UniformValue::setInt(int value) {
    _int = value;
    _kind = Kind::Value;
}

// Taking the parameter's address works because setValue copies it before returning.
void UniformValue::setFloat(float value) { setValue(&value, 1); }
void UniformValue::setFloatv(const float* pointer, GLsizei count) { setPointer(pointer, count); }
void UniformValue::setVec2(const float values[2]) { setValue(values, 2); }
void UniformValue::setVec3(const float values[3]) { setValue(values, 3); }
void UniformValue::setVec4(const float values[4]) { setValue(values, 4); }
// The count is in vectors, not floats: a count of 3 here covers six floats.
void UniformValue::setVec2v(const float* pointer, GLsizei count) { setPointer(pointer, count); }
void UniformValue::setVec3v(const float* pointer, GLsizei count) { setPointer(pointer, count); }
void UniformValue::setVec4v(const float* pointer, GLsizei count) { setPointer(pointer, count); }
void UniformValue::setMat4(const float values[16]) { setValue(values, 16); }

void UniformValue::setCallback(const Callback& callback) {
    // Stored numbers and any held texture stay in place, because the kind alone decides what apply
    // uses.
    _callback = callback;
    _kind = Kind::Function;
}

void UniformValue::setTexture(GLuint textureUnit, GLTexture* texture) {
    if (texture == _texture) {
        return;
    }
    if (texture) {
        // This reference keeps the texture object alive until another texture replaces it or this
        // value is destroyed.
        texture->retain();
    }
    releaseTexture();
    _texture = texture;
    // The name is read once here, and apply uses this stored copy instead of asking the texture
    // again.
    _textureName = texture ? texture->getName() : 0;
    _textureUnit = textureUnit;
    _textureSet = true;
    _kind = Kind::Value;
}

// No reference is taken for a bare name, so its owner must keep the GL texture alive while this
// value can be applied. A texture object held earlier is released.
void UniformValue::setTexture(GLuint textureUnit, GLuint textureName) {
    releaseTexture();
    _textureName = textureName;
    _textureUnit = textureUnit;
    _textureSet = true;
    _kind = Kind::Value;
}

void VertexAttribValue::setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                   const GLvoid* pointer) {
    // Dropping the callback also frees whatever it had captured.
    _callback = nullptr;
    _useCallback = false;
    _enabled = true;
    _size = size;
    _type = type;
    _normalized = normalized;
    _stride = stride;
    _pointer = pointer;
}

void VertexAttribValue::setCallback(const Callback& callback) {
    _callback = callback;
    // The flag is kept apart from the callback, so an empty callback makes apply do nothing
    // instead of falling back to an earlier pointer.
    _useCallback = true;
    _enabled = true;
}

void VertexAttribValue::apply() {
    if (!_enabled || !_attribute) {
        return;
    }
    if (_useCallback) {
        if (_callback) {
            _callback(const_cast<VertexAttribInfo*>(_attribute));
        }
        return;
    }
    // GL reads the pointer as an offset if an array buffer is bound at this moment, and as a
    // memory address otherwise. The caller must therefore bind the right buffer before apply, and
    // enabling the attribute array is also left to it.
    glVertexAttribPointer(_attribute->index, _size, _type, _normalized, _stride, _pointer);
}

}  // namespace stage2d
