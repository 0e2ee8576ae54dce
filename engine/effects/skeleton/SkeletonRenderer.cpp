/*
 * Loads a skeleton with its atlas and draws it as textured triangles. An init first releases what
 * the node holds, then reads the files or takes the given data, builds the skeleton and calls the
 * virtual initialize() for the drawing settings. Each draw walks the slots in draw order, computes
 * world vertices into one scratch buffer, tints them and hands them to SkeletonBatch. Releasing
 * passes the old parts to the renderer, so commands already queued can still be drawn.
 */
#include "effects/skeleton/SkeletonRenderer.h"

#include <cfloat>
#include <memory>

#include "effects/skeleton/AttachmentVertices.h"
#include "effects/skeleton/SkeletonBatch.h"
#include "effects/skeleton/runtime/SkeletonBinary.h"
#include "effects/skeleton/runtime/SkeletonJson.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "platform/FileUtils.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/texture/Texture2D.h"
#include "scene/draw/DrawNode.h"

namespace stage2d {

namespace {

// 500 vertices; larger meshes grow the buffer.
constexpr size_t kInitialWorldVertexFloats = 1000;

// Keeps the trailing slash: "a/b.json" gives "a/", and a bare "b.json" gives an empty string.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

BlendFunc blendFor(skeleton::BlendMode mode, bool premultiplied) {
    switch (mode) {
        case skeleton::BlendMode::Additive:
            return {premultiplied ? GLenum{GL_ONE} : GLenum{GL_SRC_ALPHA}, GL_ONE};
        case skeleton::BlendMode::Multiply:
            return {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA};
        case skeleton::BlendMode::Screen:
            return {GL_ONE, GL_ONE_MINUS_SRC_COLOR};
        // Any mode not named above is drawn with ordinary alpha blending.
        default:
            return {premultiplied ? GLenum{GL_ONE} : GLenum{GL_SRC_ALPHA}, GL_ONE_MINUS_SRC_ALPHA};
    }
}

}  // namespace

// A node made here has no skeleton: update and draw do nothing until one of the inits gives it
// one.
SkeletonRenderer* SkeletonRenderer::create() {
    auto* node = new (std::nothrow) SkeletonRenderer();
    return autoreleasedOrNull(node, node && node->init());
}

SkeletonRenderer* SkeletonRenderer::createWithData(skeleton::SkeletonData* skeletonData, bool ownsSkeletonData) {
    auto* node = new SkeletonRenderer();
    // A failed init is logged but not reported here: the caller still gets a node, without a
    // skeleton. The file versions below do the same.
    node->initWithData(skeletonData, ownsSkeletonData);
    node->autorelease();
    return node;
}

SkeletonRenderer* SkeletonRenderer::createWithFile(const std::string& skeletonFile, skeleton::Atlas* atlas,
                                                   float scale) {
    auto* node = new SkeletonRenderer();
    node->initWithJsonFile(skeletonFile, atlas, scale);
    node->autorelease();
    return node;
}

SkeletonRenderer* SkeletonRenderer::createWithFile(const std::string& skeletonFile, const std::string& atlasFile,
                                                   float scale) {
    auto* node = new SkeletonRenderer();
    node->initWithJsonFile(skeletonFile, atlasFile, scale);
    node->autorelease();
    return node;
}

SkeletonRenderer::SkeletonRenderer() = default;

// Virtual calls made inside this constructor stay in SkeletonRenderer, so a derived class built
// through it does not get its own initialize() run.
SkeletonRenderer::SkeletonRenderer(const std::string& skeletonFile, const std::string& atlasFile, float scale) {
    initWithJsonFile(skeletonFile, atlasFile, scale);
}

// Named with its class because the derived part is already gone here; SkeletonAnimation releases
// its state in its own destructor.
SkeletonRenderer::~SkeletonRenderer() { SkeletonRenderer::releaseSkeleton(); }

void SkeletonRenderer::releaseSkeleton() {
    // The skeleton refers to its data, the data's attachments to the atlas
    // regions: skeleton, data, then atlas and loader. Commands queued before
    // (a script drew the node by hand, then made it again) point into the
    // attachments' vertices: all of it goes once those are drawn.
    struct Parts {
        std::unique_ptr<skeleton::Skeleton> skeleton;
        std::unique_ptr<skeleton::SkeletonData> data;
        std::unique_ptr<skeleton::Atlas> atlas;
        std::unique_ptr<Stage2dAttachmentLoader> loader;
        // Without these resets the members would be destroyed in reverse order of declaration, the
        // loader and the atlas before the data that refers to them.
        ~Parts() {
            skeleton.reset();
            data.reset();
            atlas.reset();
            loader.reset();
        }
    };
    // A shared pointer lets the callback below be copied, which a lambda owning unique pointers
    // would not allow. The parts go with its last copy, so its body can stay empty.
    auto parts = std::make_shared<Parts>();
    parts->skeleton = std::move(_skeleton);
    // Borrowed data stays with its owner: only the node's pointer to it is dropped.
    if (_ownsSkeletonData) parts->data.reset(_skeletonData);
    // From here on the node counts as having no skeleton, even though the old parts may live on
    // until the queued commands are drawn.
    _skeletonData = nullptr;
    _ownsSkeletonData = false;
    parts->atlas = std::move(_atlas);
    parts->loader = std::move(_attachmentLoader);
    Renderer::releaseAfterQueuedCommands([parts] {});
}

// Expects non-null data and a node already released: the old data pointer is overwritten without
// being deleted.
void SkeletonRenderer::setSkeletonData(skeleton::SkeletonData* skeletonData, bool ownsSkeletonData) {
    _skeletonData = skeletonData;
    _ownsSkeletonData = ownsSkeletonData;
    _skeleton = std::make_unique<skeleton::Skeleton>(*skeletonData);
}

bool SkeletonRenderer::initWithData(skeleton::SkeletonData* skeletonData, bool ownsSkeletonData) {
    if (refusesRelease("initWithData")) {
        // Ownership was passed in with the call, so even a refusal must free the data, except when
        // it is the data this node is using right now.
        if (ownsSkeletonData && skeletonData != _skeletonData) delete skeletonData;
        return false;
    }
    // Virtual, so an animated node drops its state first. The old skeleton goes even when the new
    // data turns out to be null.
    releaseSkeleton();
    if (!skeletonData) {
        log("Skeleton: no skeleton data");
        return false;
    }
    setSkeletonData(skeletonData, ownsSkeletonData);
    // Comes last, because an override such as SkeletonAnimation's builds its state from
    // _skeletonData.
    initialize();
    return true;
}

bool SkeletonRenderer::initWithJsonFile(const std::string& skeletonFile, skeleton::Atlas* atlas, float scale) {
    return initWithFile(skeletonFile, atlas, scale, Encoding::Json);
}

bool SkeletonRenderer::initWithJsonFile(const std::string& skeletonFile, const std::string& atlasFile, float scale) {
    return initWithFile(skeletonFile, atlasFile, scale, Encoding::Json);
}

bool SkeletonRenderer::initWithBinaryFile(const std::string& skeletonFile, skeleton::Atlas* atlas, float scale) {
    return initWithFile(skeletonFile, atlas, scale, Encoding::Binary);
}

bool SkeletonRenderer::initWithBinaryFile(const std::string& skeletonFile, const std::string& atlasFile, float scale) {
    return initWithFile(skeletonFile, atlasFile, scale, Encoding::Binary);
}

bool SkeletonRenderer::initWithFile(const std::string& skeletonFile, skeleton::Atlas* atlas, float scale,
                                    Encoding encoding) {
    if (refusesRelease(encoding == Encoding::Json ? "initWithJsonFile" : "initWithBinaryFile")) {
        delete atlas;  // taken over, as on success
        return false;
    }
    releaseSkeleton();
    // The node owns the atlas from here on, so the failures below free it through releaseSkeleton.
    // The loader gets the plain pointer and is kept beside the atlas.
    _atlas.reset(atlas);
    _attachmentLoader = std::make_unique<Stage2dAttachmentLoader>(atlas);
    const Data bytes = FileUtils::getInstance()->getDataFromFile(skeletonFile);
    if (bytes.isNull()) {
        log("Skeleton: cannot read %s", skeletonFile.c_str());
        releaseSkeleton();
        return false;
    }
    std::unique_ptr<skeleton::SkeletonData> data;
    // Declared outside the branches, since the reader and its message are gone by the time the log
    // line is written.
    std::string error;
    if (encoding == Encoding::Json) {
        skeleton::SkeletonJson reader(*_attachmentLoader);
        reader.setScale(scale);
        // The length is given explicitly, as the bytes of a file need not end in a zero.
        data = reader.readSkeletonData(
            std::string(reinterpret_cast<const char*>(bytes.getBytes()), static_cast<size_t>(bytes.getSize())));
        error = reader.error();
    } else {
        skeleton::SkeletonBinary reader(*_attachmentLoader);
        reader.setScale(scale);
        data = reader.readSkeletonData(bytes.getBytes(), static_cast<size_t>(bytes.getSize()));
        error = reader.error();
    }
    if (!data) {
        log("Skeleton: cannot read %s: %s", skeletonFile.c_str(), error.c_str());
        releaseSkeleton();
        return false;
    }
    // The member is a plain pointer, so the data leaves its unique pointer here; the `true` makes
    // releaseSkeleton take it back into one later.
    setSkeletonData(data.release(), true);
    initialize();
    return true;
}

bool SkeletonRenderer::initWithFile(const std::string& skeletonFile, const std::string& atlasFile, float scale,
                                    Encoding encoding) {
    // Checked here as well as in the other overload, because the release on the next line would
    // otherwise free a state that is still delivering events.
    if (refusesRelease(encoding == Encoding::Json ? "initWithJsonFile" : "initWithBinaryFile")) return false;
    releaseSkeleton();
    const std::string text = FileUtils::getInstance()->getStringFromFile(atlasFile);
    // Used when the text is empty, since the atlas reader is not called then. An empty file is
    // therefore reported like a missing one.
    std::string error = "no such file";
    std::unique_ptr<skeleton::Atlas> atlas;
    if (!text.empty()) {
        atlas = skeleton::Atlas::createFromJson(text, folderOf(atlasFile), Stage2dAttachmentLoader::pageTextureHooks(),
                                                &error);
    }
    if (!atlas) {
        // Atlases in the older line-based text format are common; they fail at
        // their first byte, so say which format is read.
        const char* format = text.empty() ? "" : " (the atlas must be a JSON document: {\"pages\": [...]})";
        log("Skeleton: cannot read atlas %s%s: %s", atlasFile.c_str(), format, error.c_str());
        return false;
    }
    // Ownership passes to the other overload, which frees the atlas on its failure paths too.
    return initWithFile(skeletonFile, atlas.release(), scale, encoding);
}

// Runs on each init, so a shader or blend function set on the node earlier is replaced.
void SkeletonRenderer::initialize() {
    _worldVertices.assign(kInitialWorldVertexFloats, 0.0f);
    // draw does not read this member: it picks a blend function per slot with blendFor.
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setOpacityModifyRGB(true);
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
}

bool SkeletonRenderer::requireSkeleton(const char* operation) const {
    if (_skeleton) return true;
    log("Skeleton: %s needs a skeleton; this node has none", operation);
    return false;
}

// The per-frame update is scheduled between onEnter and onExit, so off the stage the skeleton's
// time stands still unless update is called by hand.
void SkeletonRenderer::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void SkeletonRenderer::onExit() {
    Node::onExit();
    unscheduleUpdate();
}

void SkeletonRenderer::update(float delta) {
    if (_skeleton) _skeleton->update(delta * _timeScale);
}

// The cast relies on the attachment's renderer object being an AttachmentVertices. An attachment
// without one gives null, which draw skips.
AttachmentVertices* SkeletonRenderer::getAttachmentVertices(skeleton::Attachment& attachment) const {
    return static_cast<AttachmentVertices*>(attachment.rendererObject.get());
}

// Fills _worldVertices with x, y pairs, overwriting those of the previous slot, and reports the
// number of floats: 8 for the four corners of a region, 24 for a mesh of 12 points. Other
// attachment types return false and leave floatCount as it was. The slot must have an attachment.
bool SkeletonRenderer::computeWorldVertices(const skeleton::Slot& slot, int* floatCount) {
    const skeleton::Attachment& attachment = *slot.attachment;
    if (attachment.type() == skeleton::AttachmentType::Region) {
        if (_worldVertices.size() < 8) _worldVertices.resize(8);
        static_cast<const skeleton::RegionAttachment&>(attachment)
            .computeWorldVertices(slot.bone(), _worldVertices.data());
        *floatCount = 8;
        return true;
    }
    if (attachment.type() == skeleton::AttachmentType::Mesh) {
        const auto& mesh = static_cast<const skeleton::MeshAttachment&>(attachment);
        const size_t length = static_cast<size_t>(mesh.worldVerticesLength());
        // The buffer grows but is not cut back for a smaller mesh, so callers must go by
        // floatCount and not by its size.
        if (_worldVertices.size() < length) _worldVertices.resize(length);
        mesh.computeWorldVertices(slot.bone(), _worldVertices.data());
        *floatCount = static_cast<int>(length);
        return true;
    }
    return false;
}

void SkeletonRenderer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_skeleton) return;
    SkeletonBatch* batch = SkeletonBatch::getInstance();
    skeleton::Skeleton& skeleton = *_skeleton;
    const Color3B& color = getColor();
    // Written on each draw, so a tint set directly on the skeleton does not last. The node's 0 to
    // 255 becomes 0 to 1: an opacity of 51 gives 0.2.
    skeleton.r = color.r / 255.0f;
    skeleton.g = color.g / 255.0f;
    skeleton.b = color.b / 255.0f;
    skeleton.a = getDisplayedOpacity() / 255.0f;

    for (skeleton::Slot* slot : skeleton.drawOrder) {
        if (!slot->attachment) continue;
        int floatCount = 0;
        if (!computeWorldVertices(*slot, &floatCount)) continue;
        AttachmentVertices* vertices = getAttachmentVertices(*slot->attachment);
        // A page whose image did not load has no texture: nothing to draw with.
        if (!vertices || !vertices->_texture) continue;
        const skeleton::Attachment& attachment = *slot->attachment;

        // The three tints are fractions and the result is on the byte scale. With a slot alpha of
        // 0.4 and all else at 1, alpha is 102; a full red is then 102 when premultiplied and 255
        // when not.
        const float alpha = skeleton.a * slot->a * 255 * attachment.a;
        const float multiplier = _premultipliedAlpha ? alpha : 255;
        const float red = attachment.r * (skeleton.r * slot->r * multiplier);
        const float green = attachment.g * (skeleton.g * slot->g * multiplier);
        const float blue = attachment.b * (skeleton.b * slot->b * multiplier);
        // Colours past 1 (or below 0) in a file end at the byte's ends.
        const auto byte = [](float value) { return saturateTo<uint8_t>(saturateToInt32(value)); };
        const Color4B vertexColor(byte(red), byte(green), byte(blue), byte(alpha));
        // The smaller count wins, so neither the vertex array nor the computed floats are overrun;
        // the 8 floats of a region allow 4 vertices.
        const int vertexCount = std::min(vertices->_triangles.vertCount, floatCount / 2);
        for (int i = 0; i < vertexCount; ++i) {
            // These vertices are shared by the nodes on the same data, so they hold this node's
            // values only until another draws. The texture coordinates are left as loaded.
            V3F_C4B_T2F& vertex = vertices->_triangles.verts[i];
            vertex.vertices.x = _worldVertices[static_cast<size_t>(2 * i)];
            vertex.vertices.y = _worldVertices[static_cast<size_t>(2 * i + 1)];
            vertex.colors = vertexColor;
        }
        // Must follow the loop, as the batch copies the vertices as they stand now. After that the
        // next slot or node may overwrite them.
        batch->addCommand(renderer, getGlobalZOrder(), vertices->_texture->getName(), getGLProgramState(),
                          blendFor(slot->data().blendMode, _premultipliedAlpha), vertices->_triangles, transform,
                          flags);
    }
    if (_debugSlots || _debugBones) drawDebug(renderer, transform, flags);
}

// Expects a skeleton, which draw has checked. The DrawNode is not added to the scene: it is filled
// anew on each call and drawn with the skeleton's transform, since its points are in the
// skeleton's space.
void SkeletonRenderer::drawDebug(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    DrawNode* drawNode = DrawNode::create();
    if (_debugSlots) {
        for (skeleton::Slot* slot : _skeleton->drawOrder) {
            if (!slot->attachment || slot->attachment->type() != skeleton::AttachmentType::Region) continue;
            int floatCount = 0;
            // The result needs no check: the attachment is known to be a region, so exactly the 8
            // floats read below are filled.
            computeWorldVertices(*slot, &floatCount);
            const Vec2 points[4] = {{_worldVertices[0], _worldVertices[1]},
                                    {_worldVertices[2], _worldVertices[3]},
                                    {_worldVertices[4], _worldVertices[5]},
                                    {_worldVertices[6], _worldVertices[7]}};
            drawNode->drawPoly(points, 4, true, Color4F(0, 0, 1, 1));
        }
    }
    if (_debugBones) {
        for (const auto& bone : _skeleton->bones()) {
            // The line runs from the bone's world position along its direction for its length.
            // With length 50, a = 0, c = 1 and a position of (10, 20) it ends at (10, 70).
            const float length = bone->data().length;
            drawNode->drawLine(Vec2(bone->worldX, bone->worldY),
                               Vec2(length * bone->a + bone->worldX, length * bone->c + bone->worldY),
                               Color4F(1, 0, 0, 1));
        }
        // The first bone in the list is taken as the root and marked blue, the others green. The
        // separate loop adds the points after all the lines.
        bool root = true;
        for (const auto& bone : _skeleton->bones()) {
            drawNode->drawPoint(Vec2(bone->worldX, bone->worldY), 4, root ? Color4F(0, 0, 1, 1) : Color4F(0, 1, 0, 1));
            root = false;
        }
    }
    drawNode->draw(renderer, transform, flags);
}

// Measures the current pose of all regions and meshes, scaled by the node's scale and moved by its
// position; the node's rotation does not enter into it.
Rect SkeletonRenderer::getBoundingBox() const {
    // The range starts inside out, so the first vertex sets all four bounds. The maxima start at
    // -FLT_MAX because FLT_MIN is a small positive number.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    const float scaleX = getScaleX(), scaleY = getScaleY();
    if (_skeleton) {
        // A local buffer, because this method is const and cannot resize the scratch buffer that
        // draw uses.
        std::vector<float> vertices;
        for (const auto& slot : _skeleton->slots()) {
            if (!slot->attachment) continue;
            const skeleton::Attachment& attachment = *slot->attachment;
            if (attachment.type() == skeleton::AttachmentType::Region) {
                vertices.resize(8);
                static_cast<const skeleton::RegionAttachment&>(attachment)
                    .computeWorldVertices(slot->bone(), vertices.data());
            } else if (attachment.type() == skeleton::AttachmentType::Mesh) {
                const auto& mesh = static_cast<const skeleton::MeshAttachment&>(attachment);
                vertices.resize(static_cast<size_t>(mesh.worldVerticesLength()));
                mesh.computeWorldVertices(slot->bone(), vertices.data());
            } else {
                continue;
            }
            for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
                // Scaled before comparing, so a negative scale still gives the minimum and maximum
                // in the right order: with scaleX -1, points at 10 and 30 become -10 and -30, and
                // minX is -30.
                const float x = vertices[i] * scaleX, y = vertices[i + 1] * scaleY;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
            }
        }
    }
    // Still at its start value means that no vertex was seen: the result is then an empty box at
    // the node's position instead of a huge inverted one.
    if (minX == FLT_MAX) minX = minY = maxX = maxY = 0;
    const Vec2& position = getPosition();
    return Rect(position.x + minX, position.y + minY, maxX - minX, maxY - minY);
}

// draw does not recompute world transforms, so a bone moved by hand needs this call before it
// shows. SkeletonAnimation does it in each update.
bool SkeletonRenderer::updateWorldTransform() {
    if (!requireSkeleton("updateWorldTransform")) return false;
    _skeleton->updateWorldTransform();
    return true;
}

bool SkeletonRenderer::setToSetupPose() {
    if (!requireSkeleton("setToSetupPose")) return false;
    _skeleton->setToSetupPose();
    return true;
}

bool SkeletonRenderer::setBonesToSetupPose() {
    if (!requireSkeleton("setBonesToSetupPose")) return false;
    _skeleton->setBonesToSetupPose();
    return true;
}

bool SkeletonRenderer::setSlotsToSetupPose() {
    if (!requireSkeleton("setSlotsToSetupPose")) return false;
    _skeleton->setSlotsToSetupPose();
    return true;
}

// The bone belongs to the node's skeleton: do not keep the pointer across an init, which replaces
// that skeleton.
skeleton::Bone* SkeletonRenderer::findBone(const std::string& boneName) const {
    return requireSkeleton("findBone") ? _skeleton->findBone(boneName) : nullptr;
}

skeleton::Slot* SkeletonRenderer::findSlot(const std::string& slotName) const {
    return requireSkeleton("findSlot") ? _skeleton->findSlot(slotName) : nullptr;
}

// An empty string is turned into null here, so a caller that can pass only strings can still reach
// the null case.
bool SkeletonRenderer::setSkin(const std::string& skinName) {
    return setSkin(skinName.empty() ? nullptr : skinName.c_str());
}

// A string literal picks this overload, so a literal "" is passed on as an empty name and not as
// null. The && keeps the skeleton from being used when there is none.
bool SkeletonRenderer::setSkin(const char* skinName) {
    return requireSkeleton("setSkin") && _skeleton->setSkin(skinName);
}

skeleton::Attachment* SkeletonRenderer::getAttachment(const std::string& slotName,
                                                      const std::string& attachmentName) const {
    return requireSkeleton("getAttachment") ? _skeleton->getAttachment(slotName, attachmentName) : nullptr;
}

// As with setSkin, an empty attachment name becomes null, while the slot name is passed on
// unchanged.
bool SkeletonRenderer::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    return setAttachment(slotName, attachmentName.empty() ? nullptr : attachmentName.c_str());
}

// False means either that the node has no skeleton, which is logged, or that the skeleton itself
// turned the request down.
bool SkeletonRenderer::setAttachment(const std::string& slotName, const char* attachmentName) {
    return requireSkeleton("setAttachment") && _skeleton->setAttachment(slotName, attachmentName);
}

}  // namespace stage2d
