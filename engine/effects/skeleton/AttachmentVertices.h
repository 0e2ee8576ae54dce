#pragma once
// The engine-ready form of a region or mesh attachment: its page texture and a
// triangle list whose texture coordinates are set once at load; positions and
// colours are rewritten by each draw. Owned by the attachment (so by the
// skeleton data) and shared by every node drawing that data.

#include <cstdint>

#include "effects/skeleton/runtime/Attachment.h"
#include "renderer/commands/TrianglesCommand.h"

namespace stage2d {

class Texture2D;

class AttachmentVertices : public skeleton::AttachmentRendererObject {
public:
    // `indices` are borrowed and must outlive these vertices; every vertex starts zeroed.
    AttachmentVertices(Texture2D* texture, int vertexCount, const uint16_t* indices, int indexCount);
    ~AttachmentVertices() override;
    AttachmentVertices(const AttachmentVertices&) = delete;
    AttachmentVertices& operator=(const AttachmentVertices&) = delete;

    Texture2D* _texture;  // not retained: the atlas page holds it; null when the page image did not load
    TrianglesCommand::Triangles _triangles;
};

}  // namespace stage2d
