#include "scene/layer/LayerMultiplex.h"

#include "foundation/base/Log.h"
#include "foundation/base/NestedCallRefusal.h"
#include "foundation/base/ScopedRetain.h"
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
    if (!_layers.empty() && canShow(0, "LayerMultiplex::init")) addChild(_layers[0]);
    return true;
}

bool LayerMultiplex::initWithArray(const Vector<Layer*>& layers) {
    Layer::init();
    _layers.reserve(layers.size());
    for (Layer* layer : layers) addLayer(layer);
    _enabledLayer = 0;
    if (!_layers.empty() && canShow(0, "LayerMultiplex::init")) addChild(_layers[0]);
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
        log("%s: index %d is outside the %d layers", who, n, static_cast<int>(_layers.size()));
        return false;
    }
    if (_layers[static_cast<size_t>(n)] == nullptr) {
        log("%s: the layer at index %d was released", who, n);
        return false;
    }
    const Node* parent = _layers[static_cast<size_t>(n)]->getParent();
    if (parent != nullptr && parent != this) {
        // A node has one parent: a layer shown elsewhere is not taken from there.
        log("%s: the layer at index %d is the child of another node", who, n);
        return false;
    }
    return true;
}

void LayerMultiplex::switchTo(int n) { switchLayers(n, false, "LayerMultiplex::switchTo"); }

void LayerMultiplex::switchToAndReleaseMe(int n) {
    switchLayers(n, true, "LayerMultiplex::switchToAndReleaseMe");
}

// The leaving layer's exit and clean-up handlers run in the middle: a switch
// they ask for is refused (the outer one is still choosing the shown layer),
// and what the outer one shows is read again after them.
void LayerMultiplex::switchLayers(int n, bool releaseLeaving, const char* operation) {
    if (NestedCallRefusal::refuses(_switching, operation)) return;
    if (!canShow(n, operation)) return;
    auto keep = ScopedRetain::ifReferenced(this);
    NestedCallRefusal underWay(_switching);
    const size_t leavingIndex = _enabledLayer;
    if (leavingIndex < _layers.size() && _layers[leavingIndex]) {
        // The list's reference keeps it for the removal: only a switch lets it go.
        Layer* leaving = _layers[leavingIndex];
        removeChild(leaving, true);
        if (releaseLeaving) {
            _layers[leavingIndex] = nullptr;
            leaving->release();
        }
    }
    _enabledLayer = static_cast<unsigned int>(n);
    // Switching to the layer just let go shows nothing; one a handler put
    // under another node stays there (canShow logs it).
    if (_layers[_enabledLayer] && canShow(n, operation)) {
        addChild(_layers[_enabledLayer]);
    }
}

std::string LayerMultiplex::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof text, "<LayerMultiplex | Tag = %d, Layers = %d", _tag, static_cast<int>(_layers.size()));
    return text;
}

}  // namespace stage2d
