/*
 * Connects a mesh's vertex layout to the attributes of a shader program and replays that setup for
 * drawing. Creation looks for a living binding of the same pair, else makes one: it reads the
 * program's attributes, gives each a byte offset into the mesh's buffer and, where the GL allows,
 * records the result in a vertex array object. Drawing code brackets its draw with bind and
 * unbind, which switch that object or, lacking one, set buffers and pointers each time. The cache
 * holds no references, so the destructor must take a binding out of it.
 */
#include "renderer/gl/VertexAttribBinding.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"

namespace stage2d {

namespace {

// The attribute names in VertexAttribSlot order.
const char* const kAttributeNames[GLProgram::VERTEX_ATTRIB_MAX] = {
    GLProgram::ATTRIBUTE_NAME_POSITION,   GLProgram::ATTRIBUTE_NAME_COLOR,        GLProgram::ATTRIBUTE_NAME_TEX_COORD,
    GLProgram::ATTRIBUTE_NAME_TEX_COORD1, GLProgram::ATTRIBUTE_NAME_TEX_COORD2,   GLProgram::ATTRIBUTE_NAME_TEX_COORD3,
    GLProgram::ATTRIBUTE_NAME_NORMAL,     GLProgram::ATTRIBUTE_NAME_BLEND_WEIGHT, GLProgram::ATTRIBUTE_NAME_BLEND_INDEX,
    GLProgram::ATTRIBUTE_NAME_TANGENT,    GLProgram::ATTRIBUTE_NAME_BINORMAL,
};

// Non-owning: entries are neither retained nor released here, so a pointer stays valid only
// because the destructor erases it.
std::vector<VertexAttribBinding*>& bindingCache() {
    static std::vector<VertexAttribBinding*> cache;
    return cache;
}

// Zero means not queried yet; a failed query puts it back to zero so that the next init asks
// again.
GLint g_maxVertexAttribs = 0;

}  // namespace

// The result is autoreleased when new and returned as it is when found, so a caller that keeps it
// must retain it in both cases.
VertexAttribBinding* VertexAttribBinding::create(MeshIndexRecord* meshIndexData, GLProgramState* programState) {
    for (VertexAttribBinding* binding : bindingCache()) {
        if (binding->_meshIndexData == meshIndexData && binding->_programState == programState) {
            return binding;
        }
    }
    auto* binding = new (std::nothrow) VertexAttribBinding();
    if (binding && binding->init(meshIndexData, programState)) {
        binding->autorelease();
        bindingCache().push_back(binding);
        return binding;
    }
    // A binding whose init failed was never cached and holds no references; the destructor's
    // checks cope with both.
    delete binding;
    return nullptr;
}

VertexAttribBinding::~VertexAttribBinding() {
    auto& cache = bindingCache();
    const auto found = std::find(cache.begin(), cache.end(), this);
    if (found != cache.end()) {
        cache.erase(found);
    }
    if (_meshIndexData) {
        _meshIndexData->release();
    }
    if (_programState) {
        _programState->release();
    }
    _attributes.clear();
    if (_handle) {
        glDeleteVertexArrays(1, &_handle);
        _handle = 0;
    }
}

bool VertexAttribBinding::init(MeshIndexRecord* meshIndexData, GLProgramState* programState) {
    if (!meshIndexData || !programState || !programState->getGLProgram()) {
        return false;
    }
    if (g_maxVertexAttribs == 0) {
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &g_maxVertexAttribs);
        if (g_maxVertexAttribs <= 0) {
            g_maxVertexAttribs = 0;
            return false;
        }
    }
    // Both are retained as soon as they are stored, which the destructor's releases balance.
    _meshIndexData = meshIndexData;
    _meshIndexData->retain();
    _programState = programState;
    _programState->retain();
    parseAttributes();

    const MeshVertexRecord& vertices = _meshIndexData->getMeshVertexData();
    uintptr_t offset = 0;
    for (const MeshAttribDesc& attribute : vertices.attributes) {
        if (attribute.vertexAttrib >= 0 && attribute.vertexAttrib < GLProgram::VERTEX_ATTRIB_MAX) {
            setVertexAttribPointer(kAttributeNames[attribute.vertexAttrib], attribute.size, attribute.type, GL_FALSE,
                                   vertices.sizePerVertex, reinterpret_cast<const GLvoid*>(offset));
        }
        // The offset also moves past attributes skipped above, since they still take room in the
        // vertex. Sizes of 12, 4 and 8 bytes give offsets 0, 12 and 16.
        offset += static_cast<uintptr_t>(attribute.attribSizeBytes);
    }

    if (glEnvironment().supportsShareableVAO()) {
        glGenVertexArrays(1, &_handle);
        GL::bindVAO(_handle);
        // Must be bound before applyAttributes: glVertexAttribPointer records the buffer bound at
        // that moment along with the offset.
        glBindBuffer(GL_ARRAY_BUFFER, vertices.vertexBuffer);
        for (int i = 0; i < 32; ++i) {
            if (_vertexAttribsFlags & (1u << i)) {
                glEnableVertexAttribArray(static_cast<GLuint>(i));
            }
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _meshIndexData->getIndexBuffer());
        applyAttributes();
        // The vertex array goes first. The element buffer binding is part of its state, so
        // unbinding that buffer earlier would erase it from the recording.
        GL::bindVAO(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    return true;
}

void VertexAttribBinding::parseAttributes() {
    _attributes.clear();
    _vertexAttribsFlags = 0;
    // Taken by reference because each value keeps the record's address; a copy made by the loop
    // would be gone after its pass.
    for (const auto& [name, info] : _programState->getGLProgram()->getVertexAttribs()) {
        _attributes.emplace(name, VertexAttribValue(&info));
    }
}

void VertexAttribBinding::applyAttributes() {
    for (auto& entry : _attributes) {
        entry.second.apply();
    }
}

// Without a vertex array, the vertex buffer has to be bound before applyAttributes, as the stored
// pointers are offsets into it.
void VertexAttribBinding::bind() {
    if (_handle) {
        GL::bindVAO(_handle);
        return;
    }
    const MeshVertexRecord& vertices = _meshIndexData->getMeshVertexData();
    glBindBuffer(GL_ARRAY_BUFFER, vertices.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _meshIndexData->getIndexBuffer());
    GL::enableVertexAttribs(_vertexAttribsFlags);
    applyAttributes();
}

void VertexAttribBinding::unbind() {
    if (_handle) {
        GL::bindVAO(0);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Returns null for a name the program doesn't have. The pointer leads into this binding's map, so
// it must not outlive the binding.
VertexAttribValue* VertexAttribBinding::getVertexAttribValue(const std::string& name) {
    const auto found = _attributes.find(name);
    return found == _attributes.end() ? nullptr : &found->second;
}

void VertexAttribBinding::setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized,
                                                 GLsizei stride, const GLvoid* pointer) {
    VertexAttribValue* value = getVertexAttribValue(name);
    if (value && value->getAttribute()) {
        value->setPointer(size, type, normalized, stride, pointer);
        // One bit for each attribute location: index 3 adds 1 << 3 = 8. Names unknown to the
        // program add none, so their arrays are not enabled.
        _vertexAttribsFlags |= 1u << value->getAttribute()->index;
    }
}

}  // namespace stage2d
