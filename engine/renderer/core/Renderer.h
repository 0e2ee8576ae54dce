#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stack>
#include <vector>

#include <epoxy/gl.h>

#include "foundation/base/Types.h"
#include "foundation/math/Mat4.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"
#include "renderer/core/RenderQueue.h"

namespace stage2d {

class RenderCommand;
class TrianglesCommand;
class MeshCommand;
class CustomCommand;
class GroupCommandManager;
class SideClipper;

// Collects the commands nodes add while the scene is visited, files them into
// render queues, and at render sorts and executes them. Runs of triangle
// commands with one material id become one glDrawElements over a shared vertex
// buffer (positions pre-transformed on the processor) and a shared index buffer.
//
// The director makes one renderer, hands it the GL view (initGLView), clears
// with clear, and calls render after each camera's visit. Commands are borrowed:
// they must stay alive until the render that draws them has returned, or until
// the renderer drops them unrun (a custom command's dropped hook tells its
// owner). So that they do, from the first command queued until the queues are
// emptied (drawn or not) no reference-counted object is deleted: one let go
// meanwhile (a node a script took out of the tree or re-initialised after
// visiting it, a child of one, the atlas or program state a command reads) is
// deleted when the queues are emptied, unless taken again (Ref::DeletionDelay).
// Main thread only, with the GL context current.
//
// Sections: queues and groups; rendering; statistics; the cull test.
class Renderer {
public:
    // Client vertex and index arrays, and so the largest triangles command.
    static constexpr int VBO_SIZE = 65536;
    static constexpr int INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;
    static constexpr int BATCH_TRIAGCOMMAND_RESERVED_SIZE = 64;

    // The renderer that group commands made without one take their queue ids
    // from (the director installs its own; not owned).
    static void setActive(Renderer* renderer);
    static Renderer* getActive();

    // What the cull test needs from the scene and the director above this
    // layer: installed by the program's connections (app/connections; not
    // owned), null until then.
    class VisibilityView {
    public:
        virtual ~VisibilityView() = default;
        // False while a scene runs and its default camera is the one visiting:
        // then culling applies. Any other pass (render textures, other cameras)
        // or no running scene draws everything.
        virtual bool drawsEverything() const = 0;
        virtual Rect visibleRect() const = 0;
        // A world point in GL screen coordinates through the visiting camera.
        virtual Vec2 projectGL(const Vec3& world) const = 0;
        // projectGL as one matrix and a window size, when it is that (the
        // visiting camera's view-projection): taken once per pass and applied
        // to each point, instead of asking the camera for every sprite.
        virtual bool viewProjection(Mat4* /*matrix*/, Size* /*window*/) const { return false; }
    };
    static void setVisibilityView(VisibilityView* view);
    // A new pass (another camera visits, or none): the cull test takes the
    // view's projection again at its next use.
    static void forgetCullProjection();

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Makes the shared GL buffers; render draws nothing before it.
    void initGLView();

    // Into the queue on top of the group stack, or into the given queue (an id
    // that names no queue is dropped with a log line).
    void addCommand(RenderCommand* command);
    void addCommand(RenderCommand* command, int renderQueueID);
    void pushGroup(int renderQueueID);
    void popGroup();
    int createRenderQueue();
    GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }
    std::size_t getRenderQueueCount() const { return _renderGroups.size(); }
    const RenderQueue& getRenderQueue(int renderQueueID) const {
        return _renderGroups[static_cast<std::size_t>(renderQueueID)];
    }

    // Sorts every queue and draws queue 0 (group queues at their group
    // commands' places), then empties all queues, drawn or not.
    void render();
    // Hands what was drawn to the driver without waiting for it: a software
    // rasterizer starts on it while the caller goes on.
    void submitToDriver();
    // Empties all queues; the commands that did not run are dropped.
    void clean();
    // Whether commands are queued (since the queues were last emptied), and
    // so deletions held back.
    bool holdsDeletions() const { return _holdsDeletions; }
    // Storage that queued commands may point into and that its owner gives
    // up (a node re-initialised or resized after its commands were queued):
    // `release` runs once the active renderer's queues are emptied, or at
    // once when nothing is queued (or no renderer is active).
    static void releaseAfterQueuedCommands(std::function<void()> release);
    void clear();
    // Whether every depth value of the bound frame buffer is still the one
    // clear() wrote, and that value is `depth`: true from clear() until the
    // queues are drawn, so a camera's background brush need not write it again.
    bool holdsClearedDepth(float depth) const;
    // Something may have drawn outside the queues since clear() (handlers run
    // between the clear and the scene's visit).
    void forgetClearedDepth() { _depthAsCleared = false; }
    void setClearColor(const Color4F& clearColor) { _clearColor = clearColor; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setDepthTest(bool enable);
    bool isRendering() const { return _isRendering; }

    void addDrawnBatches(ssize_t number) { _drawnBatches += number; }
    void addDrawnVertices(ssize_t number) { _drawnVertices += number; }
    ssize_t getDrawnBatches() const { return _drawnBatches; }
    ssize_t getDrawnVertices() const { return _drawnVertices; }
    // Triangles the renderer clipped itself (setClipsCrossingTriangles).
    ssize_t getClippedTriangles() const { return _clippedTriangles; }
    void clearDrawStats() { _drawnBatches = _drawnVertices = _clippedTriangles = 0; }

    // Whether the renderer clips the triangles that cross the sides of the clip
    // volume itself (SideClipper): set with the GL view when the driver clips
    // on the processor and buffers are streamed. The picture is the same
    // either way, up to the rounding SideClipper describes.
    void setClipsCrossingTriangles(bool clips);
    bool clipsCrossingTriangles() const { return _sideClipper != nullptr; }

    // Whether a box of `size` under `transform` may show on screen; true unless
    // the installed view says culling applies and the box lies outside.
    bool checkVisibility(const Mat4& transform, const Size& size);

private:
    struct TriBatchToDraw {
        TrianglesCommand* cmd = nullptr;
        GLsizei indicesToDraw = 0;
        GLsizei offset = 0;
    };

    void setupBuffer();
    void setupVBOAndVAO();
    void setupVBO();
    void uploadBatchedTriangles(GLsizeiptr vertexBytes, GLsizeiptr indexBytes);
    void visitRenderQueue(RenderQueue& queue);
    void processRenderCommand(RenderCommand* command);
    void processMeshCommand(MeshCommand* command);
    static void countMeshDraw(void* renderer, ssize_t indices);
    // Into the given arrays at the filled counts, which it advances.
    void fillVerticesAndIndices(const TrianglesCommand* command, V3F_C4B_T2F* vertices, GLushort* indices);
    // Fills the client arrays with the command, extends the batch table and
    // queues the command for the next flush.
    void queueTriangles(TrianglesCommand* command);
    static void streamInto(GLenum target, GLintptr offset, GLsizeiptr bytes, const void* data, GLbitfield access);
    void drawBatchedTriangles();
    void drawStreamedTriangles();
    // With the side clipper, clips the queued triangles that cross the clip
    // volume's sides into a second index array, moving the batches' ranges;
    // returns the indices to draw.
    const GLushort* clipCrossingTriangles();
    void flush();
    void flush2D();
    void flush3D();
    void flushTriangles();
    void setListState(RenderQueue::QueueGroup group);
    // Calls the dropped hook of each queuing of a command that did not run.
    void dropUnrunCommands();

    Color4F _clearColor{0, 0, 0, 1};
    std::stack<int, std::vector<int>> _commandGroupStack;
    // A deque: a group made while the queues are walked (a draw handler that
    // makes a render texture) appends a queue without moving the others.
    std::deque<RenderQueue> _renderGroups;
    MeshCommand* _lastBatchedMeshCommand = nullptr;
    std::vector<TrianglesCommand*> _queuedTriangleCommands;
    // One entry per queuing of a custom command with a dropped hook, since
    // the queues were last emptied.
    std::vector<CustomCommand*> _commandsToRunOrDrop;
    std::unique_ptr<V3F_C4B_T2F[]> _verts;
    std::unique_ptr<GLushort[]> _indices;
    // Room for every queued index and for the triangles clipping adds.
    static constexpr unsigned kClippedIndexCapacity = INDEX_VBO_SIZE * 2;
    std::unique_ptr<SideClipper> _sideClipper;
    std::unique_ptr<GLushort[]> _clippedIndices;
    GLuint _buffersVAO = 0;
    GLuint _buffersVBO[2] = {0, 0};
    std::vector<TriBatchToDraw> _triBatchesToDraw;
    int _triBatchesToDrawCapacity = 500;
    // The batch the next queued command may join, and the material id it
    // must have to join it.
    int _lastBatch = 0;
    uint32_t _previousMaterialID = 0xFFFFFFFFu;
    unsigned int _filledVertex = 0;
    unsigned int _filledIndex = 0;
    bool _glViewAssigned = false;
    bool _usesVAO = false;
    // With a VAO, each flush appends its vertices and indices after the
    // previous flush's (draws with a base vertex), and a flush that no longer
    // fits starts again at the front of invalidated buffers; the storage is
    // re-specified only when its size changes.
    bool _streams = false;
    GLintptr _streamVertexOffset = 0;
    GLintptr _streamIndexOffset = 0;
    GLsizeiptr _streamVertexCapacity = 0;
    GLsizeiptr _streamIndexCapacity = 0;
    GLsizeiptr _streamLargestVertexBytes = 0;
    GLsizeiptr _streamLargestIndexBytes = 0;
    ssize_t _drawnBatches = 0;
    ssize_t _drawnVertices = 0;
    ssize_t _clippedTriangles = 0;
    bool _rasterisesOnProcessor = false;
    bool _isRendering = false;
    // A deletion delay is open: commands are queued.
    bool _holdsDeletions = false;
    // What releaseAfterQueuedCommands was handed meanwhile.
    std::vector<std::function<void()>> _releasesAfterQueues;
    bool _isDepthTestFor2D = false;
    // What clear() left: the whole of frame buffer `_clearedFrameBuffer` at
    // depth `_clearedDepth`, untouched while `_depthAsCleared` holds.
    bool _depthAsCleared = false;
    GLfloat _clearedDepth = 0;
    GLint _clearedFrameBuffer = 0;
    GroupCommandManager* _groupCommandManager = nullptr;
};

}  // namespace stage2d
