#pragma once
// A node that draws one skeleton: every slot's region or mesh attachment in
// draw order, coloured by node, skeleton, slot and attachment, blended by the
// slot's mode, through the shared pool of SkeletonBatch. It shows the pose last
// computed (updateWorldTransform, or the animation node each frame).
//
// Ownership: the node owns its skeleton, the skeleton data when told so (always
// when it read a file), the atlas it was given or read, and the attachment
// loader. A node without skeleton (made by create, or whose files did not
// load) draws nothing, has an empty box at its position, and refuses the
// skeleton operations (false or null, and a log line). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "effects/skeleton/Stage2dAttachmentLoader.h"
#include "effects/skeleton/runtime/Skeleton.h"
#include "foundation/base/Protocols.h"
#include "scene/node/Node.h"

namespace stage2d {

class AttachmentVertices;

class SkeletonRenderer : public Node, public BlendProtocol {
public:
    static SkeletonRenderer* create();
    static SkeletonRenderer* createWithData(skeleton::SkeletonData* skeletonData, bool ownsSkeletonData = false);
    // Takes over the atlas.
    static SkeletonRenderer* createWithFile(const std::string& skeletonFile, skeleton::Atlas* atlas, float scale = 1);
    static SkeletonRenderer* createWithFile(const std::string& skeletonFile, const std::string& atlasFile,
                                            float scale = 1);

    SkeletonRenderer();
    // Reads the skeleton (JSON) with an atlas read from atlasFile.
    SkeletonRenderer(const std::string& skeletonFile, const std::string& atlasFile, float scale = 1);
    ~SkeletonRenderer() override;

    // Each init first releases what an earlier one loaded. False when the
    // files do not load (logged); the node is then without skeleton.
    bool initWithData(skeleton::SkeletonData* skeletonData, bool ownsSkeletonData = false);
    bool initWithJsonFile(const std::string& skeletonFile, skeleton::Atlas* atlas, float scale = 1);
    bool initWithJsonFile(const std::string& skeletonFile, const std::string& atlasFile, float scale = 1);
    // The same from the binary encoding (runtime/README.md).
    bool initWithBinaryFile(const std::string& skeletonFile, skeleton::Atlas* atlas, float scale = 1);
    bool initWithBinaryFile(const std::string& skeletonFile, const std::string& atlasFile, float scale = 1);
    // Builds what drawing needs once a skeleton is set (the inits call it).
    virtual void initialize();

    void onEnter() override;
    void onExit() override;
    void update(float delta) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    // The attachments' world vertices scaled by the node's scale, offset by its
    // position; rotation, skew and anchor are not applied.
    Rect getBoundingBox() const override;
    void setOpacityModifyRGB(bool value) override { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const override { return _premultipliedAlpha; }

    // Stored and returned only: each slot's blend mode decides the drawing.
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    bool hasSkeleton() const { return _skeleton != nullptr; }
    skeleton::Skeleton* getSkeleton() const { return _skeleton.get(); }
    bool updateWorldTransform();
    bool setToSetupPose();
    bool setBonesToSetupPose();
    bool setSlotsToSetupPose();
    skeleton::Bone* findBone(const std::string& boneName) const;
    skeleton::Slot* findSlot(const std::string& slotName) const;
    // "" clears the skin.
    bool setSkin(const std::string& skinName);
    bool setSkin(const char* skinName);
    skeleton::Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    // "" clears the slot.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    bool setAttachment(const std::string& slotName, const char* attachmentName);

    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void setDebugSlotsEnabled(bool enabled) { _debugSlots = enabled; }
    bool getDebugSlotsEnabled() const { return _debugSlots; }
    void setDebugBonesEnabled(bool enabled) { _debugBones = enabled; }
    bool getDebugBonesEnabled() const { return _debugBones; }

    // Room for world vertices, in floats: grows for larger meshes.
    size_t worldVertexCapacity() const { return _worldVertices.size(); }

protected:
    virtual void drawDebug(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual AttachmentVertices* getAttachmentVertices(skeleton::Attachment& attachment) const;
    // Logs that `operation` needs a skeleton; false when there is none.
    bool requireSkeleton(const char* operation) const;
    // Drops skeleton, owned data, atlas and loader.
    virtual void releaseSkeleton();
    // True (and logged) when `operation` may not release what the node has
    // loaded now: something that refers to it is still running (an animation
    // state delivering its events). Each init asks before it releases.
    virtual bool refusesRelease(const char* operation) const { return false; }

    bool _ownsSkeletonData = false;
    std::unique_ptr<skeleton::Atlas> _atlas;
    std::unique_ptr<Stage2dAttachmentLoader> _attachmentLoader;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    std::vector<float> _worldVertices;
    bool _premultipliedAlpha = true;
    skeleton::SkeletonData* _skeletonData = nullptr;  // deleted with the node when owned
    std::unique_ptr<skeleton::Skeleton> _skeleton;
    float _timeScale = 1;
    bool _debugSlots = false;
    bool _debugBones = false;

private:
    enum class Encoding { Json, Binary };
    // Takes over the atlas; reads the skeleton file in the given encoding.
    bool initWithFile(const std::string& skeletonFile, skeleton::Atlas* atlas, float scale, Encoding encoding);
    bool initWithFile(const std::string& skeletonFile, const std::string& atlasFile, float scale, Encoding encoding);
    void setSkeletonData(skeleton::SkeletonData* skeletonData, bool ownsSkeletonData);
    // Fills _worldVertices with the attachment's; false for kinds not drawn.
    bool computeWorldVertices(const skeleton::Slot& slot, int* floatCount);
};

}  // namespace stage2d
