/*
 * Gives an attachment its own zeroed vertex array beside a borrowed index list, and frees only the
 * vertices, as the indices belong to someone else.
 */
#include "effects/skeleton/AttachmentVertices.h"

namespace stage2d {

AttachmentVertices::AttachmentVertices(Texture2D* texture, int vertexCount, const uint16_t* indices, int indexCount)
    : _texture(texture) {
    _triangles.verts = new V3F_C4B_T2F[static_cast<size_t>(vertexCount)]();
    _triangles.vertCount = vertexCount;
    _triangles.indices = const_cast<unsigned short*>(indices);  // read only by the renderer
    _triangles.indexCount = indexCount;
}

AttachmentVertices::~AttachmentVertices() { delete[] _triangles.verts; }

}  // namespace stage2d
