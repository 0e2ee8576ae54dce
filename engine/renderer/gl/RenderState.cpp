/*
 * Applies blend, cull and depth settings to GL, taken from a tree of render states in which lower
 * states override higher ones. A StateBlock holds values plus _bits, which marks those that differ
 * from the engine's defaults. The shared _defaultState block mirrors what GL has now, and its bits
 * mark what must be put back later. Binding has two steps: restore resets marked settings that the
 * new states do not override, then bindNoRestore sends values that differ from the mirror. Before
 * initialize there is no mirror, and neither step does anything.
 */
#include "renderer/gl/RenderState.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <utility>

#include "foundation/base/Log.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/GLTexture.h"

namespace stage2d {

RenderState::StateBlock* RenderState::StateBlock::_defaultState = nullptr;

namespace {

std::string upper(std::string text) {
    // toupper is undefined for most negative values, which a plain char can hold, so the lambda
    // takes an unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

GLenum lookUp(const std::string& value, std::initializer_list<std::pair<const char*, GLenum>> table, GLenum fallback) {
    // Only the value is upper-cased, so table texts must be in capitals to match: "lequal" finds
    // "LEQUAL".
    const std::string key = upper(value);
    for (const auto& [text, enumerant] : table) {
        if (key == text) {
            return enumerant;
        }
    }
    return fallback;
}

GLenum parseBlend(const std::string& value) {
    return lookUp(value,
                  {{"ZERO", GL_ZERO},
                   {"ONE", GL_ONE},
                   {"SRC_COLOR", GL_SRC_COLOR},
                   {"ONE_MINUS_SRC_COLOR", GL_ONE_MINUS_SRC_COLOR},
                   {"DST_COLOR", GL_DST_COLOR},
                   {"ONE_MINUS_DST_COLOR", GL_ONE_MINUS_DST_COLOR},
                   {"SRC_ALPHA", GL_SRC_ALPHA},
                   {"ONE_MINUS_SRC_ALPHA", GL_ONE_MINUS_SRC_ALPHA},
                   {"DST_ALPHA", GL_DST_ALPHA},
                   {"ONE_MINUS_DST_ALPHA", GL_ONE_MINUS_DST_ALPHA},
                   {"CONSTANT_ALPHA", GL_CONSTANT_ALPHA},
                   {"ONE_MINUS_CONSTANT_ALPHA", GL_ONE_MINUS_CONSTANT_ALPHA},
                   {"SRC_ALPHA_SATURATE", GL_SRC_ALPHA_SATURATE}},
                  GL_ONE);
}

GLenum parseCullFaceSide(const std::string& value) {
    return lookUp(value, {{"BACK", GL_BACK}, {"FRONT", GL_FRONT}, {"FRONT_AND_BACK", GL_FRONT_AND_BACK}}, GL_BACK);
}

GLenum parseFrontFace(const std::string& value) { return lookUp(value, {{"CCW", GL_CCW}, {"CW", GL_CW}}, GL_CCW); }

GLenum parseDepthFunc(const std::string& value) {
    return lookUp(value,
                  {{"NEVER", GL_NEVER},
                   {"LESS", GL_LESS},
                   {"EQUAL", GL_EQUAL},
                   {"LEQUAL", GL_LEQUAL},
                   {"GREATER", GL_GREATER},
                   {"NOTEQUAL", GL_NOTEQUAL},
                   {"GEQUAL", GL_GEQUAL},
                   {"ALWAYS", GL_ALWAYS}},
                  GL_LESS);
}

void enableOrDisable(GLenum capability, bool enabled) {
    if (enabled) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

}  // namespace

// ---- RenderState --------------------------------------------------------------

void RenderState::initialize() {
    if (!StateBlock::_defaultState) {
        StateBlock::_defaultState = new (std::nothrow) StateBlock();
    }
}

void RenderState::finalize() {
    if (StateBlock::_defaultState) {
        StateBlock::_defaultState->release();
        // Cleared so that later binds find no mirror and return instead of using a released block.
        StateBlock::_defaultState = nullptr;
    }
}

RenderState::RenderState() { _state = new StateBlock(); }

RenderState::~RenderState() {
    // Children are not owned: they become roots, so that none points at a destroyed parent. The
    // next sibling is read first because the loop clears that link.
    for (RenderState* child = _firstChild; child;) {
        RenderState* next = child->_nextSibling;
        child->_parent = nullptr;
        child->_previousSibling = child->_nextSibling = nullptr;
        child = next;
    }
    _firstChild = nullptr;
    setParent(nullptr);
    if (_state) {
        _state->release();
    }
    if (_texture) {
        _texture->release();
    }
}

bool RenderState::init(RenderState* parent) {
    setParent(parent);
    return true;
}

// Moves this state within a tree of plain pointers; neither side takes a reference. A new child
// goes to the front: after X and then Y join P, the list reads Y, X.
void RenderState::setParent(RenderState* parent) {
    if (parent == _parent) {
        return;
    }
    // The walk starts at parent itself, so self-parenting is refused too. A cycle would keep the
    // climb in bind from ending.
    for (const RenderState* above = parent; above; above = above->_parent) {
        if (above == this) {
            log("RenderState::setParent: a state cannot be its own ancestor; the link is refused");
            return;
        }
    }
    // The first child has no previous sibling, so in its case the parent's _firstChild moves on to
    // the next one.
    if (_parent) {
        (_previousSibling ? _previousSibling->_nextSibling : _parent->_firstChild) = _nextSibling;
        if (_nextSibling) {
            _nextSibling->_previousSibling = _previousSibling;
        }
        _previousSibling = _nextSibling = nullptr;
    }
    _parent = parent;
    if (_parent) {
        _nextSibling = _parent->_firstChild;
        if (_nextSibling) {
            _nextSibling->_previousSibling = this;
        }
        _parent->_firstChild = this;
    }
}

void RenderState::setTexture(GLTexture* texture) {
    if (_texture == texture) {
        return;
    }
    if (_texture) {
        _texture->release();
    }
    _texture = texture;
    if (_texture) {
        _texture->retain();
    }
}

void RenderState::setStateBlock(StateBlock* state) {
    // Retaining comes before the release because the current block may be passed in, and the
    // opposite order could destroy it. Null is accepted and leaves the state without settings.
    if (state) {
        state->retain();
    }
    if (_state) {
        _state->release();
    }
    _state = state;
}

// Climbs from this state to the one just under `below` on the path from the root. For a chain A,
// B, C with A as root, calls on C give A for null, B for A, C for B and null for C.
RenderState* RenderState::getTopmost(RenderState* below) {
    RenderState* state = this;
    while (state) {
        if (state == below) {
            return nullptr;
        }
        if (state->_parent == below || state->_parent == nullptr) {
            return state;
        }
        state = state->_parent;
    }
    return nullptr;
}

void RenderState::bind(RenderState*) {
    if (_texture) {
        GL::bindTexture2D(_texture->getName());
    }
    // Settings overridden anywhere on the path stay out of the restore: the blocks applied
    // afterwards set them, so resetting them first would waste GL calls.
    int64_t overrideBits = 0;
    for (RenderState* state = this; state; state = state->_parent) {
        if (state->_state) {
            overrideBits |= state->_state->_bits;
        }
    }
    StateBlock::restore(overrideBits);

    // Top of the hierarchy first, each level below it after, down to this
    // state; getTopmost gives null once this state has been applied.
    RenderState* applied = nullptr;
    while ((applied = getTopmost(applied))) {
        if (applied->_state) {
            applied->_state->bindNoRestore();
        }
    }
}

void RenderState::cloneInto(RenderState* target) const {
    // Values are copied into the target's existing block, while the texture is shared by
    // reference. The target joins the same parent as a sibling; children are not copied.
    if (_state && target->_state) {
        _state->cloneInto(target->_state);
    }
    target->_name = _name;
    target->setTexture(_texture);
    target->setParent(_parent);
}

// ---- StateBlock ---------------------------------------------------------------

RenderState::StateBlock* RenderState::StateBlock::create() {
    auto* block = new (std::nothrow) StateBlock();
    if (block) {
        block->autorelease();
    }
    return block;
}

void RenderState::StateBlock::bind() {
    restore(_bits);
    bindNoRestore();
}

// Sends a value when its bit is set and the mirror disagrees. With culling on in the block and off
// in the mirror, it enables GL_CULL_FACE and updates the mirror, so an immediate second call sends
// nothing.
void RenderState::StateBlock::bindNoRestore() {
    StateBlock* d = _defaultState;
    if (!d) {
        return;
    }
    if ((_bits & BIT_BLEND) && _blendEnabled != d->_blendEnabled) {
        enableOrDisable(GL_BLEND, _blendEnabled);
        d->_blendEnabled = _blendEnabled;
    }
    if ((_bits & BIT_BLEND_FUNC) && (_blendSrc != d->_blendSrc || _blendDst != d->_blendDst)) {
        GL::blendFunc(_blendSrc, _blendDst);
        // GL::blendFunc leaves the mirrored factors alone when its cache drops the call or the
        // pair disables blending, so they are recorded here.
        d->_blendSrc = _blendSrc;
        d->_blendDst = _blendDst;
    }
    if ((_bits & BIT_CULL_FACE) && _cullFaceEnabled != d->_cullFaceEnabled) {
        enableOrDisable(GL_CULL_FACE, _cullFaceEnabled);
        d->_cullFaceEnabled = _cullFaceEnabled;
    }
    if ((_bits & BIT_CULL_FACE_SIDE) && _cullFaceSide != d->_cullFaceSide) {
        glCullFace(_cullFaceSide);
        d->_cullFaceSide = _cullFaceSide;
    }
    if ((_bits & BIT_FRONT_FACE) && _frontFace != d->_frontFace) {
        glFrontFace(_frontFace);
        d->_frontFace = _frontFace;
    }
    if ((_bits & BIT_DEPTH_TEST) && _depthTestEnabled != d->_depthTestEnabled) {
        enableOrDisable(GL_DEPTH_TEST, _depthTestEnabled);
        d->_depthTestEnabled = _depthTestEnabled;
    }
    if ((_bits & BIT_DEPTH_WRITE) && _depthWriteEnabled != d->_depthWriteEnabled) {
        glDepthMask(_depthWriteEnabled ? GL_TRUE : GL_FALSE);
        d->_depthWriteEnabled = _depthWriteEnabled;
    }
    if ((_bits & BIT_DEPTH_FUNC) && _depthFunction != d->_depthFunction) {
        glDepthFunc(_depthFunction);
        d->_depthFunction = _depthFunction;
    }
    // Values that already matched are marked too, so that a later restore knows to reset them.
    d->_bits |= _bits;
}

// Puts back the marked settings that overrideBits lacks. With cull face and depth function marked
// and only the depth function overridden, culling is disabled and the function is left for
// bindNoRestore. The defaults are the engine's, not GL's: the depth test is on and depth writing
// off, the opposite of a fresh context.
void RenderState::StateBlock::restore(int64_t overrideBits) {
    StateBlock* d = _defaultState;
    if (!d || (d->_bits & ~overrideBits) == 0) {
        return;
    }
    auto needsReset = [&](int64_t bit) { return (d->_bits & bit) && !(overrideBits & bit); };
    if (needsReset(BIT_BLEND)) {
        glEnable(GL_BLEND);
        d->_bits &= ~BIT_BLEND;
        d->_blendEnabled = true;
    }
    if (needsReset(BIT_BLEND_FUNC)) {
        // This goes through the cache so that its remembered pair follows; a stale pair would make
        // it drop a later request.
        GL::blendFunc(GL_ONE, GL_ZERO);
        d->_bits &= ~BIT_BLEND_FUNC;
        d->_blendSrc = GL_ONE;
        d->_blendDst = GL_ZERO;
    }
    if (needsReset(BIT_CULL_FACE)) {
        glDisable(GL_CULL_FACE);
        d->_bits &= ~BIT_CULL_FACE;
        d->_cullFaceEnabled = false;
    }
    if (needsReset(BIT_CULL_FACE_SIDE)) {
        glCullFace(GL_BACK);
        d->_bits &= ~BIT_CULL_FACE_SIDE;
        d->_cullFaceSide = GL_BACK;
    }
    if (needsReset(BIT_FRONT_FACE)) {
        glFrontFace(GL_CCW);
        d->_bits &= ~BIT_FRONT_FACE;
        d->_frontFace = GL_CCW;
    }
    if (needsReset(BIT_DEPTH_TEST)) {
        glEnable(GL_DEPTH_TEST);
        d->_bits &= ~BIT_DEPTH_TEST;
        d->_depthTestEnabled = true;
    }
    if (needsReset(BIT_DEPTH_WRITE)) {
        glDepthMask(GL_FALSE);
        d->_bits &= ~BIT_DEPTH_WRITE;
        d->_depthWriteEnabled = false;
    }
    if (needsReset(BIT_DEPTH_FUNC)) {
        glDepthFunc(GL_LESS);
        d->_bits &= ~BIT_DEPTH_FUNC;
        d->_depthFunction = GL_LESS;
    }
}

void RenderState::StateBlock::invalidate(int64_t stateBits) {
    if (!_defaultState) {
        return;
    }
    // The caller's bits replace the marks, and with nothing overridden restore handles each of
    // them. BIT_DEPTH_TEST with BIT_CULL_FACE turns the depth test on and culling off, whatever
    // the mirror held.
    _defaultState->_bits = stateBits;
    restore(0);
}

void RenderState::StateBlock::enableDepthWrite() {
    StateBlock* d = _defaultState;
    if (d && !d->_depthWriteEnabled) {
        glDepthMask(GL_TRUE);
        // With the mark cleared, a later restore leaves depth writing on unless a block has marked
        // it again.
        d->_bits &= ~BIT_DEPTH_WRITE;
        d->_depthWriteEnabled = true;
    }
}

void RenderState::StateBlock::setBlend(bool enabled) {
    _blendEnabled = enabled;
    // Blending is on by default, so the bit marks the disabled case, as in setDepthTest; for
    // culling and depth writing it marks the enabled one. These choices must agree with the values
    // restore sets.
    setBit(BIT_BLEND, !enabled);
}

void RenderState::StateBlock::setBlendFunc(GLenum source, GLenum destination) {
    // Both calls work the bit out from the whole pair, and the second result stands. Going from
    // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA to GL_ONE, GL_ZERO, the first still sets the bit and
    // the second clears it.
    setBlendSrc(source);
    setBlendDst(destination);
}

void RenderState::StateBlock::setBlendSrc(GLenum source) {
    _blendSrc = source;
    setBit(BIT_BLEND_FUNC, _blendSrc != GL_ONE || _blendDst != GL_ZERO);
}

void RenderState::StateBlock::setBlendDst(GLenum destination) {
    _blendDst = destination;
    setBit(BIT_BLEND_FUNC, _blendSrc != GL_ONE || _blendDst != GL_ZERO);
}

void RenderState::StateBlock::setCullFace(bool enabled) {
    _cullFaceEnabled = enabled;
    setBit(BIT_CULL_FACE, enabled);
}

void RenderState::StateBlock::setCullFaceSide(GLenum side) {
    _cullFaceSide = side;
    setBit(BIT_CULL_FACE_SIDE, side != GL_BACK);
}

void RenderState::StateBlock::setFrontFace(GLenum winding) {
    _frontFace = winding;
    setBit(BIT_FRONT_FACE, winding != GL_CCW);
}

void RenderState::StateBlock::setDepthTest(bool enabled) {
    _depthTestEnabled = enabled;
    setBit(BIT_DEPTH_TEST, !enabled);
}

void RenderState::StateBlock::setDepthWrite(bool enabled) {
    _depthWriteEnabled = enabled;
    setBit(BIT_DEPTH_WRITE, enabled);
}

void RenderState::StateBlock::setDepthFunction(GLenum function) {
    _depthFunction = function;
    setBit(BIT_DEPTH_FUNC, function != GL_LESS);
}

// Keys and "true" must match exactly, so "TRUE" counts as false, while enumerant names match in
// either case. An unknown key changes nothing.
void RenderState::StateBlock::setState(const std::string& key, const std::string& value) {
    if (key == "blend") {
        setBlend(value == "true");
    } else if (key == "blendSrc") {
        setBlendSrc(parseBlend(value));
    } else if (key == "blendDst") {
        setBlendDst(parseBlend(value));
    } else if (key == "cullFace") {
        setCullFace(value == "true");
    } else if (key == "cullFaceSide") {
        setCullFaceSide(parseCullFaceSide(value));
    } else if (key == "frontFace") {
        setFrontFace(parseFrontFace(value));
    } else if (key == "depthTest") {
        setDepthTest(value == "true");
    } else if (key == "depthWrite") {
        setDepthWrite(value == "true");
    } else if (key == "depthFunc") {
        setDepthFunction(parseDepthFunc(value));
    }
}

void RenderState::StateBlock::cloneInto(StateBlock* target) const {
    target->_cullFaceEnabled = _cullFaceEnabled;
    target->_depthTestEnabled = _depthTestEnabled;
    target->_depthWriteEnabled = _depthWriteEnabled;
    target->_depthFunction = _depthFunction;
    target->_blendEnabled = _blendEnabled;
    target->_blendSrc = _blendSrc;
    target->_blendDst = _blendDst;
    target->_cullFaceSide = _cullFaceSide;
    target->_frontFace = _frontFace;
    target->_stencilTestEnabled = _stencilTestEnabled;
    target->_stencilWrite = _stencilWrite;
    target->_stencilFunction = _stencilFunction;
    target->_stencilFunctionRef = _stencilFunctionRef;
    target->_stencilFunctionMask = _stencilFunctionMask;
    target->_stencilOpSfail = _stencilOpSfail;
    target->_stencilOpDpfail = _stencilOpDpfail;
    target->_stencilOpDppass = _stencilOpDppass;
    // The bits must travel with the values, since bindNoRestore reads a set bit as an order to
    // apply the value. A new setting needs its own line here.
    target->_bits = _bits;
}

}  // namespace stage2d
