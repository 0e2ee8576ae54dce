#pragma once
// The attachment loader skeleton nodes read files with: the atlas loader's
// region lookup, then an AttachmentVertices on each region and mesh attachment.
// The page hooks make and release page textures through the director's
// texture cache.

#include "effects/skeleton/runtime/Atlas.h"
#include "effects/skeleton/runtime/AttachmentLoader.h"

namespace stage2d {

class Stage2dAttachmentLoader : public skeleton::AttachmentLoader {
public:
    explicit Stage2dAttachmentLoader(const skeleton::Atlas* atlas) : _atlasAttachmentLoader(atlas) {}

    std::unique_ptr<skeleton::Attachment> createAttachment(skeleton::AttachmentType type, const std::string& name,
                                                           const std::string& path) override;
    void configureAttachment(skeleton::Attachment& attachment) override;

    // createPageTexture: the texture cache's image at the path, retained, with
    // the page's filters and wraps, and the page sized as the image. An image
    // that does not load leaves the page without texture (its attachments are
    // not drawn). disposePageTexture releases it.
    static skeleton::AtlasTextureHooks pageTextureHooks();

    // The atlas filter and wrap numbers as GL parameters.
    static unsigned int toGLFilter(skeleton::AtlasFilter filter);
    static unsigned int toGLWrap(skeleton::AtlasWrap wrap);

private:
    skeleton::AtlasAttachmentLoader _atlasAttachmentLoader;
};

}  // namespace stage2d
