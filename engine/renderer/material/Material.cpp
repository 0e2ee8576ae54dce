/*
 * Builds materials from property trees, from files that hold such trees, or from a ready program
 * state. Parsing walks down the tree: parseProperties hands techniques to parseTechnique, which
 * hands passes to parsePass, which hands shaders to parseShader, and that sets the uniforms and
 * samplers on the program state it obtained. Render states may appear at the material, technique
 * and pass levels and share one parser. The walks use a cursor kept inside each Properties object,
 * so each one starts with a rewind. A part that fails is logged or left out, while the rest of the
 * material is still read.
 */
#include "renderer/material/Material.h"

#include <cstring>
#include <memory>
#include <new>

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/formats/Properties.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"
#include "foundation/math/Vec4.h"
#include "platform/FileUtils.h"
#include "renderer/core/ActiveTextureCache.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"

namespace stage2d {
namespace {

// Used for values such as wrap modes, filters and "true"; namespace keywords go through
// isMaterialKeyword, which is case-sensitive.
bool equalsIgnoringCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Only the two modes named here are known. Another name is logged and treated as CLAMP_TO_EDGE, so
// a misspelt mode does not stop the sampler from loading.
GLuint wrapMode(const char* value) {
    if (equalsIgnoringCase(value, "REPEAT")) {
        return GL_REPEAT;
    }
    if (!equalsIgnoringCase(value, "CLAMP_TO_EDGE")) {
        log("Material: unknown wrap mode '%s'; using CLAMP_TO_EDGE", value);
    }
    return GL_CLAMP_TO_EDGE;
}

// The fallback comes from the caller because the right default depends on the use: minifying may
// involve mipmaps, magnifying may not.
GLuint filterMode(const char* value, GLuint fallback) {
    static const struct {
        const char* name;
        GLuint filter;
    } kFilters[] = {
        {"NEAREST", GL_NEAREST},
        {"LINEAR", GL_LINEAR},
        {"NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST},
        {"LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST},
        {"NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR},
        {"LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR},
    };
    for (const auto& entry : kFilters) {
        if (equalsIgnoringCase(value, entry.name)) {
            return entry.filter;
        }
    }
    log("Material: unknown filter '%s'", value);
    return fallback;
}

bool isMaterialKeyword(const char* keyword, const char* expected) { return std::strcmp(keyword, expected) == 0; }

}  // namespace

// The path is resolved before anything is allocated, so a missing file is logged under the name
// the caller gave and yields null.
Material* Material::createWithFilename(const std::string& path) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        log("Material: cannot find '%s'", path.c_str());
        return nullptr;
    }
    auto* material = new (std::nothrow) Material();
    // The && keeps the init method from being called when the allocation failed; the other
    // factories do the same.
    return autoreleasedOrNull(material, material && material->initWithFile(fullPath));
}

Material* Material::createWithProperties(Properties* materialProperties) {
    auto* material = new (std::nothrow) Material();
    return autoreleasedOrNull(material, material && material->initWithProperties(materialProperties));
}

Material* Material::createWithGLStateProgram(GLProgramState* programState) {
    auto* material = new (std::nothrow) Material();
    return autoreleasedOrNull(material, material && material->initWithGLProgramState(programState));
}

// Gives a material with exactly one technique, which is also the current one.
bool Material::initWithGLProgramState(GLProgramState* state) {
    Technique* technique = Technique::createWithGLProgramState(this, state);
    if (!technique) {
        return false;
    }
    _techniques.pushBack(technique);
    _currentTechnique = technique;
    return true;
}

bool Material::initWithFile(const std::string& fullPath) {
    // The tree lives only until this method returns, so parsing must not keep pointers to its
    // Properties objects.
    std::unique_ptr<Properties> root(Properties::createNonRefCounted(fullPath));
    if (!root) {
        log("Material: cannot read '%s'", fullPath.c_str());
        return false;
    }
    Properties* material = root.get();
    // A root without a name is just the container of the file's namespaces, and the first one
    // inside it is taken as the material; later ones are not read. A root that has a name is the
    // material itself.
    if (std::strlen(root->getNamespace()) == 0) {
        root->rewind();
        material = root->getNextNamespace();
    }
    if (!material) {
        // An unreadable or empty file gives an empty tree: there is no material in it.
        log("Material: '%s' holds no material", fullPath.c_str());
        return false;
    }
    return parseProperties(material);
}

bool Material::initWithProperties(Properties* materialProperties) {
    if (!materialProperties) {
        return false;
    }
    return parseProperties(materialProperties);
}

// Returns true whatever the techniques gave, so a material may end up without one, and
// getTechnique is then null. The result of parseTechnique is not looked at.
bool Material::parseProperties(Properties* materialProperties) {
    setName(materialProperties->getId());
    materialProperties->rewind();
    while (Properties* space = materialProperties->getNextNamespace()) {
        const char* keyword = space->getNamespace();
        if (isMaterialKeyword(keyword, "technique")) {
            parseTechnique(space);
        } else if (isMaterialKeyword(keyword, "renderState")) {
            parseRenderState(this, space);
        } else {
            log("Material '%s': skipped a '%s' namespace", _name.c_str(), keyword);
        }
    }
    return true;
}

bool Material::parseTechnique(Properties* techniqueProperties) {
    Technique* technique = Technique::create(this);
    if (!technique) {
        return false;
    }
    _techniques.pushBack(technique);
    // The first technique in the file becomes the current one; setTechnique can choose another
    // later. _currentTechnique points to an entry of _techniques, or is null.
    if (!_currentTechnique) {
        _currentTechnique = technique;
    }
    technique->setName(techniqueProperties->getId());
    techniqueProperties->rewind();
    while (Properties* space = techniqueProperties->getNextNamespace()) {
        const char* keyword = space->getNamespace();
        if (isMaterialKeyword(keyword, "pass")) {
            parsePass(technique, space);
        } else if (isMaterialKeyword(keyword, "renderState")) {
            parseRenderState(technique, space);
        } else {
            log("Material '%s': skipped a '%s' namespace in a technique", _name.c_str(), keyword);
        }
    }
    return true;
}

bool Material::parsePass(Technique* technique, Properties* passProperties) {
    Pass* pass = Pass::create(technique);
    if (!pass) {
        return false;
    }
    // The pass joins the technique before its contents are read. If a shader fails or an unknown
    // namespace ends the pass, it therefore remains, with whatever was set up to that point.
    technique->addPass(pass);
    passProperties->rewind();
    while (Properties* space = passProperties->getNextNamespace()) {
        const char* keyword = space->getNamespace();
        if (isMaterialKeyword(keyword, "shader")) {
            parseShader(pass, space);
        } else if (isMaterialKeyword(keyword, "renderState")) {
            parseRenderState(pass, space);
        } else {
            log("Material '%s': a '%s' namespace ends a pass", _name.c_str(), keyword);
            // The iteration cursor must not stay in the middle of the list.
            passProperties->rewind();
            return false;
        }
    }
    return true;
}

// Both shader names are required, defines are optional. The program state has to exist before the
// two loops below, since uniforms and samplers are stored in it; on failure the pass gets no
// program state from here.
bool Material::parseShader(Pass* pass, Properties* shaderProperties) {
    const char* vertexShader = shaderProperties->getString("vertexShader", nullptr);
    const char* fragmentShader = shaderProperties->getString("fragmentShader", nullptr);
    const char* defines = shaderProperties->getString("defines", "");
    if (!vertexShader || !fragmentShader) {
        log("Material '%s': a shader needs both vertexShader and fragmentShader", _name.c_str());
        return false;
    }
    GLProgramState* state =
        GLProgramState::getOrCreateWithShaders(vertexShader, fragmentShader, defines ? defines : "");
    if (!state) {
        log("Material '%s': shaders '%s' and '%s' do not build", _name.c_str(), vertexShader, fragmentShader);
        return false;
    }
    pass->setGLProgramState(state);

    shaderProperties->rewind();
    while (const char* property = shaderProperties->getNextProperty()) {
        // These three names describe the program itself. The remaining properties are taken as
        // uniforms of that name.
        if (std::strcmp(property, "defines") != 0 && std::strcmp(property, "vertexShader") != 0 &&
            std::strcmp(property, "fragmentShader") != 0) {
            parseUniform(state, shaderProperties, property);
        }
    }
    shaderProperties->rewind();
    while (Properties* space = shaderProperties->getNextNamespace()) {
        if (isMaterialKeyword(space->getNamespace(), "sampler")) {
            parseSampler(state, space);
        } else {
            log("Material '%s': skipped a '%s' namespace in a shader", _name.c_str(), space->getNamespace());
        }
    }
    return true;
}

// The type found in the property's value decides which setter is used: a single number becomes a
// float uniform, and two, three or four components become a vector.
bool Material::parseUniform(GLProgramState* state, Properties* properties, const char* name) {
    switch (properties->getType(name)) {
        case Properties::NUMBER:
            state->setUniformFloat(name, properties->getFloat(name));
            return true;
        case Properties::VECTOR2: {
            Vec2 value;
            properties->getVec2(name, &value);
            state->setUniformVec2(name, value);
            return true;
        }
        case Properties::VECTOR3: {
            Vec3 value;
            properties->getVec3(name, &value);
            state->setUniformVec3(name, value);
            return true;
        }
        case Properties::VECTOR4: {
            Vec4 value;
            properties->getVec4(name, &value);
            state->setUniformVec4(name, value);
            return true;
        }
        case Properties::MATRIX: {
            Mat4 value;
            properties->getMat4(name, &value);
            state->setUniformMat4(name, value);
            return true;
        }
        // A value that is neither number, vector nor matrix is taken as the name of an automatic
        // binding, so the uniform gets its value from that binding instead of a constant in the
        // file.
        default: {
            const char* binding = properties->getString(name);
            state->setParameterAutoBinding(name, binding ? binding : "");
            return true;
        }
    }
}

bool Material::parseSampler(GLProgramState* state, Properties* samplerProperties) {
    const char* path = samplerProperties->getString("path", nullptr);
    TextureCache* cache = activeTextureCache();
    // A sampler without a path, a missing cache and a failed load all end in a null texture and
    // take the same way out, before the texture or the program state is changed.
    Texture2D* texture = path && cache ? cache->addImage(path) : nullptr;
    if (!texture) {
        log("Material '%s': sampler '%s' cannot load '%s'", _name.c_str(), samplerProperties->getId(),
            path ? path : "");
        return false;
    }
    Texture2D::TexParams params{};
    const char* defaultMin = "LINEAR";
    // The default minifying filter changes along with the mipmaps, because plain LINEAR would
    // never read the smaller levels.
    if (equalsIgnoringCase(samplerProperties->getString("mipmap", "false"), "true")) {
        texture->generateMipmap();
        defaultMin = "LINEAR_MIPMAP_NEAREST";
    }
    params.wrapS = wrapMode(samplerProperties->getString("wrapS", "CLAMP_TO_EDGE"));
    params.wrapT = wrapMode(samplerProperties->getString("wrapT", "CLAMP_TO_EDGE"));
    // The inner call turns the default's name into its GL value, used when the file's name is
    // unknown. With mipmap "true" and an unrecognised minFilter the result is
    // GL_LINEAR_MIPMAP_NEAREST.
    params.minFilter =
        filterMode(samplerProperties->getString("minFilter", defaultMin), filterMode(defaultMin, GL_LINEAR));
    params.magFilter = filterMode(samplerProperties->getString("magFilter", "LINEAR"), GL_LINEAR);
    // filterMode also accepts the mipmap names, but OpenGL has no mipmapped magnification:
    // "LINEAR_MIPMAP_LINEAR" gets here and becomes GL_LINEAR.
    if (params.magFilter != GL_NEAREST && params.magFilter != GL_LINEAR) {
        log("Material '%s': a magnifying filter is NEAREST or LINEAR", _name.c_str());
        params.magFilter = GL_LINEAR;
    }
    // The parameters are set on the texture object that the cache returned, not on this material,
    // so other users of the same object see them too.
    texture->setTexParameters(params);
    // The id of the sampler namespace is the name of the uniform in the shader.
    state->setUniformTexture(samplerProperties->getId(), texture);
    return true;
}

// Works for material, technique and pass alike, since each is a RenderState with its own block.
// Names and values go to the block as text, and a property without a value is passed as an empty
// string.
bool Material::parseRenderState(RenderState* renderState, Properties* properties) {
    RenderState::StateBlock* block = renderState->getStateBlock();
    properties->rewind();
    while (const char* property = properties->getNextProperty()) {
        // Called without a name, getString gives the value of the property the cursor has just
        // reached.
        const char* value = properties->getString();
        block->setState(property, value ? value : "");
    }
    return true;
}

// Compares names exactly and returns the first match, so of two techniques with the same name only
// the earlier can be found this way.
Technique* Material::getTechniqueByName(const std::string& name) const {
    for (Technique* technique : _techniques) {
        if (technique->getName() == name) {
            return technique;
        }
    }
    return nullptr;
}

void Material::addTechnique(Technique* technique) {
    // A script may hand nil: the list holds techniques only.
    if (technique == nullptr) {
        log("Material::addTechnique: no technique given");
        return;
    }
    // Adding does not select: on a material that has no current technique, getTechnique stays null
    // until setTechnique is called.
    _techniques.pushBack(technique);
}

void Material::setTechnique(const std::string& techniqueName) {
    if (Technique* technique = getTechniqueByName(techniqueName)) {
        _currentTechnique = technique;
    }
}

// Copies the render state and the techniques into a new material. Null when there is no memory for
// it.
Material* Material::clone() const {
    auto* material = new (std::nothrow) Material();
    if (!material) {
        return nullptr;
    }
    RenderState::cloneInto(material);
    for (Technique* technique : _techniques) {
        Technique* copy = technique->clone();
        // The copied technique must belong to the new material, as state is shared down from
        // parent to child.
        copy->setParent(material);
        material->_techniques.pushBack(copy);
    }
    if (_currentTechnique) {
        // Looked up again by name, because _currentTechnique points to a technique of this
        // material, not to its copy.
        material->_currentTechnique = material->getTechniqueByName(_currentTechnique->getName());
    }
    // The copy is handed out autoreleased, so a caller that wants to keep it has to retain it.
    material->autorelease();
    return material;
}

}  // namespace stage2d
