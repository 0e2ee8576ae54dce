/*
 * Fills a layer's area with one quad whose corner positions and colours are kept in member arrays.
 * Initialising and resizing write the node-space corners, and updateColor writes the colours. draw
 * transforms the corners and queues a custom command, and the command's callback, onDraw, hands
 * both arrays to OpenGL. The command, its callback and the arrays all belong to the layer, so the
 * layer must outlive the queued command.
 */
#include "scene/layer/LayerColor.h"

#include "renderer/core/Renderer.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"
#include "scene/director/Director.h"

#include <cstdio>

namespace stage2d {

namespace {

// The explicit template arguments at the call choose which initWithColor overload the member
// pointer means; the bare name would be ambiguous.
template <class T, class... Args>
T* createdOrNull(bool (T::*init)(Args...), Args... args) {
    auto* layer = new T();
    if (!(layer->*init)(args...)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

}  // namespace

LayerColor* LayerColor::create() {
    auto* layer = new LayerColor();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

LayerColor* LayerColor::create(const Color4B& color) {
    return createdOrNull<LayerColor, const Color4B&>(&LayerColor::initWithColor, color);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    return createdOrNull<LayerColor, const Color4B&, float, float>(&LayerColor::initWithColor, color, width, height);
}

bool LayerColor::init() {
    const Size& size = Director::getInstance()->getWinSize();
    return initWithColor(Color4B(0, 0, 0, 0), size.width, size.height);
}

bool LayerColor::initWithColor(const Color4B& color) {
    const Size& size = Director::getInstance()->getWinSize();
    return initWithColor(color, size.width, size.height);
}

// The real and displayed values are written together so that they agree before updateColor reads
// the displayed ones. updateColor is virtual, so a subclass must set the fields its override uses
// before calling this.
bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    Layer::init();
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    _displayedColor.r = _realColor.r = color.r;
    _displayedColor.g = _realColor.g = color.g;
    _displayedColor.b = _realColor.b = color.b;
    _displayedOpacity = _realOpacity = color.a;
    // Layer::init has already sized the corners to the window through the virtual setContentSize.
    // They are cleared here, and the call below writes the requested size.
    for (Vec2& corner : _squareVertices) corner = Vec2::ZERO;
    updateColor();
    setContentSize(Size(width, height));
    // The program state is taken at the first draw when there is no GL
    // context yet (layers built before the window).
    return true;
}

void LayerColor::changeWidth(float width) { setContentSize(Size(width, _contentSize.height)); }
void LayerColor::changeHeight(float height) { setContentSize(Size(_contentSize.width, height)); }
void LayerColor::changeWidthAndHeight(float width, float height) { setContentSize(Size(width, height)); }

// Writes only the coordinates that depend on the size; the others stay zero from initialisation. A
// size of 320 x 480 gives (0, 0), (320, 0), (0, 480), (320, 480).
void LayerColor::setContentSize(const Size& size) {
    _squareVertices[1].x = size.width;
    _squareVertices[2].y = size.height;
    _squareVertices[3].x = size.width;
    _squareVertices[3].y = size.height;
    Layer::setContentSize(size);
}

std::string LayerColor::getDescription() const {
    char text[48];
    std::snprintf(text, sizeof text, "<LayerColor | Tag = %d>", _tag);
    return text;
}

// Scales bytes to the range 0 to 1, so an opacity of 51 becomes an alpha of 0.2. The colour
// channels are not multiplied by it, which matches the non-premultiplied blend function set at
// initialisation.
void LayerColor::updateColor() {
    const Color4F flat(_displayedColor.r / 255.0f, _displayedColor.g / 255.0f, _displayedColor.b / 255.0f,
                       _displayedOpacity / 255.0f);
    for (Color4F& corner : _squareColors) corner = flat;
}

void LayerColor::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (getGLProgramState() == nullptr)
        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP));
    _customCommand.init(_globalZOrder, transform, flags);
    // The transform and flags are captured by value because the references passed to draw may be
    // gone when the command runs.
    _customCommand.func = [this, renderer, transform, flags]() { onDraw(renderer, transform, flags); };
    renderer->addCommand(&_customCommand);
    // Filling the corners after addCommand relies on the callback running only once draw has
    // returned. The division by w matters for a projective matrix; with an affine one w stays 1.
    for (int i = 0; i < 4; ++i) {
        Vec4 corner(_squareVertices[i].x, _squareVertices[i].y, _positionZ, 1.0f);
        _modelViewTransform.transformVector(&corner);
        _noMVPVertices[i] = Vec3(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
    }
}

void LayerColor::onDraw(Renderer* renderer, const Mat4& transform, uint32_t) {
    GLProgram* program = getGLProgram();
    if (program == nullptr) return;
    program->use();
    program->setUniformsForBuiltins(transform);
    // With no vertex array object or buffer bound, the attribute pointers below are read as
    // addresses in client memory. With a buffer bound they would be taken as offsets into it.
    GL::bindVAO(0);
    GL::enableVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_COLOR));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, _noMVPVertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_FLOAT, GL_FALSE, 0, _squareColors);
    GL::blendFunc(_blendFunc.src, _blendFunc.dst);
    // The strip forms triangles from corners 0, 1, 2 and 1, 2, 3, which is why the corners are
    // stored row by row and not around the edge.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(4);
}

}  // namespace stage2d
