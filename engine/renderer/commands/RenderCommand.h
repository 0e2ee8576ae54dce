#pragma once

#include <cstdint>

#include "foundation/math/Mat4.h"

namespace stage2d {

// Visit flag that asks a command to be drawn as 3D (sorted by depth in the
// visiting camera's view, filed into the 3D lists at global order 0).
constexpr uint32_t kVisitFlagRenderAs3D = 8;

// What a node hands the renderer instead of drawing at once: the fields the
// renderer files and sorts by. Kinds set their type in their constructors and
// the renderer dispatches on it (no virtual calls on the hot path). A command
// never owns what it points to; the node that filled it keeps everything alive
// until the frame has been rendered. Main thread only.
class RenderCommand {
public:
    enum class Type : uint32_t {
        NONE = 0,
        QUAD_COMMAND = 1,  // no command carries it: quad commands are triangles
        CUSTOM_COMMAND = 2,
        BATCH_COMMAND = 3,
        GROUP_COMMAND = 4,
        MESH_COMMAND = 5,
        PRIMITIVE_COMMAND = 6,
        TRIANGLES_COMMAND = 7,
    };

    // The depth of a model-view transform in the view of the camera that is
    // visiting the scene; false when no camera is visiting. The scene installs
    // it (the renderer sits below the cameras); without one no camera visits.
    using DepthInView = bool (*)(const Mat4& modelView, float* depth);
    static void setDepthInView(DepthInView depthInView);

    virtual ~RenderCommand() = default;
    RenderCommand(const RenderCommand&) = delete;
    RenderCommand& operator=(const RenderCommand&) = delete;

    // Stores the global order; with the render-as-3D flag the command becomes
    // 3D and takes the visiting camera's depth (keeping its previous depth
    // when no camera visits); without it the command is 2D at depth 0.
    void init(float globalZOrder, const Mat4& modelView, uint32_t flags);

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }
    bool isTransparent() const { return _isTransparent; }
    void setTransparent(bool transparent) { _isTransparent = transparent; }
    bool isSkipBatching() const { return _skipBatching; }
    void setSkipBatching(bool skip) { _skipBatching = skip; }
    bool is3D() const { return _is3D; }
    void set3D(bool value) { _is3D = value; }
    float getDepth() const { return _depth; }

    // "Command Depth: <global order>" on standard output.
    void printID() const;

protected:
    RenderCommand() = default;

    Type _type = Type::NONE;
    float _globalOrder = 0.0f;
    bool _isTransparent = true;
    bool _skipBatching = false;
    bool _is3D = false;
    float _depth = 0.0f;
};

}  // namespace stage2d
