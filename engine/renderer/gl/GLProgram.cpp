/*
 * Compiles a vertex and a fragment shader, links them into one GL program and sends uniform values
 * to it. The order is initWithByteArrays, link, updateUniforms; the create functions run all three
 * and return an autoreleased object, or null after a failure. Linking fixes attribute locations
 * and records the shader's own uniforms, while updateUniforms looks up the built-in CC_ ones and
 * notes which are in use. Each setter then goes through a per-location cache of the last bytes
 * sent and calls GL only on a change. Setters act on the current program, so use() must come
 * first.
 */
#include "renderer/gl/GLProgram.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/base/Log.h"
#include "platform/FileUtils.h"
#include "renderer/gl/BuiltinShaders.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLStateCache.h"

namespace stage2d {

const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST = "ShaderPositionTextureColorAlphaTest";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV = "ShaderPositionTextureColorAlphaTest_NoMV";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE = "ShaderPositionColorTexAsPointsize";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR = "ShaderPositionTexture_uColor";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR = "ShaderPositionTextureA8Color";
const char* const GLProgram::SHADER_NAME_POSITION_U_COLOR = "ShaderPosition_uColor";
const char* const GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR = "ShaderPositionLengthTextureColor";
const char* const GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL = "ShaderLabelDFNormal";
const char* const GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW = "ShaderLabelDFGlow";
const char* const GLProgram::SHADER_NAME_POSITION_GRAYSCALE = "ShaderUIGrayScale";
const char* const GLProgram::SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";
const char* const GLProgram::SHADER_NAME_LABEL_OUTLINE = "ShaderLabelOutline";
const char* const GLProgram::SHADER_3D_POSITION = "Shader3DPosition";
const char* const GLProgram::SHADER_3D_POSITION_TEXTURE = "Shader3DPositionTexture";
const char* const GLProgram::SHADER_3D_SKINPOSITION_TEXTURE = "Shader3DSkinPositionTexture";
const char* const GLProgram::SHADER_3D_POSITION_NORMAL = "Shader3DPositionNormal";
const char* const GLProgram::SHADER_3D_POSITION_NORMAL_TEXTURE = "Shader3DPositionNormalTexture";
const char* const GLProgram::SHADER_3D_SKINPOSITION_NORMAL_TEXTURE = "Shader3DSkinPositionNormalTexture";
const char* const GLProgram::SHADER_3D_POSITION_BUMPEDNORMAL_TEXTURE = "Shader3DPositionBumpedNormalTexture";
const char* const GLProgram::SHADER_3D_SKINPOSITION_BUMPEDNORMAL_TEXTURE = "Shader3DSkinPositionBumpedNormalTexture";
const char* const GLProgram::SHADER_3D_PARTICLE_COLOR = "Shader3DParticleColor";
const char* const GLProgram::SHADER_3D_PARTICLE_TEXTURE = "Shader3DParticleTexture";
const char* const GLProgram::SHADER_3D_SKYBOX = "Shader3DSkybox";
const char* const GLProgram::SHADER_3D_TERRAIN = "Shader3DTerrain";
const char* const GLProgram::SHADER_CAMERA_CLEAR = "ShaderCameraClear";
const char* const GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR = "#ShaderETC1ASPositionTextureColor";
const char* const GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR_NO_MVP =
    "#ShaderETC1ASPositionTextureColor_noMVP";
const char* const GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY = "#ShaderETC1ASPositionTextureGray";
const char* const GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY_NO_MVP = "#ShaderETC1ASPositionTextureGray_noMVP";

// These strings must match the shader text letter for letter, since locations are looked up by
// name. The CC_ prefix matters too: parseUniforms leaves out every uniform that starts with it.
// CC_AmbientColor and CC_alpha_value are not declared in SHADER_UNIFORMS, so a shader that uses
// them has to declare them itself.
const char* const GLProgram::UNIFORM_NAME_AMBIENT_COLOR = "CC_AmbientColor";
const char* const GLProgram::UNIFORM_NAME_P_MATRIX = "CC_PMatrix";
const char* const GLProgram::UNIFORM_NAME_MULTIVIEW_P_MATRIX = "CC_MultiViewPMatrix";
const char* const GLProgram::UNIFORM_NAME_MV_MATRIX = "CC_MVMatrix";
const char* const GLProgram::UNIFORM_NAME_MVP_MATRIX = "CC_MVPMatrix";
const char* const GLProgram::UNIFORM_NAME_MULTIVIEW_MVP_MATRIX = "CC_MultiViewMVPMatrix";
const char* const GLProgram::UNIFORM_NAME_NORMAL_MATRIX = "CC_NormalMatrix";
const char* const GLProgram::UNIFORM_NAME_TIME = "CC_Time";
const char* const GLProgram::UNIFORM_NAME_SIN_TIME = "CC_SinTime";
const char* const GLProgram::UNIFORM_NAME_COS_TIME = "CC_CosTime";
const char* const GLProgram::UNIFORM_NAME_RANDOM01 = "CC_Random01";
const char* const GLProgram::UNIFORM_NAME_SAMPLER0 = "CC_Texture0";
const char* const GLProgram::UNIFORM_NAME_SAMPLER1 = "CC_Texture1";
const char* const GLProgram::UNIFORM_NAME_SAMPLER2 = "CC_Texture2";
const char* const GLProgram::UNIFORM_NAME_SAMPLER3 = "CC_Texture3";
const char* const GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE = "CC_alpha_value";

// The position, colour, texture coordinate and normal names are tied to fixed locations at link
// time. The blend, tangent and binormal names below are not, so the linker chooses their locations
// and callers have to ask for them.
const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD1 = "a_texCoord1";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD2 = "a_texCoord2";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD3 = "a_texCoord3";
const char* const GLProgram::ATTRIBUTE_NAME_NORMAL = "a_normal";
const char* const GLProgram::ATTRIBUTE_NAME_BLEND_WEIGHT = "a_blendWeight";
const char* const GLProgram::ATTRIBUTE_NAME_BLEND_INDEX = "a_blendIndex";
const char* const GLProgram::ATTRIBUTE_NAME_TANGENT = "a_tangent";
const char* const GLProgram::ATTRIBUTE_NAME_BINORMAL = "a_binormal";

// Put in front of the source of both stages by compileShader, so shaders use these names without
// declaring them, and declaring one again with another type fails to compile. Declaring them all
// costs nothing at draw time: the linker drops the unused ones, their location comes back as -1
// and updateUniforms turns their flag off. The array size 4 is also the matrix count that
// setUniformsForBuiltins uploads.
const char* const GLProgram::SHADER_UNIFORMS =
    "uniform mat4 CC_PMatrix;\n"
    "uniform mat4 CC_MultiViewPMatrix[4];\n"
    "uniform mat4 CC_MVMatrix;\n"
    "uniform mat4 CC_MVPMatrix;\n"
    "uniform mat4 CC_MultiViewMVPMatrix[4];\n"
    "uniform mat3 CC_NormalMatrix;\n"
    "uniform vec4 CC_Time;\n"
    "uniform vec4 CC_SinTime;\n"
    "uniform vec4 CC_CosTime;\n"
    "uniform vec4 CC_Random01;\n"
    "uniform sampler2D CC_Texture0;\n"
    "uniform sampler2D CC_Texture1;\n"
    "uniform sampler2D CC_Texture2;\n"
    "uniform sampler2D CC_Texture3;\n"
    "//CC INCLUDES END\n\n";

namespace {

// Indexed by the BuiltinUniform enumerators, so the order here must be the order of the enum; a
// swapped pair would send one uniform's value to the other's location. CC_alpha_value has no entry
// and is reached through getUniformLocation instead.
const char* const kBuiltinUniformNames[GLProgram::UNIFORM_MAX] = {
    GLProgram::UNIFORM_NAME_AMBIENT_COLOR,      GLProgram::UNIFORM_NAME_P_MATRIX,
    GLProgram::UNIFORM_NAME_MULTIVIEW_P_MATRIX, GLProgram::UNIFORM_NAME_MV_MATRIX,
    GLProgram::UNIFORM_NAME_MVP_MATRIX,         GLProgram::UNIFORM_NAME_MULTIVIEW_MVP_MATRIX,
    GLProgram::UNIFORM_NAME_NORMAL_MATRIX,      GLProgram::UNIFORM_NAME_TIME,
    GLProgram::UNIFORM_NAME_SIN_TIME,           GLProgram::UNIFORM_NAME_COS_TIME,
    GLProgram::UNIFORM_NAME_RANDOM01,           GLProgram::UNIFORM_NAME_SAMPLER0,
    GLProgram::UNIFORM_NAME_SAMPLER1,           GLProgram::UNIFORM_NAME_SAMPLER2,
    GLProgram::UNIFORM_NAME_SAMPLER3,
};

// The attributes bound to fixed locations before every link.
const std::pair<const char*, GLuint> kFixedAttributes[] = {
    {GLProgram::ATTRIBUTE_NAME_POSITION, GLProgram::VERTEX_ATTRIB_POSITION},
    {GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD, GLProgram::VERTEX_ATTRIB_TEX_COORD},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD1, GLProgram::VERTEX_ATTRIB_TEX_COORD1},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD2, GLProgram::VERTEX_ATTRIB_TEX_COORD2},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD3, GLProgram::VERTEX_ATTRIB_TEX_COORD3},
    {GLProgram::ATTRIBUTE_NAME_NORMAL, GLProgram::VERTEX_ATTRIB_NORMAL},
};

using LengthQuery = void (*)(GLuint, GLenum, GLint*);
using LogQuery = void (*)(GLuint, GLsizei, GLsizei*, GLchar*);

// Shared by shader and program logs, which differ only in the two GL queries passed in. No object
// or no log gives an empty string.
std::string infoLog(GLuint object, LengthQuery lengthQuery, LogQuery logQuery) {
    if (object == 0) {
        return {};
    }
    GLint length = 0;
    lengthQuery(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        return {};
    }
    // The length GL reports counts the closing zero byte, so the buffer is exactly large enough
    // and the resize below cuts the zero off. A log of "bad" reports 4, is read into 4 bytes and
    // ends as a string of 3.
    std::string text(static_cast<std::size_t>(length), '\0');
    logQuery(object, length, nullptr, text.data());
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Plain functions around the GL entry points, so that the shader and the program variants have the
// same pointer types and can be handed to infoLog.
void getShaderiv(GLuint object, GLenum name, GLint* value) { glGetShaderiv(object, name, value); }
void getShaderInfoLog(GLuint object, GLsizei size, GLsizei* length, GLchar* log) {
    glGetShaderInfoLog(object, size, length, log);
}
void getProgramiv(GLuint object, GLenum name, GLint* value) { glGetProgramiv(object, name, value); }
void getProgramInfoLog(GLuint object, GLsizei size, GLsizei* length, GLchar* log) {
    glGetProgramInfoLog(object, size, length, log);
}

// Reports the log of the stage (or the link) that failed, once per failure.
void logFailure(const GLProgram& program, const char* what, const std::string& log) {
    stage2d::log("GLProgram: %s failed for %s:\n%s", what, program.getDescription().c_str(),
                 log.empty() ? "(no log)" : log.c_str());
}

}  // namespace

// An empty header and define string add nothing to the source, so this compiles the two texts with
// only the built-in uniforms in front.
GLProgram* GLProgram::createWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray) {
    return createWithByteArrays(vShaderByteArray, fShaderByteArray, "", "");
}

GLProgram* GLProgram::createWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray,
                                           const std::string& compileTimeDefines) {
    return createWithByteArrays(vShaderByteArray, fShaderByteArray, "", compileTimeDefines);
}

// A null source leaves that stage out. The program is deleted on either failure, so the caller
// gets a linked program or null and has nothing to free.
GLProgram* GLProgram::createWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray,
                                           const std::string& compileTimeHeaders,
                                           const std::string& compileTimeDefines) {
    auto* program = new (std::nothrow) GLProgram();
    if (!program) {
        return nullptr;
    }
    if (!program->initWithByteArrays(vShaderByteArray, fShaderByteArray, compileTimeHeaders, compileTimeDefines)) {
        // The logs live in the GL shader objects that the program still holds, so they must be
        // read before the delete below.
        const std::string vertexLog = program->getVertexShaderLog();
        logFailure(*program, "compiling", vertexLog.empty() ? program->getFragmentShaderLog() : vertexLog);
        delete program;
        return nullptr;
    }
    // After a failed link the GL program object is already gone; getLinkLog then answers from the
    // copy that link() kept.
    if (!program->link()) {
        logFailure(*program, "linking", program->getLinkLog());
        delete program;
        return nullptr;
    }
    // Must follow a successful link, because uniform locations exist only from then on. It also
    // makes this program the current one, a side effect callers see.
    program->updateUniforms();
    // The creator's reference goes to the autorelease pool; a caller that wants to keep the
    // program has to retain it.
    program->autorelease();
    return program;
}

GLProgram* GLProgram::createWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename) {
    return createWithFilenames(vShaderFilename, fShaderFilename, "", "");
}

GLProgram* GLProgram::createWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename,
                                          const std::string& compileTimeDefines) {
    return createWithFilenames(vShaderFilename, fShaderFilename, "", compileTimeDefines);
}

GLProgram* GLProgram::createWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename,
                                          const std::string& compileTimeHeaders,
                                          const std::string& compileTimeDefines) {
    // Both texts are held in local strings because only their c_str pointers are passed on; GL
    // copies the source during compilation. Those pointers are never null, so both stages are
    // compiled here even when a text is empty.
    FileUtils* files = FileUtils::getInstance();
    const std::string vertex = files->getStringFromFile(files->fullPathForFilename(vShaderFilename));
    const std::string fragment = files->getStringFromFile(files->fullPathForFilename(fShaderFilename));
    return createWithByteArrays(vertex.c_str(), fragment.c_str(), compileTimeHeaders, compileTimeDefines);
}

GLProgram::GLProgram() = default;

// Shader objects are left only when the program was not linked successfully, since link() deletes
// them and zeroes the fields. A program whose link failed has _program at 0 and only its shaders
// to delete.
GLProgram::~GLProgram() {
    if (_vertShader) {
        glDeleteShader(_vertShader);
    }
    if (_fragShader) {
        glDeleteShader(_fragShader);
    }
    if (_program) {
        GL::deleteProgram(_program);
    }
}

// Turns a list separated by semicolons into preprocessor lines: "A;B 2" becomes a newline,
// "#define A", a newline, "#define B 2" and a final newline. A value follows its name after a
// space, as in GLSL, not after an equals sign.
std::string GLProgram::convertDefines(const std::string& compileTimeDefines) {
    if (compileTimeDefines.empty()) {
        return {};
    }
    std::string result;
    std::size_t start = 0;
    // The test is <= so that an empty rest after a trailing semicolon ends the loop normally. For
    // "A;" the second round starts at 2, finds no semicolon, sets end to 2, adds nothing and moves
    // start to 3.
    while (start <= compileTimeDefines.size()) {
        std::size_t end = compileTimeDefines.find(';', start);
        if (end == std::string::npos) {
            end = compileTimeDefines.size();
        }
        // Skips empty pieces, as in "A;;B"; a #define without a name would not compile.
        if (end > start) {
            result += "\n#define ";
            result.append(compileTimeDefines, start, end - start);
        }
        start = end + 1;
    }
    // Ends the last define's line, so that the shader source joined on behind it starts on a line
    // of its own.
    result += '\n';
    return result;
}

bool GLProgram::initWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray) {
    return initWithByteArrays(vShaderByteArray, fShaderByteArray, "", "");
}

bool GLProgram::initWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray,
                                   const std::string& compileTimeDefines) {
    return initWithByteArrays(vShaderByteArray, fShaderByteArray, "", compileTimeDefines);
}

// Creates the GL program and compiles and attaches the stages, but does not link: attributes can
// still be bound with bindAttribLocation before link() is called. On false the objects made so far
// stay in the fields, which keeps the compile log readable; the destructor frees them.
bool GLProgram::initWithByteArrays(const GLchar* vShaderByteArray, const GLchar* fShaderByteArray,
                                   const std::string& compileTimeHeaders, const std::string& compileTimeDefines) {
    _program = glCreateProgram();
    _failedLinkLog.clear();
    // True only when the vertex source equals the built-in projection-only text byte for byte and
    // nothing is added to it. Headers or defines could change what the same text does, so either
    // one turns the flag off.
    _projectsPositionsOnly = vShaderByteArray && compileTimeHeaders.empty() && compileTimeDefines.empty() &&
                             std::strcmp(vShaderByteArray, projectionOnlyVertexSource()) == 0;
    // Converted once here because both stages get the same defines.
    const std::string defines = convertDefines(compileTimeDefines);
    // Zeroed before compiling, so that when the vertex stage fails the fragment field does not
    // name a shader and its log reads as empty.
    _vertShader = _fragShader = 0;
    if (vShaderByteArray &&
        !compileShader(&_vertShader, GL_VERTEX_SHADER, vShaderByteArray, compileTimeHeaders, defines)) {
        return false;
    }
    if (fShaderByteArray &&
        !compileShader(&_fragShader, GL_FRAGMENT_SHADER, fShaderByteArray, compileTimeHeaders, defines)) {
        return false;
    }
    if (_vertShader) {
        glAttachShader(_program, _vertShader);
    }
    if (_fragShader) {
        glAttachShader(_program, _fragShader);
    }
    // Cached values belong to the locations of one GL program. Kept across a new one, an equal
    // value would be taken as already sent and the new uniform would stay at its default.
    _uniformValueCache.clear();
    return true;
}

bool GLProgram::initWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename) {
    return initWithFilenames(vShaderFilename, fShaderFilename, "", "");
}

bool GLProgram::initWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename,
                                  const std::string& compileTimeDefines) {
    return initWithFilenames(vShaderFilename, fShaderFilename, "", compileTimeDefines);
}

// Reads the two files and continues as initWithByteArrays does, with the same duties for the
// caller: link() and then updateUniforms() are still to be called.
bool GLProgram::initWithFilenames(const std::string& vShaderFilename, const std::string& fShaderFilename,
                                  const std::string& compileTimeHeaders, const std::string& compileTimeDefines) {
    FileUtils* files = FileUtils::getInstance();
    const std::string vertex = files->getStringFromFile(files->fullPathForFilename(vShaderFilename));
    const std::string fragment = files->getStringFromFile(files->fullPathForFilename(fShaderFilename));
    return initWithByteArrays(vertex.c_str(), fragment.c_str(), compileTimeHeaders, compileTimeDefines);
}

// Takes the defines already converted to #define lines; the raw semicolon list would not compile.
bool GLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source, const std::string& compileTimeHeaders,
                              const std::string& convertedDefines) {
    if (!source) {
        return false;
    }
    // GL joins the four strings in this order. The headers come first because GLSL wants a
    // #version line ahead of all other code, so it has to be passed as a header and not stand in
    // the source, which follows the uniform declarations. The defines come after those
    // declarations and so affect only the source.
    const GLchar* sources[] = {compileTimeHeaders.c_str(), SHADER_UNIFORMS, convertedDefines.c_str(), source};
    *shader = glCreateShader(type);
    // The null length array tells GL that each of the four strings ends at its zero byte.
    glShaderSource(*shader, 4, sources, nullptr);
    glCompileShader(*shader);
    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    // On failure *shader keeps the shader's name, so the log getters can still query it.
    return status == GL_TRUE;
}

// A binding takes effect at the next link, so this has to run before glLinkProgram. Names the
// shader does not use are ignored by GL. With the same location in every program, vertex arrays
// set up for one fit the others.
void GLProgram::bindPredefinedVertexAttribs() {
    for (const auto& [name, location] : kFixedAttributes) {
        glBindAttribLocation(_program, location, name);
    }
}

// Needs a program made by one of the init methods; without one it returns false and changes
// nothing.
bool GLProgram::link() {
    if (_program == 0) {
        return false;
    }
    // Runs after any bindAttribLocation call made by the caller, so for the names in the fixed
    // list the fixed location wins.
    bindPredefinedVertexAttribs();
    glLinkProgram(_program);
    GLint status = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE) {
        // Both tables are filled from the linked program, which alone knows the attributes and
        // uniforms that stayed active.
        parseVertexAttribs();
        parseUniforms();
        // The linked program holds its own executable code, so the shader names can go; GL keeps
        // the objects themselves until they are no longer attached. Zeroing the fields stops the
        // destructor from deleting them a second time and makes the shader logs read as empty.
        if (_vertShader) {
            glDeleteShader(_vertShader);
        }
        if (_fragShader) {
            glDeleteShader(_fragShader);
        }
        _vertShader = _fragShader = 0;
        return true;
    }
    // The program object goes, so keep what it said for getLinkLog.
    _failedLinkLog = infoLog(_program, getProgramiv, getProgramInfoLog);
    GL::deleteProgram(_program);
    _program = 0;
    return false;
}

// Records each active attribute by name with its size, type and location, for getVertexAttrib.
// Attributes the linker dropped as unused are not found there.
void GLProgram::parseVertexAttribs() {
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &count);
    if (count < 1) {
        return;
    }
    GLint longest = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &longest);
    if (longest <= 0) {
        return;
    }
    // The reported longest name already counts its zero byte. The extra byte is there for the
    // terminator written after each query, so reading the name as a C string stays inside the
    // buffer.
    std::vector<GLchar> name(static_cast<std::size_t>(longest) + 1);
    for (GLint i = 0; i < count; ++i) {
        VertexAttribInfo info;
        glGetActiveAttrib(_program, static_cast<GLuint>(i), longest, nullptr, &info.size, &info.type, name.data());
        name[static_cast<std::size_t>(longest)] = '\0';
        info.name = name.data();
        // i is only the position in GL's list of active attributes, not the location that vertex
        // arrays need, so the location is asked for by name.
        info.index = static_cast<GLuint>(glGetAttribLocation(_program, name.data()));
        _vertexAttribs[info.name] = info;
    }
}

// Records the shader's own uniforms for getUniform, with the same buffer scheme as
// parseVertexAttribs. Uniforms that do not affect the output are not active and get no entry.
void GLProgram::parseUniforms() {
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    if (count < 1) {
        return;
    }
    GLint longest = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    if (longest <= 0) {
        return;
    }
    std::vector<GLchar> name(static_cast<std::size_t>(longest) + 1);
    for (GLint i = 0; i < count; ++i) {
        UniformInfo info;
        glGetActiveUniform(_program, static_cast<GLuint>(i), longest, nullptr, &info.size, &info.type, name.data());
        name[static_cast<std::size_t>(longest)] = '\0';
        std::string uniformName = name.data();
        // Built-ins stay out of the table of user uniforms; updateUniforms finds the locations of
        // those it knows through its own name list.
        if (uniformName.compare(0, 3, "CC_") == 0) {
            continue;
        }
        // Arrays are reported with the suffix of element 0; record the bare name.
        if (longest > 3) {
            // A uniform declared as u_weights[8] is reported as "u_weights[0]" with size 8 and is
            // recorded as "u_weights". GL gives the location of element 0 for the bare name too.
            const std::size_t bracket = uniformName.rfind('[');
            if (bracket != std::string::npos) {
                uniformName.resize(bracket);
            }
        }
        info.name = uniformName;
        info.location = glGetUniformLocation(_program, uniformName.c_str());
        (void)glGetError();
        _userUniforms[uniformName] = info;
    }
}

// To be called after link() and before setUniformsForBuiltins, which relies on the locations and
// flags set here. Without a program every location becomes -1 and every flag false, so nothing is
// uploaded later.
void GLProgram::updateUniforms() {
    for (int i = 0; i < UNIFORM_MAX; ++i) {
        _builtInUniforms[i] = _program ? glGetUniformLocation(_program, kBuiltinUniformNames[i]) : -1;
    }
    auto used = [this](BuiltinUniform which) { return _builtInUniforms[which] != -1; };
    // One flag covers all three time uniforms. If just one is used, setUniformsForBuiltins writes
    // the others to location -1, which the value cache turns away.
    _flags.time = used(UNIFORM_TIME) || used(UNIFORM_SIN_TIME) || used(UNIFORM_COS_TIME);
    _flags.normalMatrix = used(UNIFORM_NORMAL_MATRIX);
    _flags.mvpMatrix = used(UNIFORM_MVP_MATRIX);
    _flags.multiViewMvpMatrix = used(UNIFORM_MULTIVIEW_MVP_MATRIX);
    _flags.mvMatrix = used(UNIFORM_MV_MATRIX);
    _flags.pMatrix = used(UNIFORM_P_MATRIX);
    _flags.multiViewPMatrix = used(UNIFORM_MULTIVIEW_P_MATRIX);
    _flags.random = used(UNIFORM_RANDOM01);
    if (_program == 0) {
        return;
    }
    // glUniform calls act on the program in use, so it has to be current before the samplers are
    // set.
    use();
    for (int unit = 0; unit < 4; ++unit) {
        // Relies on the four sampler enumerators being consecutive. CC_Texture0 reads from texture
        // unit 0, CC_Texture1 from unit 1 and so on; the assignment is stored in the program and
        // need not be repeated for each draw.
        const GLint location = _builtInUniforms[UNIFORM_SAMPLER0 + unit];
        if (location != -1) {
            setUniformLocationWith1i(location, unit);
        }
    }
    (void)glGetError();
}

// Forgets the GL names without deleting the objects behind them, so the destructor will not free
// them afterwards. The cached values go as well, so that the next value for each location is sent
// again. The tables of user uniforms and attributes are left as they are.
void GLProgram::reset() {
    _program = 0;
    _vertShader = 0;
    _fragShader = 0;
    for (GLint& location : _builtInUniforms) {
        location = 0;
    }
    _uniformValueCache.clear();
}

// Goes through the GL state cache, as deleting does; binding a program past it could leave the
// cache with a wrong idea of the current one.
void GLProgram::use() { GL::useProgram(_program); }

// Looks only in the table filled at link time: CC_ names and unused uniforms give null. The
// pointer leads into the program's own table, so it must not outlive the program.
const UniformInfo* GLProgram::getUniform(const std::string& name) const {
    const auto found = _userUniforms.find(name);
    return found == _userUniforms.end() ? nullptr : &found->second;
}

const VertexAttribInfo* GLProgram::getVertexAttrib(const std::string& name) const {
    const auto found = _vertexAttribs.find(name);
    return found == _vertexAttribs.end() ? nullptr : &found->second;
}

// Asks GL on each call, so unlike getUniform it also finds built-in names. It gives -1 without a
// program or for a name that is not active; the setters ignore that value.
GLint GLProgram::getUniformLocation(const std::string& name) const {
    return _program ? glGetUniformLocation(_program, name.c_str()) : -1;
}

GLint GLProgram::getAttribLocation(const std::string& name) const {
    return _program ? glGetAttribLocation(_program, name.c_str()) : -1;
}

// Has no effect on a program already linked until it is linked again.
void GLProgram::bindAttribLocation(const std::string& name, GLuint index) const {
    if (_program) {
        glBindAttribLocation(_program, index, name.c_str());
    }
}

std::string GLProgram::getVertexShaderLog() const { return infoLog(_vertShader, getShaderiv, getShaderInfoLog); }

std::string GLProgram::getFragmentShaderLog() const { return infoLog(_fragShader, getShaderiv, getShaderInfoLog); }

// After a failed link _program is 0 and the saved text is returned; otherwise the log is read from
// the live program.
std::string GLProgram::getLinkLog() const {
    return _program ? infoLog(_program, getProgramiv, getProgramInfoLog) : _failedLinkLog;
}

std::string GLProgram::getDescription() const {
    // snprintf cuts the text to the buffer if it should ever be longer, and still ends it with a
    // zero byte.
    char text[128];
    std::snprintf(text, sizeof text, "<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                  reinterpret_cast<std::size_t>(this), static_cast<int>(_program), static_cast<int>(_vertShader),
                  static_cast<int>(_fragShader));
    return text;
}

// Finds or makes the cache entry of a location, which must not be negative because it serves as an
// index. Low locations sit in a vector for quick access and the rest in a map, so one very high
// location does not make the vector huge. The reference holds only until the next call, which may
// grow the vector.
GLProgram::CachedValue& GLProgram::UniformValueCache::slot(GLint location, bool& fresh) {
    CachedValue* value = nullptr;
    if (location < kDirect) {
        // Growing can make entries nobody has set yet: with 2 entries, location 5 grows the vector
        // to 6 and leaves 2 to 4 unused. The used mark tells those from real values.
        if (_direct.size() <= static_cast<std::size_t>(location)) {
            _direct.resize(static_cast<std::size_t>(location) + 1);
        }
        value = &_direct[static_cast<std::size_t>(location)];
    } else {
        value = &_others[location];
    }
    // Tells the caller that there is no earlier value to compare with; the count rises only on
    // this first use of a location.
    fresh = !value->used;
    if (fresh) {
        value->used = true;
        ++_count;
    }
    return *value;
}

void GLProgram::UniformValueCache::clear() {
    _direct.clear();
    _others.clear();
    _count = 0;
}

namespace {

// Bytewise equality for the small blocks uniforms are (4 to 64 bytes, whole
// words): word loads instead of a library call per uniform and draw.
bool sameBytes(const unsigned char* cached, const void* value, std::size_t bytes) {
    // The word loop below would read past the end of a size that is not a multiple of 4: with 6
    // bytes, the second step would read bytes 4 to 7.
    if (bytes % 4 != 0) {
        return std::memcmp(cached, value, bytes) == 0;
    }
    const auto* incoming = static_cast<const unsigned char*>(value);
    for (std::size_t i = 0; i < bytes; i += 4) {
        uint32_t a, b;
        // memcpy into a word works at any alignment and breaks no aliasing rule. Bits are
        // compared, not numbers: 0.0 and -0.0 differ and are sent again, while a NaN with the same
        // bits counts as unchanged.
        std::memcpy(&a, cached + i, 4);
        std::memcpy(&b, incoming + i, 4);
        if (a != b) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Returns true when the caller has to make the GL call, having stored the new bytes already; a
// caller that then skips the call would leave the cache ahead of GL. Negative locations, the mark
// of an unused uniform, return false, so setters need no check of their own.
bool GLProgram::updateUniformValueCache(GLint location, const void* data, std::size_t bytes) {
    // An array of no elements (a count of 0) sets nothing; a fresh slot has
    // no storage yet to copy nothing into.
    if (location < 0 || bytes == 0) {
        return false;
    }
    bool fresh = false;
    std::vector<unsigned char>& block = _uniformValueCache.slot(location, fresh).bytes;
    // A first value, or one longer than what is stored, cannot be known to GL in full. If 16 bytes
    // are cached and 64 arrive, the block grows to 64 and everything is sent.
    if (fresh || block.size() < bytes) {
        block.resize(bytes);
        std::memcpy(block.data(), data, bytes);
        return true;
    }
    // Only the prefix the new value covers is compared (and overwritten).
    if (sameBytes(block.data(), data, bytes)) {
        return false;
    }
    std::memcpy(block.data(), data, bytes);
    return true;
}

// Also used for samplers, whose value is the number of a texture unit. The pattern is the same in
// all setters: offer the bytes to the cache, and call GL only if they are new.
void GLProgram::setUniformLocationWith1i(GLint location, GLint i1) {
    if (updateUniformValueCache(location, &i1, sizeof i1)) {
        glUniform1i(location, i1);
    }
}

void GLProgram::setUniformLocationWith2i(GLint location, GLint i1, GLint i2) {
    // The values are gathered in one array so that the cache sees them as one block; a change in
    // either of them sends both.
    const GLint values[] = {i1, i2};
    if (updateUniformValueCache(location, values, sizeof values)) {
        glUniform2i(location, i1, i2);
    }
}

void GLProgram::setUniformLocationWith3i(GLint location, GLint i1, GLint i2, GLint i3) {
    const GLint values[] = {i1, i2, i3};
    if (updateUniformValueCache(location, values, sizeof values)) {
        glUniform3i(location, i1, i2, i3);
    }
}

void GLProgram::setUniformLocationWith4i(GLint location, GLint i1, GLint i2, GLint i3, GLint i4) {
    const GLint values[] = {i1, i2, i3, i4};
    if (updateUniformValueCache(location, values, sizeof values)) {
        glUniform4i(location, i1, i2, i3, i4);
    }
}

// numberOfArrays counts vectors, not ints: 3 vectors of 2 ints are 24 bytes. The size given to the
// cache must cover exactly what the GL call reads, or changes in the rest would go unnoticed. A
// null pointer sets nothing.
void GLProgram::setUniformLocationWith2iv(GLint location, const GLint* ints, unsigned int numberOfArrays) {
    if (ints && updateUniformValueCache(location, ints, sizeof(GLint) * 2 * numberOfArrays)) {
        glUniform2iv(location, static_cast<GLsizei>(numberOfArrays), ints);
    }
}

void GLProgram::setUniformLocationWith3iv(GLint location, const GLint* ints, unsigned int numberOfArrays) {
    if (ints && updateUniformValueCache(location, ints, sizeof(GLint) * 3 * numberOfArrays)) {
        glUniform3iv(location, static_cast<GLsizei>(numberOfArrays), ints);
    }
}

void GLProgram::setUniformLocationWith4iv(GLint location, const GLint* ints, unsigned int numberOfArrays) {
    if (ints && updateUniformValueCache(location, ints, sizeof(GLint) * 4 * numberOfArrays)) {
        glUniform4iv(location, static_cast<GLsizei>(numberOfArrays), ints);
    }
}

// An exact comparison of the bits, without tolerance, so even the smallest change of the value
// reaches GL.
void GLProgram::setUniformLocationWith1f(GLint location, GLfloat f1) {
    if (updateUniformValueCache(location, &f1, sizeof f1)) {
        glUniform1f(location, f1);
    }
}

void GLProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2) {
    const GLfloat values[] = {f1, f2};
    if (updateUniformValueCache(location, values, sizeof values)) {
        glUniform2f(location, f1, f2);
    }
}

void GLProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3) {
    const GLfloat values[] = {f1, f2, f3};
    if (updateUniformValueCache(location, values, sizeof values)) {
        glUniform3f(location, f1, f2, f3);
    }
}

void GLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4) {
    const GLfloat values[] = {f1, f2, f3, f4};
    if (updateUniformValueCache(location, values, sizeof values)) {
        glUniform4f(location, f1, f2, f3, f4);
    }
}

// Here an element is a single float, so the count is also the number of floats that must be
// readable behind the pointer.
void GLProgram::setUniformLocationWith1fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays) {
    if (floats && updateUniformValueCache(location, floats, sizeof(GLfloat) * numberOfArrays)) {
        glUniform1fv(location, static_cast<GLsizei>(numberOfArrays), floats);
    }
}

void GLProgram::setUniformLocationWith2fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays) {
    if (floats && updateUniformValueCache(location, floats, sizeof(GLfloat) * 2 * numberOfArrays)) {
        glUniform2fv(location, static_cast<GLsizei>(numberOfArrays), floats);
    }
}

void GLProgram::setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays) {
    if (floats && updateUniformValueCache(location, floats, sizeof(GLfloat) * 3 * numberOfArrays)) {
        glUniform3fv(location, static_cast<GLsizei>(numberOfArrays), floats);
    }
}

// The caller's array is copied into the cache and read by GL during the call, so it may be a
// temporary.
void GLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int numberOfArrays) {
    if (floats && updateUniformValueCache(location, floats, sizeof(GLfloat) * 4 * numberOfArrays)) {
        glUniform4fv(location, static_cast<GLsizei>(numberOfArrays), floats);
    }
}

// GL_FALSE means the floats are not transposed: they have to be in column order, here two columns
// of two.
void GLProgram::setUniformLocationWithMatrix2fv(GLint location, const GLfloat* matrixArray,
                                                unsigned int numberOfMatrices) {
    if (matrixArray && updateUniformValueCache(location, matrixArray, sizeof(GLfloat) * 4 * numberOfMatrices)) {
        glUniformMatrix2fv(location, static_cast<GLsizei>(numberOfMatrices), GL_FALSE, matrixArray);
    }
}

// Expects nine floats packed without gaps. The upper part of a 4x4 matrix has to be copied out
// first, as setUniformsForBuiltins does for the normal matrix.
void GLProgram::setUniformLocationWithMatrix3fv(GLint location, const GLfloat* matrixArray,
                                                unsigned int numberOfMatrices) {
    if (matrixArray && updateUniformValueCache(location, matrixArray, sizeof(GLfloat) * 9 * numberOfMatrices)) {
        glUniformMatrix3fv(location, static_cast<GLsizei>(numberOfMatrices), GL_FALSE, matrixArray);
    }
}

// Each matrix takes 16 floats, or 64 bytes; the four matrices of a multi-view upload are compared
// and sent as one block of 256.
void GLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray,
                                                unsigned int numberOfMatrices) {
    if (matrixArray && updateUniformValueCache(location, matrixArray, sizeof(GLfloat) * 16 * numberOfMatrices)) {
        glUniformMatrix4fv(location, static_cast<GLsizei>(numberOfMatrices), GL_FALSE, matrixArray);
    }
}

// Uses the top of the environment's model-view stack; code that has its own transform calls the
// overload below.
void GLProgram::setUniformsForBuiltins() { setUniformsForBuiltins(glEnvironment().modelViewMatrix()); }

// Sends the built-in values that the flags from updateUniforms ask for, so unused ones cost no
// matrix work. The program must be in use. CC_AmbientColor is not set here.
void GLProgram::setUniformsForBuiltins(const Mat4& modelView) {
    GLEnvironment& environment = glEnvironment();
    const Mat4 projection = environment.projectionMatrix(0);
    // The shader arrays hold four matrices, so further projection stacks are ignored; without this
    // limit the loops below would write past their local arrays.
    const std::size_t views = std::min<std::size_t>(environment.projectionStackCount(), 4);

    if (_flags.pMatrix) {
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_P_MATRIX], projection.m, 1);
    }
    if (_flags.multiViewPMatrix) {
        // All four matrices are sent even when there are fewer views; those beyond the last view
        // keep the value of a default Mat4. Passing the first one's floats with a count of 4
        // relies on Mat4 being 16 floats and nothing else.
        Mat4 matrices[4];
        for (std::size_t i = 0; i < views; ++i) {
            matrices[i] = environment.projectionMatrix(i);
        }
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MULTIVIEW_P_MATRIX], matrices[0].m, 4);
    }
    if (_flags.mvMatrix) {
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MV_MATRIX], modelView.m, 1);
    }
    if (_flags.mvpMatrix) {
        Mat4 mvp;
        // Projection stands on the left, so a vertex goes through the model-view matrix first and
        // the projection second.
        Mat4::multiply(projection, modelView, &mvp);
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MVP_MATRIX], mvp.m, 1);
    }
    if (_flags.multiViewMvpMatrix) {
        Mat4 matrices[4];
        for (std::size_t i = 0; i < views; ++i) {
            Mat4::multiply(environment.projectionMatrix(i), modelView, &matrices[i]);
        }
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MULTIVIEW_MVP_MATRIX], matrices[0].m, 4);
    }
    if (_flags.normalMatrix) {
        // Normals need the inverse transpose of the model-view matrix to stay at right angles to a
        // surface under uneven scaling: a scale of 2 along x turns into 0.5 for normals. The
        // translation is cleared first because directions do not move.
        Mat4 normal = modelView;
        normal.m[12] = normal.m[13] = normal.m[14] = 0.0f;
        normal.inverse();
        normal.transpose();
        // Takes the first three floats of the first three columns; indices 3, 7 and 11 are the
        // fourth row and are skipped.
        const GLfloat block[9] = {normal.m[0], normal.m[1], normal.m[2], normal.m[4], normal.m[5],
                                  normal.m[6], normal.m[8], normal.m[9], normal.m[10]};
        setUniformLocationWithMatrix3fv(_builtInUniforms[UNIFORM_NORMAL_MATRIX], block, 1);
    }
    if (_flags.time) {
        // Time comes from the number of frames and not from a clock, so it stands still when no
        // frames are counted. Frame 120 at 1/60 second gives 2, and CC_Time becomes 0.2, 2, 4, 8.
        // A changed interval rescales the whole time since the start.
        const float time = static_cast<float>(environment.frameCount()) * environment.animationInterval();
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_TIME], time / 10.0f, time, time * 2, time * 4);
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_SIN_TIME], time / 8.0f, time / 4.0f, time / 2.0f,
                                 std::sin(time));
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_COS_TIME], time / 8.0f, time / 4.0f, time / 2.0f,
                                 std::cos(time));
    }
    if (_flags.random) {
        const float scale = 1.0f / 2147483647.0f;
        // Four separate statements keep the order of the draws fixed; as arguments of one call,
        // the order of the rand() calls would be unspecified. Each call of this method draws new
        // numbers and so advances the sequence that other users of rand() share.
        const float x = static_cast<float>(std::rand()) * scale;
        const float y = static_cast<float>(std::rand()) * scale;
        const float z = static_cast<float>(std::rand()) * scale;
        const float w = static_cast<float>(std::rand()) * scale;
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_RANDOM01], x, y, z, w);
    }
}

}  // namespace stage2d
