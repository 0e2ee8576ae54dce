/*
 * Prepares attachments for drawing while a skeleton is being loaded, and ties atlas pages to their
 * textures. The page hooks have to run first: they leave a retained texture in each page's
 * rendererObject. configureAttachment later follows the attachment's region to its page, picks
 * that pointer up, and stores it with triangle indices and texture coordinates in the attachment's
 * own rendererObject.
 */
#include "effects/skeleton/Stage2dAttachmentLoader.h"

#include "effects/skeleton/AttachmentVertices.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"

namespace stage2d {

namespace {
// Every region draws its quad as these two triangles.
const uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};
}  // namespace

std::unique_ptr<skeleton::Attachment> Stage2dAttachmentLoader::createAttachment(skeleton::AttachmentType type,
                                                                                const std::string& name,
                                                                                const std::string& path) {
    auto attachment = _atlasAttachmentLoader.createAttachment(type, name, path);
    // The error text is copied out of the wrapped loader, since a caller that gets null asks this
    // object for the reason.
    if (!attachment) _error = _atlasAttachmentLoader.error();
    return attachment;
}

// The atlas loader goes first because the region and the texture coordinates are read right after
// it. Kinds other than region and mesh get no vertices here.
void Stage2dAttachmentLoader::configureAttachment(skeleton::Attachment& attachment) {
    _atlasAttachmentLoader.configureAttachment(attachment);
    auto* texture = attachment.region ? static_cast<Texture2D*>(attachment.region->page->rendererObject) : nullptr;
    if (attachment.type() == skeleton::AttachmentType::Region) {
        auto& region = static_cast<skeleton::RegionAttachment&>(attachment);
        auto vertices = std::make_unique<AttachmentVertices>(texture, 4, kQuadTriangles, 6);
        for (int i = 0; i < 4; ++i) {
            // Coordinates lie in pairs, so corner 2 reads uvs[4] and uvs[5]. Only texture
            // coordinates are filled in; positions depend on the pose.
            vertices->_triangles.verts[i].texCoords = Tex2F(region.uvs[2 * i], region.uvs[2 * i + 1]);
        }
        attachment.rendererObject = std::move(vertices);
    } else if (attachment.type() == skeleton::AttachmentType::Mesh) {
        auto& mesh = static_cast<skeleton::MeshAttachment&>(attachment);
        // The length counts floats, x and y for each vertex: 8 floats make 4 vertices. The loop
        // below needs as many floats in uvs.
        const int vertexCount = mesh.worldVerticesLength() / 2;
        auto vertices = std::make_unique<AttachmentVertices>(texture, vertexCount, mesh.triangles.data(),
                                                             static_cast<int>(mesh.triangles.size()));
        for (size_t i = 0; i < static_cast<size_t>(vertexCount); ++i) {
            vertices->_triangles.verts[i].texCoords = Tex2F(mesh.uvs[2 * i], mesh.uvs[2 * i + 1]);
        }
        attachment.rendererObject = std::move(vertices);
    }
}

unsigned int Stage2dAttachmentLoader::toGLFilter(skeleton::AtlasFilter filter) {
    using skeleton::AtlasFilter;
    // MipMap and MipMapLinearLinear give the same GL filter; a value outside the listed ones falls
    // back to GL_LINEAR.
    switch (filter) {
        case AtlasFilter::Nearest:
            return GL_NEAREST;
        case AtlasFilter::Linear:
            return GL_LINEAR;
        case AtlasFilter::MipMap:
            return GL_LINEAR_MIPMAP_LINEAR;
        case AtlasFilter::MipMapNearestNearest:
            return GL_NEAREST_MIPMAP_NEAREST;
        case AtlasFilter::MipMapLinearNearest:
            return GL_LINEAR_MIPMAP_NEAREST;
        case AtlasFilter::MipMapNearestLinear:
            return GL_NEAREST_MIPMAP_LINEAR;
        case AtlasFilter::MipMapLinearLinear:
            return GL_LINEAR_MIPMAP_LINEAR;
        default:
            return GL_LINEAR;
    }
}

unsigned int Stage2dAttachmentLoader::toGLWrap(skeleton::AtlasWrap wrap) {
    return wrap == skeleton::AtlasWrap::ClampToEdge ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

skeleton::AtlasTextureHooks Stage2dAttachmentLoader::pageTextureHooks() {
    skeleton::AtlasTextureHooks hooks;
    hooks.createPageTexture = [](skeleton::AtlasPage& page, const std::string& path) {
        Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(path);
        if (!texture) return;
        // The page holds a reference of its own, so the texture outlives its removal from the
        // cache; disposePageTexture gives this reference back.
        texture->retain();
        texture->setTexParameters(
            {toGLFilter(page.minFilter), toGLFilter(page.magFilter), toGLWrap(page.uWrap), toGLWrap(page.vWrap)});
        page.rendererObject = texture;
        page.width = texture->getPixelsWide();
        page.height = texture->getPixelsHigh();
    };
    hooks.disposePageTexture = [](skeleton::AtlasPage& page) {
        static_cast<Texture2D*>(page.rendererObject)->release();
        page.rendererObject = nullptr;
    };
    return hooks;
}

}  // namespace stage2d
