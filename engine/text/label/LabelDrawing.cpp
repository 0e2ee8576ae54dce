// How a label reaches the screen: the program its effect chooses, the effects
// and how they are switched off, the system-font texture, visit and draw, the
// underline, and colour, opacity, blend function and camera mask.
#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/base/NumberConversions.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/texture/ContentScaleFactor.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCapabilities.h"
#include "scene/director/Director.h"
#include "scene/draw/DrawNode.h"
#include "scene/node/Camera.h"
#include "scene/node/Scene.h"
#include "text/font/FontAtlas.h"
#include "text/font/FontSizeLimits.h"
#include "text/label/Label.h"
#include "text/label/LabelLetter.h"

namespace stage2d {

namespace {

// Above any child a caller is likely to add, so the lines cover the text.
constexpr int kUnderlineZOrder = 100000;

// An 8-bit channel from a float channel of 0 to 1, as colours are compared.
uint8_t toByte(float channel) { return saturateTo<uint8_t>(saturateToInt32(channel * 255.0f)); }

Color4F toColor4F(const Color4B& colour) {
    return Color4F(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
}

// Compares at 8-bit precision, so a colour kept as floats is not judged by exact float equality.
bool sameColour(const Color4F& stored, const Color4B& colour) {
    return toByte(stored.r) == colour.r && toByte(stored.g) == colour.g && toByte(stored.b) == colour.b &&
           toByte(stored.a) == colour.a;
}

// The text rendered into one texture, or null. Text whose bitmap would be
// larger than the GPU's largest texture (one long line: a few thousand
// characters) is wrapped at that width instead: the label then still shows
// it and has its real size, where no texture would give it the size zero,
// which layouts take for text that fits anywhere.
Texture2D* textureForText(const std::string& text, const FontDefinition& fontDef) {
    // The caller receives the reference made by new and must release it. Each failed attempt
    // releases its own texture before going on.
    auto* texture = new Texture2D();
    if (texture->initWithString(text.c_str(), fontDef)) return texture;
    texture->release();
    // The limit is in pixels and the dimensions are in points: 4096 pixels at a content scale of 2
    // allow a width of 2048.
    const float widest = static_cast<float>(TextureCapabilities::current().maxTextureSize) / contentScaleFactor();
    // Only the width is given up: a box taller than any texture fails again,
    // and rendering it twice would only allocate its huge bitmap twice.
    const bool wrappable = (fontDef._dimensions.width <= 0.0f || fontDef._dimensions.width > widest) &&
                           fontDef._dimensions.height <= widest;
    // Empty text has nothing to wrap, so a second attempt is pointless.
    if (text.empty() || !wrappable) return nullptr;
    // A copy, so the caller's definition keeps its own width, wrap and overflow settings.
    FontDefinition wrapped = fontDef;
    wrapped._dimensions.width = widest;
    wrapped._enableWrap = true;
    wrapped._overflow = static_cast<int>(Label::Overflow::NONE);
    texture = new Texture2D();
    if (texture->initWithString(text.c_str(), wrapped)) return texture;
    texture->release();
    return nullptr;
}

void setProgramState(Node* node, const char* programName, Texture2D* texture) {
    GLProgramState* state = texture ? GLProgramState::getOrCreateWithGLProgramName(programName, texture)
                                    : GLProgramState::getOrCreateWithGLProgramName(programName);
    // When no state can be had, the node keeps the program it already uses.
    if (state) node->setGLProgramState(state);
}

}  // namespace

// --- programs ---------------------------------------------------------------------

Texture2D* Label::firstPageTexture() const {
    // Uses find and not operator[], so asking for a missing first page does not add an empty entry
    // to the atlas's map.
    if (!_fontAtlas) return nullptr;
    auto& pages = _fontAtlas->getPageTextures();
    auto it = pages.find(0);
    return it == pages.end() ? nullptr : it->second;
}

// Picks the program from the effect first and then from the kind of font texture. Uniform
// locations belong to one program, so they are looked up again after each change; the drawing
// passes would otherwise write to locations of the previous one.
void Label::updateShaderProgram() {
    switch (_labelEffectType) {
        case LabelEffect::NORMAL:
            if (_useDistanceField) {
                setProgramState(this, GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL, nullptr);
            } else if (_useA8Shader) {
                setProgramState(this, GLProgram::SHADER_NAME_LABEL_NORMAL, nullptr);
            } else if (_shadowEnabled) {
                // With a shadow, draw goes through drawTextPass, which sets a different matrix for
                // each pass, so this program must take its matrices as uniforms. The variant in
                // the last branch serves the plain quad command.
                setProgramState(this, GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, firstPageTexture());
            } else {
                setProgramState(this, GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, firstPageTexture());
            }
            break;
        case LabelEffect::OUTLINE:
            setProgramState(this, GLProgram::SHADER_NAME_LABEL_OUTLINE, nullptr);
            if (GLProgram* program = getGLProgram()) {
                _uniformEffectColor = program->getUniformLocation("u_effectColor");
                _uniformEffectType = program->getUniformLocation("u_effectType");
            }
            break;
        case LabelEffect::GLOW:
            // Without a distance field no glow program is chosen, and the current one stays.
            if (_useDistanceField) {
                setProgramState(this, GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW, nullptr);
                if (GLProgram* program = getGLProgram()) {
                    _uniformEffectColor = program->getUniformLocation("u_effectColor");
                }
            }
            break;
        // The remaining values, such as SHADOW or BOLD, have no program of their own and leave
        // everything as it was.
        default:
            return;
    }
    if (GLProgram* program = getGLProgram()) _uniformTextColor = program->getUniformLocation("u_textColor");
}

// --- effects and colours --------------------------------------------------------

void Label::setTextColor(const Color4B& color) {
    // A system-font label has its fill colour rendered into the bitmap, so a new colour means a
    // new texture. The test must come before _textColor is overwritten. For TTF text the colour is
    // a uniform set at each draw.
    if (_labelType == LabelType::STRING_TEXTURE && !(_textColor == color)) _contentDirty = true;
    _textColor = color;
    _textColorF = toColor4F(color);
}

// Records the shadow, brings an existing system-font shadow up to date and switches bitmap-font
// and character-map labels to a program that can draw two passes. The unnamed last argument has no
// effect.
void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int) {
    _shadowEnabled = true;
    // Makes visit rebuild _shadowTransform even if the node itself has not moved.
    _shadowDirty = true;
    _shadowOffset = offset;
    _shadowColor3B = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a;

    // Only a current text texture is worth matching; while content is pending, that texture may
    // not show the present text.
    if (!_systemFontDirty && !_contentDirty && _systemFontTexture) {
        const FontDefinition fontDef = buildFontDefinition();
        // _shadowColor4F must still hold the previous colour at this point, which is why it is
        // assigned only afterwards. A new colour needs a new texture; if only the offset changed,
        // the last branch just moves the quad.
        if (!_shadowTexture || !sameColour(_shadowColor4F, shadowColor)) {
            if (_shadowTexture) {
                _shadowTexture->release();
                _shadowTexture = nullptr;
            }
            _shadowColor4F = toColor4F(shadowColor);
            createShadowSpriteForSystemFont(fontDef);
        } else {
            fillSystemFontQuad(_shadowQuad, _shadowTexture, Vec2(_shadowOffset.width, _shadowOffset.height));
        }
    }
    _shadowColor4F = toColor4F(shadowColor);
    if (_labelType == LabelType::BMFONT || _labelType == LabelType::CHARMAP) {
        setProgramState(this, GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, firstPageTexture());
    }
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize) {
    // A size of zero or less is ignored unless an outline is already the current effect.
    if (outlineSize <= 0 && _labelEffectType != LabelEffect::OUTLINE) return;
    if (!isOutlineSizeAccepted(outlineSize, "Label")) return;
    if (_labelType == LabelType::TTF) {
        _effectColorF = toColor4F(outlineColor);
        // For TTF the outline width is part of the font configuration, so only a new width sets
        // the font again. A change of colour alone needs no more than the stored value, which
        // drawTextPass sends as a uniform.
        if (outlineSize > 0 && _ttfConfig.outlineSize != outlineSize) {
            _ttfConfig.outlineSize = outlineSize;
            setTTFConfig(_ttfConfig);
        }
    } else if (!sameColour(_effectColorF, outlineColor) || _outlineSize != static_cast<float>(outlineSize)) {
        // For the other label types a change of colour or size marks the content for a new layout;
        // repeating the same values costs nothing.
        _effectColorF = toColor4F(outlineColor);
        _labelEffectType = LabelEffect::OUTLINE;
        _contentDirty = true;
    }
    _outlineSize = static_cast<float>(outlineSize);
}

// Works for TTF labels only. The font is switched to a distance field without outline first,
// because updateShaderProgram picks a glow program only for distance-field text.
void Label::enableGlow(const Color4B& glowColor) {
    if (_labelType != LabelType::TTF) return;
    if (!_ttfConfig.distanceFieldEnabled) {
        TTFConfig config = _ttfConfig;
        config.outlineSize = 0;
        config.distanceFieldEnabled = true;
        setTTFConfig(config);
        _contentDirty = true;
    }
    // Set after setTTFConfig and before updateShaderProgram, which reads the effect type to choose
    // the program.
    _labelEffectType = LabelEffect::GLOW;
    _effectColorF = toColor4F(glowColor);
    updateShaderProgram();
}

// Slants the node itself and not the glyphs, so its children lean with the text.
void Label::enableItalics() { setRotationSkewX(12.0f); }

void Label::enableBold() {
    // A second call would widen the kerning again, while disabling bold takes off a single step.
    if (_boldEnabled) return;
    // The glyphs are drawn twice, the second time a little to the right.
    enableShadow(Color4B::WHITE, Size(0.9f, 0.0f), 0);
    // One unit of extra spacing makes room for the copy drawn 0.9 to the right. The white passed
    // above is not what shows in drawTextPass, which draws a bold label's shadow in the text
    // colour.
    if (_labelType != LabelType::STRING_TEXTURE) setAdditionalKerning(_additionalKerning + 1.0f);
    _boldEnabled = true;
}

void Label::enableUnderline() {
    // One node serves both underline and strikethrough, so an existing one is kept.
    if (_underlineNode) return;
    _underlineNode = DrawNode::create(DrawNode::kDefaultLineWidth);
    if (!_underlineNode) return;
    // The label's own reference, beside the child list's, keeps the pointer valid even if the node
    // is taken out of the tree; removeUnderlineNode gives it back.
    _underlineNode->retain();
    addChild(_underlineNode, kUnderlineZOrder);
    // The new node is empty until updateUnderline draws into it, so an update is requested.
    _contentDirty = true;
}

// Forgotten before it leaves: its exit and clean-up handlers may ask the
// label again for effects, a font or a reset, which then find no underline
// to remove a second time (and may make a new one, which stays).
void Label::removeUnderlineNode() {
    DrawNode* leaving = std::exchange(_underlineNode, nullptr);
    if (!leaving) return;
    removeChild(leaving, true);
    // Comes last, so the node outlives its removal and the handlers that run during it.
    leaving->release();
}

void Label::enableStrikethrough() {
    if (_strikethroughEnabled) return;
    // Strikethrough is the underline's line raised by half a line's height, so it needs the same
    // node; the flag tells updateUnderline where to put it.
    enableUnderline();
    _strikethroughEnabled = true;
}

// Undoes one effect, or all of them. The outline, glow, shadow and bold cases act only while that
// effect is on, so switching off an unused one changes nothing.
void Label::disableEffect(LabelEffect effect) {
    switch (effect) {
        case LabelEffect::NORMAL:
            break;
        case LabelEffect::OUTLINE:
            if (_labelEffectType == LabelEffect::OUTLINE) {
                if (_labelType == LabelType::TTF) {
                    // The outline width lives in the font configuration too, so the font is set
                    // again without it.
                    _ttfConfig.outlineSize = 0;
                    setTTFConfig(_ttfConfig);
                }
                _labelEffectType = LabelEffect::NORMAL;
                _contentDirty = true;
            }
            break;
        case LabelEffect::SHADOW:
            if (_shadowEnabled) {
                // Cleared before updateShaderProgram, which can then return to the program for the
                // plain quad command.
                _shadowEnabled = false;
                if (_shadowTexture) {
                    // The shadow may share the text's texture, but it holds a reference of its
                    // own, so this release leaves the text's texture in place.
                    _shadowTexture->release();
                    _shadowTexture = nullptr;
                }
                updateShaderProgram();
            }
            break;
        case LabelEffect::GLOW:
            if (_labelEffectType == LabelEffect::GLOW) {
                // The font keeps its distance field, so the label goes on with the plain
                // distance-field program.
                _labelEffectType = LabelEffect::NORMAL;
                updateShaderProgram();
            }
            break;
        case LabelEffect::ITALICS:
            setRotationSkewX(0.0f);
            break;
        case LabelEffect::BOLD:
            if (_boldEnabled) {
                _boldEnabled = false;
                _additionalKerning -= 1.0f;
                // Bold is drawn with the label's only shadow, so a shadow that was asked for
                // separately ends here too.
                disableEffect(LabelEffect::SHADOW);
            }
            break;
        case LabelEffect::UNDERLINE:
            removeUnderlineNode();
            break;
        case LabelEffect::STRIKETHROUGH:
            _strikethroughEnabled = false;
            // The node is shared, so a plain underline goes together with the strikethrough.
            disableEffect(LabelEffect::UNDERLINE);
            break;
        case LabelEffect::ALL:
            // The shadow goes before bold, whose own request to disable it then finds nothing left
            // to do.
            for (LabelEffect each : {LabelEffect::SHADOW, LabelEffect::GLOW, LabelEffect::OUTLINE, LabelEffect::ITALICS,
                                     LabelEffect::BOLD, LabelEffect::UNDERLINE, LabelEffect::STRIKETHROUGH}) {
                disableEffect(each);
            }
            break;
    }
}

void Label::setBlendFunc(const BlendFunc& blendFunc) {
    _blendFunc = blendFunc;
    // Marks the function as chosen by the caller; until then visit derives the system-font blend
    // from the texture's alpha format.
    _blendFuncDirty = true;
}

// --- system font ---------------------------------------------------------------------

FontDefinition Label::buildFontDefinition() const {
    // Gathers the label's settings for rendering system-font text. The shadow is off here because
    // it becomes a texture and quad of its own, and the stroke is switched off at the end whatever
    // the outline.
    FontDefinition fontDef;
    fontDef._fontName = _systemFontName;
    fontDef._fontSize = truncateToInt32(_systemFontSize);
    fontDef._alignment = _hAlignment;
    fontDef._vertAlignment = _vAlignment;
    fontDef._dimensions = Size(_labelWidth, _labelHeight);
    fontDef._fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
    fontDef._fontAlpha = _textColor.a;
    fontDef._shadow._shadowEnabled = false;
    fontDef._enableWrap = _wrapEnabled;
    fontDef._overflow = static_cast<int>(_overflow);
    if (_labelEffectType == LabelEffect::OUTLINE && _outlineSize > 0.0f) {
        // Filled in but left off: system-font text is rendered without stroke.
        fontDef._stroke._strokeColor =
            Color3B(toByte(_effectColorF.r), toByte(_effectColorF.g), toByte(_effectColorF.b));
        fontDef._stroke._strokeAlpha = toByte(_effectColorF.a);
        fontDef._stroke._strokeSize = _outlineSize;
    }
    fontDef._stroke._strokeEnabled = false;
    return fontDef;
}

// Both fields may point to one texture, which then carries a reference for each, so both releases
// are needed.
void Label::releaseSystemFontTextures() {
    if (_systemFontTexture) {
        _systemFontTexture->release();
        _systemFontTexture = nullptr;
    }
    if (_shadowTexture) {
        _shadowTexture->release();
        _shadowTexture = nullptr;
    }
}

// Lays one quad over the used part of the texture, from 0 to its maximum S and T, with the
// bitmap's top row at the upper edge. The offset moves the corners and not the texture
// coordinates, so text and shadow share this code.
void Label::fillSystemFontQuad(V3F_C4B_T2F_Quad& quad, Texture2D* texture, const Vec2& offset) const {
    const Size size = texture->getContentSize();
    const float right = texture->getMaxS();
    const float bottom = texture->getMaxT();
    quad.bl.vertices = Vec3(offset.x, offset.y, 0.0f);
    quad.br.vertices = Vec3(offset.x + size.width, offset.y, 0.0f);
    quad.tl.vertices = Vec3(offset.x, offset.y + size.height, 0.0f);
    quad.tr.vertices = Vec3(offset.x + size.width, offset.y + size.height, 0.0f);
    quad.tl.texCoords = Tex2F(0.0f, 0.0f);
    quad.bl.texCoords = Tex2F(0.0f, bottom);
    quad.tr.texCoords = Tex2F(right, 0.0f);
    quad.br.texCoords = Tex2F(right, bottom);
    Color4B colour(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // A premultiplied texture needs premultiplied vertex colours; otherwise a fading label would
    // stay too bright.
    if (texture->hasPremultipliedAlpha()) {
        colour.r = scaleChannel(colour.r, colour.a);
        colour.g = scaleChannel(colour.g, colour.a);
        colour.b = scaleChannel(colour.b, colour.a);
    }
    quad.tl.colors = quad.bl.colors = quad.tr.colors = quad.br.colors = colour;
}

void Label::createSpriteForSystemFont(const FontDefinition& fontDef) {
    // Set even when rendering fails, so the label counts as system-font text and getLetter returns
    // null for it.
    _labelType = LabelType::STRING_TEXTURE;
    Texture2D* texture = textureForText(_utf8Text, fontDef);
    if (!texture) {
        setContentSize(Size::ZERO);
        return;
    }
    // Takes over the reference from textureForText without releasing an earlier one, so the field
    // must be empty when this is called.
    _systemFontTexture = texture;
    fillSystemFontQuad(_systemFontQuad, texture, Vec2::ZERO);
    setContentSize(texture->getContentSize());
}

void Label::createShadowSpriteForSystemFont(const FontDefinition& fontDef) {
    // The text comes first: its texture may be shared below, and without it there is nothing to
    // cast a shadow.
    if (!_systemFontTexture) return;
    const Vec2 offset(_shadowOffset.width, _shadowOffset.height);
    if (!fontDef._stroke._strokeEnabled && fontDef._fontFillColor == _shadowColor3B &&
        fontDef._fontAlpha == _shadowOpacity) {
        // The shadow looks like the text: its texture serves both.
        _systemFontTexture->retain();
        // The retain above gives this field its own reference, so either one can be released
        // without regard to the other.
        _shadowTexture = _systemFontTexture;
    } else {
        // Copying the text's definition keeps font, box and alignment the same, so the shadow's
        // lines break where the text's do; only the colours and alpha differ.
        FontDefinition shadowDef = fontDef;
        shadowDef._fontFillColor = _shadowColor3B;
        shadowDef._fontAlpha = _shadowOpacity;
        shadowDef._stroke._strokeColor = _shadowColor3B;
        shadowDef._stroke._strokeAlpha = _shadowOpacity;
        Texture2D* texture = textureForText(_utf8Text, shadowDef);
        // _shadowTexture stays null, and visit then draws the text without a shadow.
        if (!texture) return;
        _shadowTexture = texture;
    }
    fillSystemFontQuad(_shadowQuad, _shadowTexture, offset);
}

// --- underline -------------------------------------------------------------------------

void Label::updateUnderline() {
    // Expects _underlineNode to exist. The old lines are cleared first, since the new ones would
    // be added to them.
    _underlineNode->clear();
    if (_numberOfLines != 0 && !_systemFontTexture) {
        const Color4F colour(_displayedColor, 1.0f);
        // The text height is shared equally among the lines: 60 over 3 lines gives 20 each, drawn
        // about 3.3 thick.
        const float charHeight = _textDesiredHeight / static_cast<float>(_numberOfLines);
        _underlineNode->setLineWidth(charHeight / 6.0f);
        for (int i = 0; i < _numberOfLines && static_cast<size_t>(i) < _linesWidth.size(); ++i) {
            float y = static_cast<float>(_numberOfLines - i - 1) * charHeight;
            if (_strikethroughEnabled) y += charHeight / 2.0f;
            const float offsetX =
                i < static_cast<int>(_linesOffsetX.size()) ? _linesOffsetX[static_cast<size_t>(i)] : 0;
            _underlineNode->drawLine(Vec2(offsetX, y), Vec2(_linesWidth[static_cast<size_t>(i)] + offsetX, y), colour);
        }
    } else if (_systemFontTexture) {
        // The system-font text is one quad in the label's displayed colour.
        const Color4F colour(_displayedColor, 1.0f);
        const Size size = _systemFontTexture->getContentSize();
        // The texture is treated as a single line, so wrapped system-font text gets one line
        // across its whole width, with a sixth of the full height as its thickness.
        _underlineNode->setLineWidth(size.height / 6.0f);
        const float y = _strikethroughEnabled ? size.height / 2.0f : 0.0f;
        _underlineNode->drawLine(Vec2(0.0f, y), Vec2(size.width, y), colour);
    }
}

// --- visit and draw ----------------------------------------------------------------------

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    Director* d = director();
    // A label without text is still visited while it has children, since they may have something
    // to draw.
    if (!_visible || d == nullptr || (_utf8Text.empty() && _children.empty())) return;
    // Runs before anything is drawn or measured, because an update can replace the textures, quads
    // and size used below.
    if (_systemFontDirty || _contentDirty) updateContent();

    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // The shadow's matrix depends on the node's transform and the offset, so it is rebuilt only
    // when one of them has changed.
    if (!_utf8Text.empty() && _shadowEnabled && ((flags & FLAGS_DIRTY_MASK) || _shadowDirty)) {
        // The shadow pass draws the quads again with the node moved by the offset.
        _position.x += _shadowOffset.width;
        _position.y += _shadowOffset.height;
        _transformDirty = _inverseDirty = true;
        // The dirty flags set just above force a fresh matrix that includes the shifted position;
        // without them the cached, unshifted one could come back.
        _shadowTransform = parentTransform * getNodeToParentTransform();
        _position.x -= _shadowOffset.width;
        _position.y -= _shadowOffset.height;
        // Set again after the position is restored, so the shifted matrix does not remain cached
        // as the node's own.
        _transformDirty = _inverseDirty = true;
        _shadowDirty = false;
    }

    const bool visibleByCamera = isVisitableByVisitingCamera();
    // Children are tested against the camera in their own visits, so a label this camera does not
    // show returns early only when it has none.
    if (_children.empty() && !_systemFontTexture && !visibleByCamera) return;

    using Stack = Director::MatrixStackType;
    // Each push needs its pop: from here to the end of visit nothing returns from the function
    // itself, and the return inside drawContent leaves only the lambda.
    d->pushMatrix(Stack::MATRIX_STACK_MODELVIEW);
    d->loadMatrix(Stack::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    auto drawContent = [&] {
        if (_systemFontTexture) {
            if (!visibleByCamera) return;
            // A function set by the caller wins. Otherwise the blend has to match the texture's
            // alpha format, or the edges of the text come out too dark or too bright.
            const BlendFunc blend = _blendFuncDirty                               ? _blendFunc
                                    : _systemFontTexture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                                                  : BlendFunc::ALPHA_NON_PREMULTIPLIED;
            // The shadow is queued before the text, so at the same global order it lies beneath.
            if (_shadowTexture) {
                _shadowCommand.init(_globalZOrder, _shadowTexture,
                                    GLProgramState::getOrCreateWithGLProgramName(
                                        GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, _shadowTexture),
                                    blend, &_shadowQuad, 1, _modelViewTransform, flags);
                renderer->addCommand(&_shadowCommand);
            }
            _systemFontCommand.init(_globalZOrder, _systemFontTexture,
                                    GLProgramState::getOrCreateWithGLProgramName(
                                        GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, _systemFontTexture),
                                    blend, &_systemFontQuad, 1, _modelViewTransform, flags);
            renderer->addCommand(&_systemFontCommand);
        } else if (visibleByCamera && !_utf8Text.empty()) {
            draw(renderer, _modelViewTransform, flags);
        }
    };

    if (!_children.empty()) {
        // The two loops below need the children in ascending local order: they split the list at
        // the first order that is not negative.
        sortAllChildren();
        size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (child->getLocalZOrder() >= 0) break;
            child->visit(renderer, _modelViewTransform, flags);
        }
        // The text is drawn between the two groups: a child of order -1 lies behind it, one of
        // order 0 in front, and the underline with its very high order comes after ordinary
        // children.
        drawContent();
        for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, flags);
    } else {
        drawContent();
    }
    d->popMatrix(Stack::MATRIX_STACK_MODELVIEW);
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Without a page or a laid-out character there is no quad to draw, and _pageAtlases[0] below
    // would not exist.
    if (_pageAtlases.empty() || _lengthOfString < 1) return;

    const Camera* camera = Camera::getVisitingCamera();
    const Camera* defaultCamera = Camera::getDefaultCamera();
    // For the default camera the result is kept in _insideBounds and computed again only when the
    // label or the camera has moved. Under another camera it is computed at each draw.
    if (camera && camera == defaultCamera) {
        if ((flags & FLAGS_TRANSFORM_DIRTY) || camera->isViewProjectionUpdated()) {
            _insideBounds = renderer->checkVisibility(transform, _contentSize);
        }
    } else {
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    }
    if (!_insideBounds) return;

    // A shadow needs a second pass, and TTF text needs colour uniforms and may use several pages,
    // so both go through drawTextPass. Other labels fit into one quad command on their first page.
    if (_shadowEnabled || _labelType == LabelType::TTF) {
        _customCommand.init(_globalZOrder, transform, flags);
        // The matrix is captured by value because the callback runs later, when the renderer
        // carries out its commands and the reference passed to draw may be gone.
        _customCommand.func = [this, transform] { drawTextPass(transform); };
        renderer->addCommand(&_customCommand);
    } else {
        // Letters handed out by getLetter may have moved, so their quads are brought up to date
        // before the command is given the page.
        updateLetterTransforms();
        TextureAtlas* page = _pageAtlases[0];
        _quadCommand.init(_globalZOrder, page->getTexture(), _glProgramState, _blendFunc, page->getQuads(),
                          page->getTotalQuads(), transform, flags);
        renderer->addCommand(&_quadCommand);
    }
}

void Label::drawTextPass(const Mat4& transform) {
    GLProgram* program = getGLProgram();
    if (!program) return;
    // The program must be in use before any of its uniforms is set, here or in drawShadowPass.
    program->use();
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    // Drawn first so that the text covers it. A bold label uses the text colour here, so the
    // shifted copy thickens the glyphs and does not look like a shadow.
    if (_shadowEnabled) drawShadowPass(_boldEnabled ? _textColorF : _shadowColor4F);

    // Set after the shadow pass, which leaves the shifted matrix in the program.
    program->setUniformsForBuiltins(transform);
    updateLetterTransforms();
    if (_labelType == LabelType::TTF) {
        switch (_labelEffectType) {
            case LabelEffect::OUTLINE:
                // An outlined label is drawn twice: effect type 1 draws the pages in the outline
                // colour, then type 0 with the text colour leaves the letters themselves to the
                // draw at the end.
                program->setUniformLocationWith1i(_uniformEffectType, 1);
                program->setUniformLocationWith4f(_uniformEffectColor, _effectColorF.r, _effectColorF.g,
                                                  _effectColorF.b, _effectColorF.a);
                for (TextureAtlas* page : _pageAtlases) page->drawQuads();
                program->setUniformLocationWith1i(_uniformEffectType, 0);
                program->setUniformLocationWith4f(_uniformTextColor, _textColorF.r, _textColorF.g, _textColorF.b,
                                                  _textColorF.a);
                break;
            case LabelEffect::GLOW:
                // Glow needs a single pass, in which the program is given the glow colour and the
                // text colour together.
                program->setUniformLocationWith4f(_uniformEffectColor, _effectColorF.r, _effectColorF.g,
                                                  _effectColorF.b, _effectColorF.a);
                program->setUniformLocationWith4f(_uniformTextColor, _textColorF.r, _textColorF.g, _textColorF.b,
                                                  _textColorF.a);
                break;
            default:
                program->setUniformLocationWith4f(_uniformTextColor, _textColorF.r, _textColorF.g, _textColorF.b,
                                                  _textColorF.a);
                break;
        }
    }
    // Shared by all label types: the pass that draws the letters themselves, over any shadow or
    // outline.
    for (TextureAtlas* page : _pageAtlases) page->drawQuads();
}

void Label::drawShadowPass(const Color4F& colour) {
    GLProgram* program = getGLProgram();
    if (_labelType == LabelType::TTF) {
        if (_labelEffectType == LabelEffect::OUTLINE) {
            // Type 2 selects the shadow pass of the outline program, which takes its colour from
            // the effect colour; the other programs take it from the text colour. drawTextPass
            // sets the type again before it draws the outline.
            program->setUniformLocationWith1i(_uniformEffectType, 2);
            program->setUniformLocationWith4f(_uniformEffectColor, colour.r, colour.g, colour.b, colour.a);
        } else {
            program->setUniformLocationWith4f(_uniformTextColor, colour.r, colour.g, colour.b, colour.a);
            // The glow would otherwise keep its own colour around the shadow, so both uniforms get
            // the shadow colour.
            if (_labelEffectType == LabelEffect::GLOW) {
                program->setUniformLocationWith4f(_uniformEffectColor, colour.r, colour.g, colour.b, colour.a);
            }
        }
        program->setUniformsForBuiltins(_shadowTransform);
        updateLetterTransforms();
        for (TextureAtlas* page : _pageAtlases) page->drawQuads();
        return;
    }
    // Atlas labels without a colour uniform: the quads take the shadow colour
    // for this pass and their own colour back afterwards.
    const uint8_t savedOpacity = _displayedOpacity;
    const Color3B savedColour = _displayedColor;
    _displayedOpacity = toByte(colour.a);
    _displayedColor = Color3B(toByte(colour.r), toByte(colour.g), toByte(colour.b));
    // Writes the borrowed colour into every quad of every page, since updateColor reads the
    // displayed colour and opacity just set.
    updateColor();
    program->setUniformsForBuiltins(_shadowTransform);
    for (TextureAtlas* page : _pageAtlases) page->drawQuads();
    _displayedOpacity = savedOpacity;
    _displayedColor = savedColour;
    // Must follow the restoring of both fields, or the quads would keep the shadow colour for the
    // text pass.
    updateColor();
}

// --- letters ----------------------------------------------------------------------------------

Sprite* Label::getLetter(int letterIndex) {
    // System-font text is one picture without separate letters, so there is no sprite to give out.
    if (_systemFontDirty || _labelType == LabelType::STRING_TEXTURE) return nullptr;
    // The letter records describe the last layout, so a pending one has to run before the index is
    // checked.
    if (_contentDirty) updateContent();
    // Tested after the update, which may have changed the length of the text or its kind of font.
    if (_systemFontTexture || !_fontAtlas || letterIndex < 0 || letterIndex >= _lengthOfString) return nullptr;
    const LetterLayout& info = _lettersInfo[static_cast<size_t>(letterIndex)];
    if (!info.valid) return nullptr;
    auto found = _letters.find(letterIndex);
    // While a letter stays in the label, each call returns the same sprite, so changes made to it
    // by a caller last.
    if (found != _letters.end()) return found->second;

    FontLetterDefinition letterDef;
    letterDefinition(info.utf32Char, letterDef);
    LabelLetter* letter = nullptr;
    const bool hasPage = letterDef.textureID >= 0 && static_cast<size_t>(letterDef.textureID) < _pageAtlases.size();
    // A character without a visible glyph, such as a space, gets an empty sprite with no link to a
    // page, so that a caller can still treat it as a letter.
    if (letterDef.width <= 0.0f || letterDef.height <= 0.0f || !hasPage) {
        letter = LabelLetter::create();
    } else {
        TextureAtlas* page = _pageAtlases[static_cast<size_t>(letterDef.textureID)];
        letter = LabelLetter::createWithTexture(page->getTexture(),
                                                Rect(letterDef.U, letterDef.V, letterDef.width, letterDef.height));
        if (!letter) return nullptr;
        // Ties the sprite to the quad this character already has in the page, so moving the letter
        // changes that quad.
        if (info.atlasIndex >= 0) {
            letter->setTextureAtlas(page);
            letter->setAtlasIndex(info.atlasIndex);
        }
        const float lineOffsetX = _linesOffsetX[static_cast<size_t>(info.lineIndex)];
        // The layout stores a glyph's left and top edges while the sprite is placed by its centre:
        // left edge 10, width 8 and line offset 3 give x 17; top edge 40 and height 12 give y 34
        // before _letterOffsetY.
        letter->setPosition(info.positionX + letterDef.width / 2.0f + lineOffsetX,
                            info.positionY - letterDef.height / 2.0f + _letterOffsetY);
        letter->setOpacity(_realOpacity);
    }
    if (!letter) return nullptr;
    addChild(letter);
    // The map holds a plain pointer and the child list owns the sprite, so childLeft has to erase
    // this entry when the letter leaves.
    _letters[letterIndex] = letter;
    return letter;
}

void Label::refreshLetterSprites() {
    // The letters past the text leave the records first, then the tree: their
    // removal runs handlers, which may ask for letters or take others out.
    Vector<LabelLetter*> beyond;
    // Keys are letter indices in ascending order: after a change to 5 characters, the entries from
    // index 5 onwards go. The local vector retains the sprites, so they live until the removal
    // below is done.
    for (auto it = _letters.lower_bound(_lengthOfString); it != _letters.end(); it = _letters.erase(it)) {
        // A letter kept elsewhere must not write into the pages any more.
        it->second->setTextureAtlas(nullptr);
        beyond.pushBack(it->second);
    }
    for (LabelLetter* letter : beyond) removeChild(letter, true);
    FontLetterDefinition letterDef;
    for (auto& [index, letter] : _letters) {
        // A handler above may have laid out another text meanwhile.
        if (static_cast<size_t>(index) >= _lettersInfo.size()) continue;
        const LetterLayout& info = _lettersInfo[static_cast<size_t>(index)];
        letterDefinition(info.utf32Char, letterDef);
        const bool hasPage = letterDef.textureID >= 0 && static_cast<size_t>(letterDef.textureID) < _pageAtlases.size();
        if (!info.valid || !hasPage || info.atlasIndex < 0 || letterDef.width <= 0.0f || letterDef.height <= 0.0f) {
            // The letter stays a child but is cut off from the page, because its old quad may now
            // belong to another character.
            letter->setTextureAtlas(nullptr);
            continue;
        }
        TextureAtlas* page = _pageAtlases[static_cast<size_t>(letterDef.textureID)];
        // A new layout may have put the glyph on another page or in another place, so texture,
        // rectangle, page and quad index are all renewed.
        letter->setTexture(page->getTexture());
        letter->setTextureRect(Rect(letterDef.U, letterDef.V, letterDef.width, letterDef.height), false,
                               Size(letterDef.width, letterDef.height));
        letter->setTextureAtlas(page);
        letter->setAtlasIndex(info.atlasIndex);
        const float lineOffsetX = _linesOffsetX[static_cast<size_t>(info.lineIndex)];
        letter->setPosition(info.positionX + letterDef.width / 2.0f + lineOffsetX,
                            info.positionY - letterDef.height / 2.0f + _letterOffsetY);
        // Returns the letter to the label's current scale, which replaces any scale a caller gave
        // it.
        letter->setScale(letterScale());
    }
}

void Label::updateLetterTransforms() {
    // Called ahead of the draws so that letters moved, turned or scaled since the last frame are
    // written into their quads.
    for (auto& [index, letter] : _letters) letter->updateTransform();
}

// The letter made in its place owns its quad now.
void Label::childLeft(Node* child, const Vector<Node*>& list) {
    for (auto it = _letters.begin(); it != _letters.end(); ++it) {
        if (it->second == child) {
            // A letter that leaves may be kept elsewhere, so it is cut off from the page here, and
            // its record goes before the pointer can become stale. The next getLetter for that
            // index makes a new sprite.
            it->second->setTextureAtlas(nullptr);
            _letters.erase(it);
            break;
        }
    }
    // Called for each child that leaves, whether or not it was a letter.
    Node::childLeft(child, list);
}

// --- colour, opacity and the rest of the node overrides --------------------------------------

Color4B Label::quadColour() const {
    Color4B colour(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    // Where opacity modifies the colour, the channels are scaled by alpha to suit premultiplied
    // blending; otherwise alpha alone carries the opacity.
    if (_isOpacityModifyRGB) {
        colour.r = scaleChannel(colour.r, colour.a);
        colour.g = scaleChannel(colour.g, colour.a);
        colour.b = scaleChannel(colour.b, colour.a);
    }
    return colour;
}

void Label::updateColor() {
    if (_pageAtlases.empty()) return;
    const Color4B colour = quadColour();
    for (TextureAtlas* page : _pageAtlases) {
        V3F_C4B_T2F_Quad* quads = page->getQuads();
        // Covers all quads the pages hold, including those tied to letter sprites.
        for (ssize_t i = 0; i < page->getTotalQuads(); ++i) {
            quads[i].tl.colors = quads[i].bl.colors = quads[i].tr.colors = quads[i].br.colors = colour;
        }
    }
}

void Label::setOpacityModifyRGB(bool isOpacityModifyRGB) {
    // Recolouring touches every quad, so it is done only when the setting really changes.
    if (isOpacityModifyRGB != _isOpacityModifyRGB) {
        _isOpacityModifyRGB = isOpacityModifyRGB;
        updateColor();
    }
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity) {
    // The base call comes first because it works out _displayedOpacity, which everything below
    // reads.
    Node::updateDisplayedOpacity(parentOpacity);
    // The letters are updated from here in any case, without asking whether the label cascades its
    // opacity.
    for (auto& [index, letter] : _letters) letter->updateDisplayedOpacity(_displayedOpacity);
    // System-font quads carry the displayed colour and opacity in their corners, so they are
    // filled again. The bitmaps stay as they are, which makes fading cheap.
    if (_systemFontTexture) fillSystemFontQuad(_systemFontQuad, _systemFontTexture, Vec2::ZERO);
    if (_shadowTexture) {
        fillSystemFontQuad(_shadowQuad, _shadowTexture, Vec2(_shadowOffset.width, _shadowOffset.height));
    }
    updateColor();
}

void Label::updateDisplayedColor(const Color3B& parentColor) {
    // As with opacity, the base call must first work out the displayed colour that the letters and
    // quads then take.
    Node::updateDisplayedColor(parentColor);
    for (auto& [index, letter] : _letters) letter->updateDisplayedColor(_displayedColor);
    if (_systemFontTexture) fillSystemFontQuad(_systemFontQuad, _systemFontTexture, Vec2::ZERO);
    if (_shadowTexture) {
        fillSystemFontQuad(_shadowQuad, _shadowTexture, Vec2(_shadowOffset.width, _shadowOffset.height));
    }
    updateColor();
    // The lines take the new colour at the next update.
    if (_underlineNode) _contentDirty = true;
}

}  // namespace stage2d
