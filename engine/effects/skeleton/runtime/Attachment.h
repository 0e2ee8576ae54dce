#pragma once
// What a slot shows: a textured quad (region) or a textured triangle mesh, both
// placed relative to the slot's bone. Other kinds of attachment are not read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace stage2d::skeleton {

struct AtlasRegion;
class Bone;

// Numbering the draw code switches on; 1 is left free for kinds not built.
enum class AttachmentType { Region = 0, Mesh = 2 };

// Whatever the host hangs on an attachment to draw it (its vertex record);
// owned by the attachment.
class AttachmentRendererObject {
public:
    virtual ~AttachmentRendererObject() = default;
};

class Attachment {
public:
    Attachment(AttachmentType type, std::string name) : _type(type), _name(std::move(name)) {}
    virtual ~Attachment() = default;
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    AttachmentType type() const { return _type; }
    const std::string& name() const { return _name; }

    std::string path;                     // atlas region name
    const AtlasRegion* region = nullptr;  // found by the loader while the file is read
    float r = 1, g = 1, b = 1, a = 1;     // tint
    std::unique_ptr<AttachmentRendererObject> rendererObject;

private:
    AttachmentType _type;
    std::string _name;
};

// A rectangle of width × height centred on (x, y) in bone space, turned by
// `rotation` degrees and scaled.
class RegionAttachment : public Attachment {
public:
    explicit RegionAttachment(std::string name) : Attachment(AttachmentType::Region, std::move(name)) {}

    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    // Texture coordinates of the corners in the order of worldVertices; set by updateUVs.
    float uvs[8] = {};

    // Corners bottom-left, top-left, top-right, bottom-right from the region's rectangle.
    void updateUVs();
    // Writes the 4 corners (8 floats) in world space.
    void computeWorldVertices(const Bone& bone, float* out) const;
};

// Vertices in bone space, one u, v pair each, and a triangle list.
class MeshAttachment : public Attachment {
public:
    explicit MeshAttachment(std::string name) : Attachment(AttachmentType::Mesh, std::move(name)) {}

    std::vector<float> vertices;   // x, y pairs in bone space
    std::vector<float> regionUVs;  // u, v pairs in 0..1 of the region
    std::vector<float> uvs;        // u, v pairs on the page; set by updateUVs
    std::vector<uint16_t> triangles;

    int worldVerticesLength() const { return static_cast<int>(vertices.size()); }
    void updateUVs();
    void computeWorldVertices(const Bone& bone, float* out) const;
};

}  // namespace stage2d::skeleton
