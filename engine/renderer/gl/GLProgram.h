#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"
#include "foundation/math/Mat4.h"

namespace stage2d {

// One active vertex attribute of a linked program.
struct VertexAttribInfo {
    GLuint index = 0;  // the attribute's location
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

// One active user uniform of a linked program; arrays are recorded under their
// bare name with their element count.
struct UniformInfo {
    GLint location = -1;
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

// One linked GLSL program of the renderer. Both stages are compiled after a
// fixed header that declares the engine's built-in uniforms; seven attribute
// names are bound to fixed locations before every link; uniform values go
// through a per-location byte cache that skips GL calls for unchanged values.
//
// Lifecycle: initWithByteArrays (program object, compiled and attached shaders)
// -> link (shaders deleted, attribute and uniform records filled) ->
// updateUniforms (built-in locations). A program whose link fails has no GL
// program object; the create functions then give null and log the link log.
// reset forgets the GL objects (the program cache reloads into the same object).
// Owns its GL objects. Main thread only, with its context current.
class GLProgram : public Ref {
public:
    enum VertexAttribSlot {
        VERTEX_ATTRIB_POSITION,
        VERTEX_ATTRIB_COLOR,
        VERTEX_ATTRIB_TEX_COORD,
        VERTEX_ATTRIB_TEX_COORD1,
        VERTEX_ATTRIB_TEX_COORD2,
        VERTEX_ATTRIB_TEX_COORD3,
        VERTEX_ATTRIB_NORMAL,
        VERTEX_ATTRIB_BLEND_WEIGHT,
        VERTEX_ATTRIB_BLEND_INDEX,
        VERTEX_ATTRIB_TANGENT,
        VERTEX_ATTRIB_BINORMAL,
        VERTEX_ATTRIB_MAX,
    };

    // Index of each built-in uniform in the location table.
    enum BuiltinUniform {
        UNIFORM_AMBIENT_COLOR,
        UNIFORM_P_MATRIX,
        UNIFORM_MULTIVIEW_P_MATRIX,
        UNIFORM_MV_MATRIX,
        UNIFORM_MVP_MATRIX,
        UNIFORM_MULTIVIEW_MVP_MATRIX,
        UNIFORM_NORMAL_MATRIX,
        UNIFORM_TIME,
        UNIFORM_SIN_TIME,
        UNIFORM_COS_TIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER0,
        UNIFORM_SAMPLER1,
        UNIFORM_SAMPLER2,
        UNIFORM_SAMPLER3,
        UNIFORM_MAX,
    };

    // Keys of the built-in programs (the program cache builds them).
    static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR;
    static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
    static const char* const SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST;
    static const char* const SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV;
    static const char* const SHADER_NAME_POSITION_COLOR;
    static const char* const SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE;
    static const char* const SHADER_NAME_POSITION_COLOR_NO_MVP;
    static const char* const SHADER_NAME_POSITION_TEXTURE;
    static const char* const SHADER_NAME_POSITION_TEXTURE_U_COLOR;
    static const char* const SHADER_NAME_POSITION_TEXTURE_A8_COLOR;
    static const char* const SHADER_NAME_POSITION_U_COLOR;
    static const char* const SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR;
    static const char* const SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL;
    static const char* const SHADER_NAME_LABEL_DISTANCEFIELD_GLOW;
    static const char* const SHADER_NAME_POSITION_GRAYSCALE;
    static const char* const SHADER_NAME_LABEL_NORMAL;
    static const char* const SHADER_NAME_LABEL_OUTLINE;
    static const char* const SHADER_3D_POSITION;
    static const char* const SHADER_3D_POSITION_TEXTURE;
    static const char* const SHADER_3D_SKINPOSITION_TEXTURE;
    static const char* const SHADER_3D_POSITION_NORMAL;
    static const char* const SHADER_3D_POSITION_NORMAL_TEXTURE;
    static const char* const SHADER_3D_SKINPOSITION_NORMAL_TEXTURE;
    static const char* const SHADER_3D_POSITION_BUMPEDNORMAL_TEXTURE;
    static const char* const SHADER_3D_SKINPOSITION_BUMPEDNORMAL_TEXTURE;
    static const char* const SHADER_3D_PARTICLE_COLOR;
    static const char* const SHADER_3D_PARTICLE_TEXTURE;
    static const char* const SHADER_3D_SKYBOX;
    static const char* const SHADER_3D_TERRAIN;
    static const char* const SHADER_CAMERA_CLEAR;
    static const char* const SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR;
    static const char* const SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR_NO_MVP;
    static const char* const SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY;
    static const char* const SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY_NO_MVP;

    // Built-in uniform names, in BuiltinUniform order, and the alpha-test threshold.
    static const char* const UNIFORM_NAME_AMBIENT_COLOR;
    static const char* const UNIFORM_NAME_P_MATRIX;
    static const char* const UNIFORM_NAME_MULTIVIEW_P_MATRIX;
    static const char* const UNIFORM_NAME_MV_MATRIX;
    static const char* const UNIFORM_NAME_MVP_MATRIX;
    static const char* const UNIFORM_NAME_MULTIVIEW_MVP_MATRIX;
    static const char* const UNIFORM_NAME_NORMAL_MATRIX;
    static const char* const UNIFORM_NAME_TIME;
    static const char* const UNIFORM_NAME_SIN_TIME;
    static const char* const UNIFORM_NAME_COS_TIME;
    static const char* const UNIFORM_NAME_RANDOM01;
    static const char* const UNIFORM_NAME_SAMPLER0;
    static const char* const UNIFORM_NAME_SAMPLER1;
    static const char* const UNIFORM_NAME_SAMPLER2;
    static const char* const UNIFORM_NAME_SAMPLER3;
    static const char* const UNIFORM_NAME_ALPHA_TEST_VALUE;

    // Attribute names, in VertexAttribSlot order.
    static const char* const ATTRIBUTE_NAME_POSITION;
    static const char* const ATTRIBUTE_NAME_COLOR;
    static const char* const ATTRIBUTE_NAME_TEX_COORD;
    static const char* const ATTRIBUTE_NAME_TEX_COORD1;
    static const char* const ATTRIBUTE_NAME_TEX_COORD2;
    static const char* const ATTRIBUTE_NAME_TEX_COORD3;
    static const char* const ATTRIBUTE_NAME_NORMAL;
    static const char* const ATTRIBUTE_NAME_BLEND_WEIGHT;
    static const char* const ATTRIBUTE_NAME_BLEND_INDEX;
    static const char* const ATTRIBUTE_NAME_TANGENT;
    static const char* const ATTRIBUTE_NAME_BINORMAL;

    // The text compiled between the compile-time headers and the defines of
    // every stage: the declarations of the built-in uniforms.
    static const char* const SHADER_UNIFORMS;

    // Autoreleased program, or null when a stage fails to compile or the link
    // fails (the failing log is logged once). The three-argument forms take
    // compile-time defines ("A;B 2"), the four-argument forms headers (text
    // put first in both stages) and defines.
    static GLProgram* createWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray);
    static GLProgram* createWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray,
                                           const std::string& compileTimeDefines);
    static GLProgram* createWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray,
                                           const std::string& compileTimeHeaders,
                                           const std::string& compileTimeDefines);
    static GLProgram* createWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename);
    static GLProgram* createWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename,
                                          const std::string& compileTimeDefines);
    static GLProgram* createWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename,
                                          const std::string& compileTimeHeaders, const std::string& compileTimeDefines);

    GLProgram();
    ~GLProgram() override;

    // A null source skips that stage. False when a stage fails to compile.
    bool initWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray);
    bool initWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray,
                            const std::string& compileTimeDefines);
    bool initWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray,
                            const std::string& compileTimeHeaders, const std::string& compileTimeDefines);
    // Files are found through the file lookup and read whole; an unreadable
    // file reaches the compiler as an empty text.
    bool initWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename);
    bool initWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename,
                           const std::string& compileTimeDefines);
    bool initWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename,
                           const std::string& compileTimeHeaders, const std::string& compileTimeDefines);

    bool link();
    void updateUniforms();
    void reset();
    void use();

    GLuint getProgram() const { return _program; }
    const UniformInfo* getUniform(const std::string& name) const;
    const VertexAttribInfo* getVertexAttrib(const std::string& name) const;
    const std::unordered_map<std::string, UniformInfo>& getUniforms() const { return _userUniforms; }
    const std::unordered_map<std::string, VertexAttribInfo>& getVertexAttribs() const { return _vertexAttribs; }
    GLint getUniformLocation(const std::string& name) const;
    GLint getAttribLocation(const std::string& name) const;
    void bindAttribLocation(const std::string& name, GLuint index) const;
    GLint getBuiltinUniformLocation(BuiltinUniform which) const { return _builtInUniforms[which]; }

    std::string getVertexShaderLog() const;
    std::string getFragmentShaderLog() const;
    // The program's log; after a failed link (the program object is gone) the
    // log that link produced.
    std::string getLinkLog() const;
    std::string getDescription() const;

    // "A;B 2" -> "\n#define A\n#define B 2\n"; empty pieces produce nothing.
    static std::string convertDefines(const std::string& compileTimeDefines);

    // Uniform setters: the program must be current; each call reaches GL only
    // when the value differs from the last one sent to the location. A null
    // array is ignored.
    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith2i(GLint location, GLint i1, GLint i2);
    void setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3);
    void setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4);
    void setUniformLocationWith2iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith3iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith4iv(GLint location, const GLint* ints, unsigned int numberOfArrays);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith1fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays);
    void setUniformLocationWithMatrix2fv(GLint location, const GLfloat* matrixArray, unsigned int numberOfMatrices);
    void setUniformLocationWithMatrix3fv(GLint location, const GLfloat* matrixArray, unsigned int numberOfMatrices);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray, unsigned int numberOfMatrices);

    // The built-in uniforms the program uses, for a model-view matrix (or the
    // top of the director's model-view stack).
    void setUniformsForBuiltins();
    void setUniformsForBuiltins(const Mat4& modelView);

    // Number of locations whose last value is cached (0 after init and reset).
    std::size_t getUniformValueCacheSize() const { return _uniformValueCache.size(); }
    // Which groups of built-ins setUniformsForBuiltins sets.
    struct BuiltinUsage {
        bool time = false;
        bool normalMatrix = false;
        bool mvpMatrix = false;
        bool multiViewMvpMatrix = false;
        bool mvMatrix = false;
        bool pMatrix = false;
        bool multiViewPMatrix = false;
        bool random = false;
    };
    const BuiltinUsage& getBuiltinUsage() const { return _flags; }
    // Whether the vertex stage is the built-in one that applies the projection
    // alone (positions in world space, colour and texture coordinates passed
    // on): the renderer may then clip such triangles itself.
    bool projectsPositionsOnly() const { return _projectsPositionsOnly; }

private:
    bool compileShader(GLuint* shader, GLenum type, const GLchar* source, const std::string& compileTimeHeaders,
                       const std::string& convertedDefines);
    void bindPredefinedVertexAttribs();
    void parseVertexAttribs();
    void parseUniforms();
    // True when the value must be sent (and is now cached).
    bool updateUniformValueCache(GLint location, const void* data, std::size_t bytes);

    GLuint _program = 0;
    GLuint _vertShader = 0;
    GLuint _fragShader = 0;
    GLint _builtInUniforms[UNIFORM_MAX] = {};
    std::unordered_map<std::string, UniformInfo> _userUniforms;
    std::unordered_map<std::string, VertexAttribInfo> _vertexAttribs;
    // The last value sent per location. Uniform updates happen for every draw,
    // so the common small locations index a flat table; others use the map.
    struct CachedValue {
        bool used = false;
        std::vector<unsigned char> bytes;
    };
    class UniformValueCache {
    public:
        // The slot of the location (made on first use); `fresh` when it was new.
        CachedValue& slot(GLint location, bool& fresh);
        void clear();
        std::size_t size() const { return _count; }

    private:
        static constexpr GLint kDirect = 256;
        std::vector<CachedValue> _direct;
        std::unordered_map<GLint, CachedValue> _others;
        std::size_t _count = 0;
    };
    UniformValueCache _uniformValueCache;
    std::string _failedLinkLog;
    BuiltinUsage _flags;
    bool _projectsPositionsOnly = false;
};

}  // namespace stage2d
