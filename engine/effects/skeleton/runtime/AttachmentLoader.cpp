/*
 * Creates attachments bound to their atlas region and, once the caller has filled in their fields,
 * derives their texture coordinates.
 */
#include "effects/skeleton/runtime/AttachmentLoader.h"

#include "effects/skeleton/runtime/Atlas.h"

namespace stage2d::skeleton {

std::unique_ptr<Attachment> AtlasAttachmentLoader::createAttachment(AttachmentType type, const std::string& name,
                                                                    const std::string& path) {
    // A missing atlas is treated like an unknown region: the attachment is refused and _error says
    // why.
    const AtlasRegion* region = _atlas ? _atlas->findRegion(path) : nullptr;
    if (!region) {
        _error = "region not found in atlas: " + path + " (attachment " + name + ")";
        return nullptr;
    }
    std::unique_ptr<Attachment> attachment;
    if (type == AttachmentType::Region) {
        attachment = std::make_unique<RegionAttachment>(name);
    } else {
        attachment = std::make_unique<MeshAttachment>(name);
    }
    attachment->path = path;
    attachment->region = region;
    return attachment;
}

void AtlasAttachmentLoader::configureAttachment(Attachment& attachment) {
    // The type tag is set by the subclass constructors, which is what makes these static casts
    // valid.
    if (attachment.type() == AttachmentType::Region) {
        static_cast<RegionAttachment&>(attachment).updateUVs();
    } else {
        static_cast<MeshAttachment&>(attachment).updateUVs();
    }
}

}  // namespace stage2d::skeleton
