#pragma once

#include "foundation/base/Vector.h"
#include "scene/layer/Layer.h"

#include <cstdarg>

namespace stage2d {

// Holds layers and shows one of them, its only child. switchToAndReleaseMe
// also lets go of the layer it leaves, whose place in the list then stays
// empty: switching back to an empty place, or to an index outside the list,
// changes nothing (logged) instead of showing a layer that is not there; so
// does a switch to a layer that is the child of another node. A switch asked
// for by a handler of the leaving layer (its exit or clean-up) while a switch
// is under way is refused with a log line.
class LayerMultiplex : public Layer {
public:
    static LayerMultiplex* create();
    // A list ended by a null layer.
    static LayerMultiplex* create(Layer* layer, ...);
    static LayerMultiplex* createWithLayer(Layer* layer);
    static LayerMultiplex* createWithArray(const Vector<Layer*>& layers);

    LayerMultiplex() = default;
    ~LayerMultiplex() override;
    bool init() override;
    bool initWithLayers(Layer* layer, va_list params);
    bool initWithArray(const Vector<Layer*>& layers);

    // Appended and retained; not shown.
    void addLayer(Layer* layer);
    void switchTo(int n);
    void switchToAndReleaseMe(int n);

    int getEnabledLayer() const { return static_cast<int>(_enabledLayer); }
    // The held layers, null where a layer was let go.
    const std::vector<Layer*>& getLayers() const { return _layers; }

    // "<LayerMultiplex | Tag = %d, Layers = %d" (no closing bracket).
    std::string getDescription() const override;

private:
    bool canShow(int n, const char* who) const;
    void switchLayers(int n, bool releaseLeaving, const char* operation);

    // A switch is under way: one asked for by the leaving layer's handlers is refused.
    bool _switching = false;

    unsigned int _enabledLayer = 0;
    // Each non-null entry holds one reference.
    std::vector<Layer*> _layers;
};

}  // namespace stage2d
