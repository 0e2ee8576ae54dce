#include "scene/layer/LayerMultiplex.h"

#include "foundation/base/Log.h"
#include "scene/director/Director.h"

#include <cstdio>

namespace stage2d {

namespace {

LayerMultiplex* autoreleasedOrNull(LayerMultiplex* multiplex, bool initialised) {
    if (!initialised) {
        delete multiplex;
        return nullptr;
    }
    multiplex->autorelease();
    return multiplex;
}

}  // namespace

LayerMultiplex* LayerMultiplex::create() {
    auto* multiplex = new LayerMultiplex();
    return autoreleasedOrNull(multiplex, multiplex->init());
}

LayerMultiplex* LayerMultiplex::create(Layer* layer, ...) {
    va_list params;
    va_start(params, layer);
    auto* multiplex = new LayerMultiplex();
    const bool initialised = multiplex->initWithLayers(layer, params);
    va_end(params);
    return autoreleasedOrNull(multiplex, initialised);
}

LayerMultiplex* LayerMultiplex::createWithLayer(Layer* layer) { return create(layer, nullptr); }

LayerMultiplex* LayerMultiplex::createWithArray(const Vector<Layer*>& layers) {
    auto* multiplex = new LayerMultiplex();
    return autoreleasedOrNull(multiplex, multiplex->initWithArray(layers));
}

LayerMultiplex::~LayerMultiplex() {
    for (Layer* layer : _layers) {
        if (layer) layer->release();
    }
}

bool LayerMultiplex::init() {
    Layer::init();
    _enabledLayer = 0;
    return true;
}

bool LayerMultiplex::initWithLayers(Layer* layer, va_list params) {
    Layer::init();
    _layers.reserve(5);
    for (Layer* next = layer; next != nullptr; next = va_arg(params, Layer*)) addLayer(next);
    _enabledLayer = 0;
    if (!_layers.empty() && canShow(0, "init")) addChild(_layers[0]);
    return true;
}

bool LayerMultiplex::initWithArray(const Vector<Layer*>& layers) {
    Layer::init();
    _layers.reserve(layers.size());
    for (Layer* layer : layers) addLayer(layer);
    _enabledLayer = 0;
    if (!_layers.empty() && canShow(0, "init")) addChild(_layers[0]);
    return true;
}

void LayerMultiplex::addLayer(Layer* layer) {
    if (layer == nullptr) {
        log("LayerMultiplex::addLayer: a null layer is not added");
        return;
    }
    layer->retain();
    _layers.push_back(layer);
}

bool LayerMultiplex::canShow(int n, const char* who) const {
    if (n < 0 || static_cast<size_t>(n) >= _layers.size()) {
        log("LayerMultiplex::%s: index %d is outside the %d layers", who, n, static_cast<int>(_layers.size()));
        return false;
    }
    if (_layers[static_cast<size_t>(n)] == nullptr) {
        log("LayerMultiplex::%s: the layer at index %d was released", who, n);
        return false;
    }
    const Node* parent = _layers[static_cast<size_t>(n)]->getParent();
    if (parent != nullptr && parent != this) {
        // A node has one parent: a layer shown elsewhere is not taken from there.
        log("LayerMultiplex::%s: the layer at index %d is the child of another node", who, n);
        return false;
    }
    return true;
}

void LayerMultiplex::switchTo(int n) {
    if (!canShow(n, "switchTo")) return;
    if (_enabledLayer < _layers.size() && _layers[_enabledLayer]) removeChild(_layers[_enabledLayer], true);
    _enabledLayer = static_cast<unsigned int>(n);
    addChild(_layers[_enabledLayer]);
}

void LayerMultiplex::switchToAndReleaseMe(int n) {
    if (!canShow(n, "switchToAndReleaseMe")) return;
    if (_enabledLayer < _layers.size() && _layers[_enabledLayer]) {
        Layer* leaving = _layers[_enabledLayer];
        removeChild(leaving, true);
        _layers[_enabledLayer] = nullptr;
        leaving->release();
    }
    _enabledLayer = static_cast<unsigned int>(n);
    // Switching to the layer just let go shows nothing.
    if (Layer* shown = _layers[_enabledLayer]) addChild(shown);
}

std::string LayerMultiplex::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof text, "<LayerMultiplex | Tag = %d, Layers = %d", _tag, static_cast<int>(_layers.size()));
    return text;
}

}  // namespace stage2d
