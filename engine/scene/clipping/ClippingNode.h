#pragma once

#include <cstdint>

#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/GroupCommand.h"
#include "renderer/gl/StencilStateManager.h"
#include "scene/node/Node.h"

namespace stage2d {

// Draws its children only where a stencil node draws (or, inverted, only
// where it does not). The stencil is not a child: the clipping node retains
// it, passes its own enter and exit calls on to it and draws it into the
// stencil buffer only, all in one render group so that the stencil steps run
// in order with the rest of the frame. With an alpha threshold below 1 only the
// stencil's pixels with more alpha than the threshold mark the clip area.
// Main thread only.
class ClippingNode : public Node {
public:
    // Null when the init fails.
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);

    bool init() override;
    virtual bool init(Node* stencil);

    Node* getStencil() const { return _stencil; }
    // Nothing for the current stencil. A running clipping node exits the old
    // stencil and enters the new one.
    void setStencil(Node* stencil);
    // True with at least one child; without children nothing is drawn, not
    // even the stencil.
    virtual bool hasContent() const;

    void setAlphaThreshold(float alphaThreshold) { _stencilStateManager.setAlphaThreshold(alphaThreshold); }
    float getAlphaThreshold() const { return _stencilStateManager.getAlphaThreshold(); }
    void setInverted(bool inverted) { _stencilStateManager.setInverted(inverted); }
    bool isInverted() const { return _stencilStateManager.isInverted(); }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

    ClippingNode() = default;

protected:
    ~ClippingNode() override;

private:
    // Enters or exits the stencil until it runs exactly while this node does:
    // a handler may give this node another stencil while either is entering
    // or leaving.
    void settleStencil();

    Node* _stencil = nullptr;
    // Set while this node draws, or sets the camera mask of, its stencil and
    // children: should a walk ever lead back here (the cycle test refuses the
    // stencils and parents that would), it ends instead of recursing forever.
    bool _visiting = false;
    bool _settingCameraMask = false;
    StencilStateManager _stencilStateManager;
    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCmd;
    CustomCommand _afterDrawStencilCmd;
    CustomCommand _afterVisitCmd;
};

}  // namespace stage2d
