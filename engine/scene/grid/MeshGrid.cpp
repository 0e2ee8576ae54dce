/*
 * Draws the arrays that a derived grid has laid out as one list of triangles, and makes the
 * current vertices the rest position when reuse is asked for.
 */
#include "scene/grid/MeshGrid.h"

#include <epoxy/gl.h>

#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLStateCache.h"

namespace stage2d {

void MeshGrid::reuse() {
    if (_reuseGrid <= 0) return;
    _originalVertices = _vertices;
    --_reuseGrid;
}

int MeshGrid::drawMesh() {
    if (!_texture || !_shaderProgram || _indices.empty()) return 0;
    // The element buffer binding belongs to the bound vertex array, so that is reset first. With
    // both buffers at 0, GL takes the pointers below as memory addresses, not as buffer offsets.
    GL::bindVAO(0);
    GL::enableVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
    _shaderProgram->use();
    _shaderProgram->setUniformsForBuiltins();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, _vertices.data());
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, _texCoordinates.data());
    const auto count = static_cast<GLsizei>(_indices.size());
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, _indices.data());
    return count;
}

}  // namespace stage2d
