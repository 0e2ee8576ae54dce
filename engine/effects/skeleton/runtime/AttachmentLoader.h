#pragma once
// What the skeleton reader calls for each attachment of a skin: create it
// (finding its atlas region), then configure it once its fields are read, so
// the host can build what it draws with. The atlas loader is the plain form;
// a host wraps it to add its own configuration.

#include <memory>
#include <string>

#include "effects/skeleton/runtime/Attachment.h"

namespace stage2d::skeleton {

class Atlas;

class AttachmentLoader {
public:
    virtual ~AttachmentLoader() = default;
    // Null refuses the attachment (the reader then fails with `error()`).
    virtual std::unique_ptr<Attachment> createAttachment(AttachmentType type, const std::string& name,
                                                         const std::string& path) = 0;
    virtual void configureAttachment(Attachment& attachment) = 0;
    const std::string& error() const { return _error; }

protected:
    std::string _error;
};

// Looks each attachment's region up in an atlas by its path; the atlas must
// outlive the loader and the attachments.
class AtlasAttachmentLoader : public AttachmentLoader {
public:
    explicit AtlasAttachmentLoader(const Atlas* atlas) : _atlas(atlas) {}
    std::unique_ptr<Attachment> createAttachment(AttachmentType type, const std::string& name,
                                                 const std::string& path) override;
    // Sets the texture coordinates from the region.
    void configureAttachment(Attachment& attachment) override;

private:
    const Atlas* _atlas;
};

}  // namespace stage2d::skeleton
