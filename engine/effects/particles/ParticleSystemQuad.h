#pragma once

#include <memory>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "effects/particles/ParticleSystem.h"
#include "foundation/math/Rect.h"
#include "renderer/commands/QuadCommand.h"

namespace stage2d {

class EventCustom;
class SpriteFrame;

// The drawable particle system: every live particle becomes one textured,
// coloured quad of its size and rotation (clockwise on screen). Drawing by
// itself, the system keeps its own quads and submits them as one quad command
// a frame, so it batches with other quads of the same material. Inside a
// ParticleBatchNode it writes its quads into its range of the batch atlas
// (slot i to atlas quad atlasIndex + i) and draws nothing itself.
//
// A null texture or sprite frame is refused with a log line. Growing the total
// inside a batch node takes the system out of its batch node and puts it back
// with its new range; a failed growth keeps the old arrays and total.
//
// Main thread only; the GL buffers need the GL context's thread.
class ParticleSystemQuad : public ParticleSystem {
public:
    // 150 particles.
    static ParticleSystemQuad* create();
    static ParticleSystemQuad* create(const std::string& filename);
    static ParticleSystemQuad* create(ValueMap& dictionary);
    static ParticleSystemQuad* createWithTotalParticles(int numberOfParticles);

    // Only the constructor: no particle storage until an initialiser runs.
    ParticleSystemQuad() = default;

    bool initWithTotalParticles(int numberOfParticles) override;

    // Texture coordinates cover the rect (points) for every quad of the system.
    void setTextureWithRect(Texture2D* texture, const Rect& rect);
    // The whole texture.
    void setTexture(Texture2D* texture) override;
    // The frame's texture and rect (its rotation and offset are not applied).
    void setDisplayFrame(SpriteFrame* spriteFrame);
    void setBatchNode(ParticleBatchNode* batchNode) override;
    void setTotalParticles(int totalParticles) override;
    void updateParticleQuads() override;
    void postStep() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    std::string getDescription() const override;
    // The GL context was made again: new buffers (the old names are gone with it).
    void listenRendererRecreated(EventCustom* event);

    // The system's own quads (null while batched).
    const V3F_C4B_T2F_Quad* getQuads() const { return _quads; }
    const QuadCommand& getQuadCommand() const { return _quadCommand; }

protected:
    ~ParticleSystemQuad() override;

    bool allocateQuadArrays();
    void fillQuadIndices();
    void setupBuffers();
    void setupBuffersWithVAO();
    void setupGLBuffers();
    void deleteGLBuffers();
    void setTexCoordsForRect(const Rect& rect);
    void resetTexCoords();
    // The total, growing every array when it exceeds the allocation.
    void resize(int totalParticles);
    // The quads the system writes: its own, or its range of the batch atlas.
    V3F_C4B_T2F_Quad* quadRange();

    V3F_C4B_T2F_Quad* _quads = nullptr;
    GLushort* _indices = nullptr;
    GLuint _vao = 0;
    GLuint _vbos[2] = {0, 0};
    QuadCommand _quadCommand;
    // The commands after the first of a system beyond QuadCommand::kMaxQuads.
    std::vector<std::unique_ptr<QuadCommand>> _moreQuadCommands;
};

}  // namespace stage2d
