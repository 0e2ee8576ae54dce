#include "renderer/core/Renderer.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/Ref.h"
#include "foundation/math/Vec4.h"
#include "renderer/buffers/Primitive.h"
#include "renderer/commands/BatchCommand.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/GroupCommand.h"
#include "renderer/commands/MeshCommand.h"
#include "renderer/commands/PrimitiveCommand.h"
#include "renderer/commands/TrianglesCommand.h"
#include "renderer/core/DeferredFrameStart.h"
#include "renderer/core/SideClipper.h"
#include "renderer/gl/GLEnvironment.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/RenderState.h"

namespace stage2d {
namespace {

Renderer* g_activeRenderer = nullptr;
Renderer::VisibilityView* g_visibilityView = nullptr;

// The view's projection for the pass under way, taken at its first cull test.
struct CullProjection {
    bool taken = false;
    bool asMatrix = false;
    Mat4 viewProjection;
    Size window;
};
CullProjection g_cullProjection;

constexpr uint32_t kNoMaterial = 0xFFFFFFFFu;

// The streamed buffers, each time they get fresh storage, are sized for two
// flushes of the largest since the last time, within a floor and a ceiling of
// two flushes of the largest possible size. Few flushes, not many: with a
// driver that draws on the processor, storage written again soon is still in
// cache (a ring of eight small frames cost a fifth more at 1,000 quads), and
// storage, resident once written, follows the scene.
constexpr GLsizeiptr kStreamedFlushes = 2;
constexpr GLsizeiptr kLeastStreamedVertexBytes = static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F)) * 1024;
constexpr GLsizeiptr kMostStreamedVertexBytes = static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F)) * Renderer::VBO_SIZE * 2;
constexpr GLsizeiptr kLeastStreamedIndexBytes = static_cast<GLsizeiptr>(sizeof(GLushort)) * 1536;
constexpr GLsizeiptr kMostStreamedIndexBytes = static_cast<GLsizeiptr>(sizeof(GLushort)) * Renderer::INDEX_VBO_SIZE * 2;

GLsizeiptr streamedCapacity(GLsizeiptr largestFlush, GLsizeiptr least, GLsizeiptr most) {
    return std::clamp(largestFlush * kStreamedFlushes, least, most);
}

// Appending without waiting for earlier draws needs ranged, unsynchronised
// mapping and draws whose indices count from a base vertex.
bool canStreamBuffers() {
    const int version = epoxy_gl_version();
    const bool mapsRanges = version >= 30 || epoxy_has_gl_extension("GL_ARB_map_buffer_range");
    const bool drawsFromBaseVertex = version >= 32 || epoxy_has_gl_extension("GL_ARB_draw_elements_base_vertex");
    return epoxy_is_desktop_gl() && mapsRanges && drawsFromBaseVertex;
}

// A driver that rasterises on the processor: it clips in its vertex stage,
// where a vertex outside the clip volume slows a whole chunk of a draw
// (SideClipper), and its threads start on what is flushed to them. Hardware
// clips at no such cost.
bool rasterisesOnProcessor() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!name) {
        return false;
    }
    const std::string_view renderer(name);
    return renderer.find("llvmpipe") != std::string_view::npos || renderer.find("softpipe") != std::string_view::npos;
}

// Commands live inside their nodes, all over the heap: the loops over many of
// them ask for the memory of the ones a few places ahead before they read it.
constexpr std::size_t kPrefetchDistance = 8;

// The first bytes only: a large command's arrays are read long enough for
// the processor to fetch the rest in time.
void prefetchBytes(const void* start, std::size_t bytes) {
    if (!start || bytes == 0) {
        return;
    }
    bytes = std::min<std::size_t>(bytes, 256);
    const char* at = static_cast<const char*>(start);
    for (std::size_t offset = 0; offset < bytes; offset += 64) {
        __builtin_prefetch(at + offset);
    }
    __builtin_prefetch(at + bytes - 1);
}

// A driver that rasterises on the processor bins every frame's triangles in
// memory it frees when the frame is drawn: tens of megabytes a frame with
// tens of thousands of sprites. The C library would hand that back to the
// system at each free and the next frame would fault it in again, a page at
// a time, zeroed. Freed memory up to this much stays in the process instead.
constexpr int kKeptFreedBytes = 64 * 1024 * 1024;

void keepFreedMemoryForTheDriver() {
    static const bool kept = mallopt(M_TRIM_THRESHOLD, kKeptFreedBytes) == 1;
    (void)kept;
}

void enableOrDisable(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// Position, colour and texture coordinates of the shared V3F_C4B_T2F layout.
void pointVertexAttributes() {
    const auto stride = static_cast<GLsizei>(sizeof(V3F_C4B_T2F));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, texCoords)));
}

}  // namespace

void Renderer::setActive(Renderer* renderer) { g_activeRenderer = renderer; }
Renderer* Renderer::getActive() { return g_activeRenderer; }
void Renderer::setVisibilityView(VisibilityView* view) {
    g_visibilityView = view;
    forgetCullProjection();
}

void Renderer::forgetCullProjection() { g_cullProjection.taken = false; }

Renderer::Renderer()
    : _verts(new V3F_C4B_T2F[VBO_SIZE]()), _indices(new GLushort[INDEX_VBO_SIZE]()), _triBatchesToDraw(500) {
    _commandGroupStack.push(0);
    _renderGroups.emplace_back();
    _groupCommandManager = new GroupCommandManager(this);
    _queuedTriangleCommands.reserve(BATCH_TRIAGCOMMAND_RESERVED_SIZE);
}

Renderer::~Renderer() {
    // What is still queued will never run: its owners hear of it.
    clean();
    _renderGroups.clear();
    _groupCommandManager->detachRenderer();
    _groupCommandManager->release();
    if (_buffersVBO[0] || _buffersVBO[1]) {
        glDeleteBuffers(2, _buffersVBO);
    }
    if (_buffersVAO) {
        glDeleteVertexArrays(1, &_buffersVAO);
        GL::bindVAO(0);
    }
    if (g_activeRenderer == this) {
        g_activeRenderer = nullptr;
    }
}

// ---- queues and groups ------------------------------------------------------------

void Renderer::addCommand(RenderCommand* command) { addCommand(command, _commandGroupStack.top()); }

void Renderer::addCommand(RenderCommand* command, int renderQueueID) {
    if (!command || renderQueueID < 0 || static_cast<std::size_t>(renderQueueID) >= _renderGroups.size()) {
        log("Renderer: dropped a command for render queue %d (there are %zu)", renderQueueID, _renderGroups.size());
        if (command && command->getType() == RenderCommand::Type::CUSTOM_COMMAND) {
            static_cast<CustomCommand*>(command)->drop();
        }
        return;
    }
    _renderGroups[static_cast<std::size_t>(renderQueueID)].push_back(command);
    if (!_holdsDeletions) {
        Ref::openDeletionDelay();
        _holdsDeletions = true;
    }
    if (command->getType() == RenderCommand::Type::CUSTOM_COMMAND) {
        auto* custom = static_cast<CustomCommand*>(command);
        if (custom->onDropped) {
            ++custom->_unrunQueuings;
            _commandsToRunOrDrop.push_back(custom);
        }
    }
}

void Renderer::pushGroup(int renderQueueID) { _commandGroupStack.push(renderQueueID); }

void Renderer::popGroup() {
    // The main queue stays at the bottom whatever the callers do.
    if (_commandGroupStack.size() > 1) {
        _commandGroupStack.pop();
    }
}

int Renderer::createRenderQueue() {
    _renderGroups.emplace_back();
    return static_cast<int>(_renderGroups.size()) - 1;
}

// ---- set-up ------------------------------------------------------------------------

void Renderer::initGLView() {
    keepFreedMemoryForTheDriver();
    setupBuffer();
    _rasterisesOnProcessor = rasterisesOnProcessor();
    setClipsCrossingTriangles(_streams && _rasterisesOnProcessor);
    _glViewAssigned = true;
}

void Renderer::setupBuffer() {
    _usesVAO = glEnvironment().supportsShareableVAO();
    if (_usesVAO) {
        setupVBOAndVAO();
    } else {
        setupVBO();
    }
}

void Renderer::setupVBOAndVAO() {
    _streams = canStreamBuffers();
    // New buffers have no storage yet: the next flush gives it to them, however
    // far the buffers of an earlier view had been filled.
    _streamVertexOffset = 0;
    _streamIndexOffset = 0;
    _streamVertexCapacity = 0;
    _streamIndexCapacity = 0;
    _streamLargestVertexBytes = 0;
    _streamLargestIndexBytes = 0;
    glGenVertexArrays(1, &_buffersVAO);
    GL::bindVAO(_buffersVAO);
    glGenBuffers(2, _buffersVBO);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    // Streamed buffers get their storage at the first flush.
    if (!_streams) {
        glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F) * VBO_SIZE, _verts.get(), GL_DYNAMIC_DRAW);
    }
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    pointVertexAttributes();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    if (!_streams) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(GLushort) * INDEX_VBO_SIZE, _indices.get(), GL_STATIC_DRAW);
    }
    GL::bindVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Renderer::setupVBO() { glGenBuffers(2, _buffersVBO); }

// ---- rendering ---------------------------------------------------------------------

void Renderer::submitToDriver() { glFlush(); }

void Renderer::render() {
    // Drawing now, into a frame whose start the director put off.
    DeferredFrameStart::settle();
    // Nodes that script handlers take out of the tree during the render stay
    // until their queued commands are gone.
    const Ref::DeletionDelay delay;
    _isRendering = true;
    _depthAsCleared = false;
    if (_glViewAssigned) {
        for (auto& queue : _renderGroups) {
            queue.sort();
        }
        visitRenderQueue(_renderGroups[0]);
    }
    clean();
    _isRendering = false;
}

void Renderer::clean() {
    for (auto& queue : _renderGroups) {
        queue.clear();
    }
    _queuedTriangleCommands.clear();
    _filledVertex = 0;
    _filledIndex = 0;
    _lastBatchedMeshCommand = nullptr;
    dropUnrunCommands();
    // After the hooks, which may still read what the commands point into,
    // and only when none of them queued again.
    if (_holdsDeletions && std::all_of(_renderGroups.begin(), _renderGroups.end(),
                                       [](const RenderQueue& queue) { return queue.size() == 0; })) {
        _holdsDeletions = false;
        std::vector<std::function<void()>> releases;
        releases.swap(_releasesAfterQueues);
        for (const auto& release : releases) release();
        Ref::closeDeletionDelay();
    }
}

void Renderer::releaseAfterQueuedCommands(std::function<void()> release) {
    if (g_activeRenderer != nullptr && g_activeRenderer->_holdsDeletions) {
        g_activeRenderer->_releasesAfterQueues.push_back(std::move(release));
    } else {
        release();
    }
}

void Renderer::dropUnrunCommands() {
    // Only the commands that asked are read: others left unrun may belong to
    // nodes gone since their visit. The hooks run over a list of their own,
    // as they may queue again, and what they release is deleted after the
    // last one, as the listed commands may live in it.
    const Ref::DeletionDelay delay;
    std::vector<CustomCommand*> queued;
    queued.swap(_commandsToRunOrDrop);
    for (CustomCommand* command : queued) {
        if (command->_unrunQueuings > 0) {
            --command->_unrunQueuings;
            command->drop();
        }
    }
    // The storage is kept for the next frame unless a hook queued meanwhile.
    queued.clear();
    if (_commandsToRunOrDrop.empty()) {
        _commandsToRunOrDrop.swap(queued);
    }
}

void Renderer::clear() {
    glDepthMask(GL_TRUE);
    glClearColor(_clearColor.r, _clearColor.g, _clearColor.b, _clearColor.a);
    // The stencil too, though nothing reads it across frames (stencil clipping
    // clears its own bit first, and the director's frame buffers clear it
    // next): with depth and stencil in one buffer, clearing depth alone makes
    // drivers that clear on the processor read and rewrite every pixel.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // A rasteriser on the processor clears while the frame's draws are queued.
    if (_rasterisesOnProcessor) {
        submitToDriver();
    }
    glDepthMask(GL_FALSE);
    if (RenderState::StateBlock::_defaultState) {
        RenderState::StateBlock::_defaultState->setDepthWrite(false);
    }
    // A scissor box limits the clear to itself.
    _depthAsCleared = glIsEnabled(GL_SCISSOR_TEST) == GL_FALSE;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &_clearedDepth);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &_clearedFrameBuffer);
}

bool Renderer::holdsClearedDepth(float depth) const {
    if (!_depthAsCleared || _clearedDepth != depth) return false;
    GLint frameBuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    return frameBuffer == _clearedFrameBuffer;
}

void Renderer::setDepthTest(bool enable) {
    RenderState::StateBlock* defaults = RenderState::StateBlock::_defaultState;
    if (enable) {
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        if (defaults) {
            defaults->setDepthTest(true);
            defaults->setDepthFunction(GL_LEQUAL);
        }
    } else {
        glDisable(GL_DEPTH_TEST);
        if (defaults) {
            defaults->setDepthTest(false);
        }
    }
    _isDepthTestFor2D = enable;
}

void Renderer::setListState(RenderQueue::QueueGroup group) {
    bool depthTest = _isDepthTestFor2D;
    bool depthWrite = _isDepthTestFor2D;
    bool blend = true;
    bool cull = false;
    if (group == RenderQueue::OPAQUE_3D) {
        depthTest = depthWrite = cull = true;
        blend = false;
    } else if (group == RenderQueue::TRANSPARENT_3D) {
        depthTest = blend = cull = true;
        depthWrite = false;
    }
    enableOrDisable(GL_DEPTH_TEST, depthTest);
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    enableOrDisable(GL_BLEND, blend);
    enableOrDisable(GL_CULL_FACE, cull);
    if (RenderState::StateBlock* defaults = RenderState::StateBlock::_defaultState) {
        defaults->setDepthTest(depthTest);
        defaults->setDepthWrite(depthWrite);
        defaults->setBlend(blend);
        defaults->setCullFace(cull);
    }
}

void Renderer::visitRenderQueue(RenderQueue& queue) {
    queue.saveRenderState();
    for (int group = 0; group < RenderQueue::QUEUE_COUNT; ++group) {
        const auto list = static_cast<RenderQueue::QueueGroup>(group);
        // Reached again (a group command queued twice), a queue draws only
        // what was added since.
        if (!queue.hasUntaken(list)) {
            continue;
        }
        setListState(list);
        // By index, reading the size and the taken count each time: a command
        // run here (a draw handler) may add commands to this very list, which
        // reallocates it, and they are drawn in their turn; one that reaches
        // this queue again has taken what it drew.
        const auto& commands = queue.getSubQueue(list);
        while (queue.hasUntaken(list)) {
            const std::size_t i = queue.getTakenCount(list);
            // The whole command further ahead; nearer, the vertices and
            // indices a triangles command points to (addresses it holds).
            if (i + kPrefetchDistance < commands.size()) {
                prefetchBytes(commands[i + kPrefetchDistance], sizeof(TrianglesCommand));
            }
            if (i + kPrefetchDistance / 2 < commands.size()) {
                const RenderCommand* near = commands[i + kPrefetchDistance / 2];
                if (near->getType() == RenderCommand::Type::TRIANGLES_COMMAND) {
                    const auto* triangles = static_cast<const TrianglesCommand*>(near);
                    prefetchBytes(triangles->getVertices(),
                                  sizeof(V3F_C4B_T2F) * static_cast<std::size_t>(triangles->getVertexCount()));
                    __builtin_prefetch(triangles->getIndices());
                }
            }
            processRenderCommand(queue.takeNext(list));
        }
        flush();
    }
    queue.restoreRenderState();
}

void Renderer::processRenderCommand(RenderCommand* command) {
    switch (command->getType()) {
        case RenderCommand::Type::TRIANGLES_COMMAND: {
            flush3D();
            auto* triangles = static_cast<TrianglesCommand*>(command);
            const int vertexCount = triangles->getVertexCount();
            const int indexCount = triangles->getIndexCount();
            if (vertexCount < 0 || indexCount < 0 || vertexCount > VBO_SIZE || indexCount > INDEX_VBO_SIZE) {
                // Flushing cannot make room for it: the shared arrays are all there is.
                log("Renderer: skipped a triangles command of %d vertices and %d indices (at most %d and %d)",
                    vertexCount, indexCount, VBO_SIZE, INDEX_VBO_SIZE);
                return;
            }
            if (_filledVertex + static_cast<unsigned>(vertexCount) > static_cast<unsigned>(VBO_SIZE) ||
                _filledIndex + static_cast<unsigned>(indexCount) > static_cast<unsigned>(INDEX_VBO_SIZE)) {
                drawBatchedTriangles();
            }
            queueTriangles(triangles);
            break;
        }
        case RenderCommand::Type::MESH_COMMAND:
            processMeshCommand(static_cast<MeshCommand*>(command));
            break;
        case RenderCommand::Type::GROUP_COMMAND: {
            flush();
            const int id = static_cast<GroupCommand*>(command)->getRenderQueueID();
            // Queue 0 inside itself would never end; ids come from group commands.
            if (id > 0 && static_cast<std::size_t>(id) < _renderGroups.size()) {
                visitRenderQueue(_renderGroups[static_cast<std::size_t>(id)]);
            }
            break;
        }
        case RenderCommand::Type::CUSTOM_COMMAND: {
            flush();
            auto* custom = static_cast<CustomCommand*>(command);
            if (custom->_unrunQueuings > 0) {
                --custom->_unrunQueuings;
            }
            custom->execute();
            break;
        }
        case RenderCommand::Type::BATCH_COMMAND:
            flush();
            static_cast<BatchCommand*>(command)->execute();
            break;
        case RenderCommand::Type::PRIMITIVE_COMMAND: {
            flush();
            auto* primitive = static_cast<PrimitiveCommand*>(command);
            primitive->execute();
            if (primitive->getPrimitive()) {
                addDrawnBatches(1);
                addDrawnVertices(primitive->getPrimitive()->getCount());
            }
            break;
        }
        default:
            break;
    }
}

void Renderer::fillVerticesAndIndices(const TrianglesCommand* command, V3F_C4B_T2F* vertices, GLushort* indices) {
    const int vertexCount = command->getVertexCount();
    command->fillVertices(vertices + _filledVertex);
    const unsigned short* sourceIndices = command->getIndices();
    GLushort* targetIndices = indices + _filledIndex;
    const int indexCount = command->getIndexCount();
    for (int i = 0; i < indexCount; ++i) {
        targetIndices[i] = static_cast<GLushort>(_filledVertex + sourceIndices[i]);
    }
    _filledVertex += static_cast<unsigned>(vertexCount);
    _filledIndex += static_cast<unsigned>(indexCount);
}

// Filled and batched while the command is at hand (the queue's walk has just
// read it), not in a second walk over commands spread over the heap: no
// code runs between here and the flush that draws it.
void Renderer::queueTriangles(TrianglesCommand* command) {
    const bool firstCommand = _queuedTriangleCommands.empty();
    if (firstCommand) {
        _triBatchesToDraw[0] = TriBatchToDraw{};
        _lastBatch = 0;
        _previousMaterialID = kNoMaterial;
    }
    uint32_t materialID = command->getMaterialID();
    const bool batchable = !command->isSkipBatching();
    fillVerticesAndIndices(command, _verts.get(), _indices.get());
    if (batchable && (_previousMaterialID == materialID || firstCommand)) {
        _triBatchesToDraw[static_cast<std::size_t>(_lastBatch)].indicesToDraw += command->getIndexCount();
        _triBatchesToDraw[static_cast<std::size_t>(_lastBatch)].cmd = command;
    } else {
        if (!firstCommand) {
            ++_lastBatch;
            const TriBatchToDraw& previous = _triBatchesToDraw[static_cast<std::size_t>(_lastBatch - 1)];
            _triBatchesToDraw[static_cast<std::size_t>(_lastBatch)].offset = previous.offset + previous.indicesToDraw;
        }
        _triBatchesToDraw[static_cast<std::size_t>(_lastBatch)].cmd = command;
        _triBatchesToDraw[static_cast<std::size_t>(_lastBatch)].indicesToDraw = command->getIndexCount();
        if (!batchable) {
            // Nothing joins a batch of a command that skips batching.
            materialID = kNoMaterial;
        }
    }
    if (_lastBatch + 1 >= _triBatchesToDrawCapacity) {
        _triBatchesToDrawCapacity = saturateToInt32(_triBatchesToDrawCapacity * 1.4);
        _triBatchesToDraw.resize(static_cast<std::size_t>(_triBatchesToDrawCapacity));
    }
    _previousMaterialID = materialID;
    _queuedTriangleCommands.push_back(command);
}

void Renderer::drawBatchedTriangles() {
    if (_queuedTriangleCommands.empty()) {
        return;
    }
    if (_streams) {
        drawStreamedTriangles();
    } else {
        uploadBatchedTriangles(static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F) * _filledVertex),
                               static_cast<GLsizeiptr>(sizeof(GLushort) * _filledIndex));
        for (int i = 0; i <= _lastBatch; ++i) {
            const TriBatchToDraw& batch = _triBatchesToDraw[static_cast<std::size_t>(i)];
            batch.cmd->useMaterial();
            glDrawElements(GL_TRIANGLES, batch.indicesToDraw, GL_UNSIGNED_SHORT,
                           reinterpret_cast<const GLvoid*>(sizeof(GLushort) * static_cast<std::size_t>(batch.offset)));
            _drawnBatches++;
            _drawnVertices += batch.indicesToDraw;
        }
    }

    if (_usesVAO) {
        GL::bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    _queuedTriangleCommands.clear();
    _filledVertex = 0;
    _filledIndex = 0;
}

void Renderer::setClipsCrossingTriangles(bool clips) {
    if (!clips) {
        _sideClipper.reset();
        _clippedIndices.reset();
    } else if (!_sideClipper) {
        _sideClipper = std::make_unique<SideClipper>();
        _clippedIndices = std::make_unique<GLushort[]>(kClippedIndexCapacity);
    }
}

// The statistics count what was queued; the draws may have more triangles.
const GLushort* Renderer::clipCrossingTriangles() {
    if (!_sideClipper || !_sideClipper->markVertices(glEnvironment().projectionMatrix(0), _verts.get(), _filledVertex)) {
        return _indices.get();
    }
    SideClipper::Output out{_clippedIndices.get(), kClippedIndexCapacity, 0, _verts.get(), VBO_SIZE, _filledVertex};
    for (int i = 0; i <= _lastBatch; ++i) {
        TriBatchToDraw& batch = _triBatchesToDraw[static_cast<std::size_t>(i)];
        const auto first = static_cast<unsigned>(batch.offset);
        const auto count = static_cast<unsigned>(batch.indicesToDraw);
        const GLProgramState* state = batch.cmd->getGLProgramState();
        const bool clippable = state && state->getGLProgram() && state->getGLProgram()->projectsPositionsOnly();
        batch.offset = static_cast<GLsizei>(out.indexCount);
        _clippedTriangles += _sideClipper->clip(_indices.get() + first, count, clippable, _filledIndex - (first + count), out);
        batch.indicesToDraw = static_cast<GLsizei>(out.indexCount) - batch.offset;
    }
    _filledVertex = out.vertexCount;
    _filledIndex = out.indexCount;
    return _clippedIndices.get();
}

void Renderer::drawStreamedTriangles() {
    // Counted before the driver's clipping work is done here, if it is.
    ssize_t queuedIndices = 0;
    for (int i = 0; i <= _lastBatch; ++i) {
        queuedIndices += _triBatchesToDraw[static_cast<std::size_t>(i)].indicesToDraw;
    }
    const GLushort* indices = clipCrossingTriangles();
    const auto vertexBytes = static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F) * _filledVertex);
    const auto indexBytes = static_cast<GLsizeiptr>(sizeof(GLushort) * _filledIndex);
    GL::bindVAO(_buffersVAO);
    // Past what earlier flushes wrote, which draws may still be reading; from
    // the start again, with the old contents given up, when that does not fit.
    _streamLargestVertexBytes = std::max(_streamLargestVertexBytes, vertexBytes);
    _streamLargestIndexBytes = std::max(_streamLargestIndexBytes, indexBytes);
    const bool wraps = _streamVertexOffset + vertexBytes > _streamVertexCapacity ||
                       _streamIndexOffset + indexBytes > _streamIndexCapacity;
    bool resized = false;
    if (wraps) {
        const GLsizeiptr vertexCapacity =
            streamedCapacity(_streamLargestVertexBytes, kLeastStreamedVertexBytes, kMostStreamedVertexBytes);
        const GLsizeiptr indexCapacity =
            streamedCapacity(_streamLargestIndexBytes, kLeastStreamedIndexBytes, kMostStreamedIndexBytes);
        resized = vertexCapacity != _streamVertexCapacity || indexCapacity != _streamIndexCapacity;
        _streamVertexCapacity = vertexCapacity;
        _streamIndexCapacity = indexCapacity;
        _streamLargestVertexBytes = vertexBytes;
        _streamLargestIndexBytes = indexBytes;
        _streamVertexOffset = 0;
        _streamIndexOffset = 0;
    }
    // New storage only when the size changes. Otherwise the wrap maps the
    // whole buffer as invalidated: the driver hands out other storage only
    // if draws still read the old, where re-specifying would make it
    // allocate (and the system fault in) fresh memory on every wrap.
    const GLbitfield access = wraps && !resized
                                  ? GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT
                                  : GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    if (resized) {
        glBufferData(GL_ARRAY_BUFFER, _streamVertexCapacity, nullptr, GL_STREAM_DRAW);
        // The index buffer is bound through the vertex array.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, _streamIndexCapacity, nullptr, GL_STREAM_DRAW);
    }
    streamInto(GL_ARRAY_BUFFER, _streamVertexOffset, vertexBytes, _verts.get(), access);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    streamInto(GL_ELEMENT_ARRAY_BUFFER, _streamIndexOffset, indexBytes, indices, access);
    const auto baseVertex = static_cast<GLint>(_streamVertexOffset / static_cast<GLintptr>(sizeof(V3F_C4B_T2F)));
    for (int i = 0; i <= _lastBatch; ++i) {
        const TriBatchToDraw& batch = _triBatchesToDraw[static_cast<std::size_t>(i)];
        batch.cmd->useMaterial();
        const auto offset =
            static_cast<std::size_t>(_streamIndexOffset) + sizeof(GLushort) * static_cast<std::size_t>(batch.offset);
        glDrawElementsBaseVertex(GL_TRIANGLES, batch.indicesToDraw, GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const GLvoid*>(offset), baseVertex);
        _drawnBatches++;
    }
    _drawnVertices += queuedIndices;
    _streamVertexOffset += vertexBytes;
    _streamIndexOffset += indexBytes;
}

// Without streaming: the whole buffers re-specified for each flush.
void Renderer::uploadBatchedTriangles(GLsizeiptr vertexBytes, GLsizeiptr indexBytes) {
    if (_usesVAO) {
        GL::bindVAO(_buffersVAO);
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        // Orphan the old storage so the driver need not wait for draws still using it.
        glBufferData(GL_ARRAY_BUFFER, vertexBytes, nullptr, GL_STATIC_DRAW);
        void* mapped = glMapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
        if (mapped) {
            std::memcpy(mapped, _verts.get(), static_cast<std::size_t>(vertexBytes));
            glUnmapBuffer(GL_ARRAY_BUFFER);
        } else {
            glBufferSubData(GL_ARRAY_BUFFER, 0, vertexBytes, _verts.get());
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        glBufferData(GL_ARRAY_BUFFER, vertexBytes, _verts.get(), GL_DYNAMIC_DRAW);
        GL::enableVertexAttribs(7);
        pointVertexAttributes();
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, _indices.get(), GL_STATIC_DRAW);
}

// The access says whether the range may be written without waiting (past
// what earlier draws read) or the whole buffer is given up.
void Renderer::streamInto(GLenum target, GLintptr offset, GLsizeiptr bytes, const void* data, GLbitfield access) {
    void* mapped = bytes > 0 ? glMapBufferRange(target, offset, bytes, access) : nullptr;
    if (mapped) {
        std::memcpy(mapped, data, static_cast<std::size_t>(bytes));
        glUnmapBuffer(target);
    } else {
        glBufferSubData(target, offset, bytes, data);
    }
}

void Renderer::flush() {
    flush2D();
    flush3D();
}

void Renderer::flush2D() { flushTriangles(); }

void Renderer::flush3D() {
    if (_lastBatchedMeshCommand) {
        _lastBatchedMeshCommand->postBatchDraw();
        _lastBatchedMeshCommand = nullptr;
    }
}

void Renderer::countMeshDraw(void* renderer, ssize_t indices) {
    auto* self = static_cast<Renderer*>(renderer);
    self->addDrawnBatches(1);
    self->addDrawnVertices(indices);
}

void Renderer::processMeshCommand(MeshCommand* command) {
    drawBatchedTriangles();
    if (!command->isSkipBatching() && _lastBatchedMeshCommand &&
        _lastBatchedMeshCommand->getMaterialID() == command->getMaterialID()) {
        command->batchDraw(countMeshDraw, this);
        return;
    }
    flush3D();
    if (command->isSkipBatching()) {
        command->execute(countMeshDraw, this);
    } else {
        command->preBatchDraw();
        command->batchDraw(countMeshDraw, this);
        _lastBatchedMeshCommand = command;
    }
}

void Renderer::flushTriangles() { drawBatchedTriangles(); }

// ---- the cull test -----------------------------------------------------------------

bool Renderer::checkVisibility(const Mat4& transform, const Size& size) {
    if (!g_visibilityView || g_visibilityView->drawsEverything()) {
        return true;
    }
    Rect visible = g_visibilityView->visibleRect();
    const float hx = size.width * 0.5f;
    const float hy = size.height * 0.5f;
    Vec3 centre(hx, hy, 0.0f);
    transform.transformPoint(&centre);
    if (!g_cullProjection.taken) {
        g_cullProjection.asMatrix =
            g_visibilityView->viewProjection(&g_cullProjection.viewProjection, &g_cullProjection.window);
        g_cullProjection.taken = true;
    }
    Vec2 screen;
    if (g_cullProjection.asMatrix) {
        // The camera's own projection to GL screen coordinates, step for step.
        Vec4 clip;
        g_cullProjection.viewProjection.transformVector(Vec4(centre.x, centre.y, centre.z, 1.0f), &clip);
        const float ndcX = clip.x / clip.w;
        const float ndcY = clip.y / clip.w;
        screen = Vec2((ndcX + 1.0f) * 0.5f * g_cullProjection.window.width,
                      (ndcY + 1.0f) * 0.5f * g_cullProjection.window.height);
    } else {
        screen = g_visibilityView->projectGL(centre);
    }
    const float* m = transform.m;
    const float wshw = std::max(std::fabs(hx * m[0] + hy * m[4]), std::fabs(hx * m[0] - hy * m[4]));
    const float wshh = std::max(std::fabs(hx * m[1] + hy * m[5]), std::fabs(hx * m[1] - hy * m[5]));
    visible.origin.x -= wshw;
    visible.origin.y -= wshh;
    visible.size.width += wshw * 2;
    visible.size.height += wshh * 2;
    return visible.containsPoint(screen);
}

}  // namespace stage2d
