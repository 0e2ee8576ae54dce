#pragma once

#include <cstdint>
#include <string>

#include <epoxy/gl.h>

#include "foundation/base/Ref.h"

namespace stage2d {

class GLTexture;

// Blending, culling and depth settings shared down a hierarchy: a pass inherits
// from its technique and material (parents are weak). One shared default state
// block mirrors what the engine believes the GL context holds; the state cache,
// the stencil manager and the renderer update it whenever they change these
// settings directly, so binding a block only issues the GL calls that change
// something. Main thread only.
class RenderState : public Ref {
public:
    class StateBlock : public Ref {
    public:
        // A block's bit for a setting is set exactly when its value differs from
        // the value of a new block.
        enum : int64_t {
            BIT_BLEND = 1,
            BIT_BLEND_FUNC = 2,
            BIT_CULL_FACE = 4,
            BIT_DEPTH_TEST = 8,
            BIT_DEPTH_WRITE = 16,
            BIT_DEPTH_FUNC = 32,
            BIT_CULL_FACE_SIDE = 64,
            BIT_FRONT_FACE = 2048,
            BIT_ALL = 0x7FFFFFFF,
        };

        static StateBlock* create();
        StateBlock() = default;

        // Restores what this block does not set, then applies what it sets.
        void bind();
        // Applies the settings whose bit is set and whose value differs from the
        // default block's.
        void bindNoRestore();
        // Puts every setting the default block changed, and the override bits do
        // not cover, back to the GL default.
        static void restore(int64_t overrideBits);
        // Forces the listed settings back to their defaults in GL.
        static void invalidate(int64_t stateBits);
        static void enableDepthWrite();

        void setBlend(bool enabled);
        void setBlendFunc(GLenum source, GLenum destination);
        void setBlendSrc(GLenum source);
        void setBlendDst(GLenum destination);
        void setCullFace(bool enabled);
        void setCullFaceSide(GLenum side);
        void setFrontFace(GLenum winding);
        void setDepthTest(bool enabled);
        void setDepthWrite(bool enabled);
        void setDepthFunction(GLenum function);
        // Text settings of material files; unknown keys are ignored, unknown
        // values fall back to the default of the setting.
        void setState(const std::string& key, const std::string& value);

        void cloneInto(StateBlock* target) const;
        uint32_t getHash() const { return 0x12345678; }
        bool isDirty() const { return true; }

        // Created by RenderState::initialize, released by RenderState::finalize.
        static StateBlock* _defaultState;

        bool _cullFaceEnabled = false;
        bool _depthTestEnabled = true;
        bool _depthWriteEnabled = false;
        GLenum _depthFunction = GL_LESS;
        bool _blendEnabled = true;
        GLenum _blendSrc = GL_ONE;
        GLenum _blendDst = GL_ZERO;
        GLenum _cullFaceSide = GL_BACK;
        GLenum _frontFace = GL_CCW;
        // Copied by cloneInto; nothing sets or applies them.
        bool _stencilTestEnabled = false;
        uint32_t _stencilWrite = 0xFFFFFFFFu;
        GLenum _stencilFunction = GL_ALWAYS;
        int _stencilFunctionRef = 0;
        uint32_t _stencilFunctionMask = 0xFFFFFFFFu;
        GLenum _stencilOpSfail = GL_KEEP;
        GLenum _stencilOpDpfail = GL_KEEP;
        GLenum _stencilOpDppass = GL_KEEP;
        int64_t _bits = 0;

    private:
        void setBit(int64_t bit, bool on) { _bits = on ? (_bits | bit) : (_bits & ~bit); }
    };

    static void initialize();
    static void finalize();

    ~RenderState() override;

    bool init(RenderState* parent);
    const std::string& getName() const { return _name; }
    void setTexture(GLTexture* texture);
    GLTexture* getTexture() const { return _texture; }
    StateBlock* getStateBlock() const { return _state; }
    void setStateBlock(StateBlock* state);
    // The parent is weak: when it goes, the states below it lose the link.
    // A link that would make a state its own ancestor is refused with a log
    // line (the walks up the hierarchy would never end).
    void setParent(RenderState* parent);
    RenderState* getParent() const { return _parent; }

    // Walking up from this state, the first state whose parent is `below` or has
    // no parent; null when this state is `below`.
    RenderState* getTopmost(RenderState* below);
    // Binds this state's texture, then the blocks from the top of its hierarchy
    // down to this state, so that a child's setting wins over its parent's. The
    // argument is the pass being drawn (for subclasses); the walk starts here.
    void bind(RenderState* pass);
    void cloneInto(RenderState* target) const;

protected:
    RenderState();

    uint32_t _hash = 0;
    bool _hashDirty = true;
    StateBlock* _state = nullptr;
    RenderState* _parent = nullptr;
    std::string _name;
    GLTexture* _texture = nullptr;

private:
    // The states whose parent this one is, so that they forget it when it
    // goes; each is in its parent's list through its sibling links.
    RenderState* _firstChild = nullptr;
    RenderState* _previousSibling = nullptr;
    RenderState* _nextSibling = nullptr;
};

}  // namespace stage2d
