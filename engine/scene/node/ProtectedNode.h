#pragma once

#include "scene/node/Node.h"

namespace stage2d {

// A node with a second child list for the internal parts of its own look.
// Protected children are retained, entered, exited, cleaned up, coloured and
// drawn like ordinary children, but the ordinary child operations
// (removeAllChildren, getChildByTag, enumerateChildren) never see them. The
// lists are drawn in groups, not merged by Z order: the ordinary children
// with a negative Z, then the protected ones with a negative Z, the node
// itself, the other protected children and the other ordinary ones. They
// always follow the node's displayed colour and opacity, cascade or not.
// Operations on both lists that run handlers midway follow the rule of
// Node.h's "Operations that call out midway". Main thread only.
class ProtectedNode : public Node {
public:
    static ProtectedNode* create();

    virtual void addProtectedChild(Node* child);
    virtual void addProtectedChild(Node* child, int localZOrder);
    virtual void addProtectedChild(Node* child, int localZOrder, int tag);
    virtual Node* getProtectedChildByTag(int tag);
    virtual void removeProtectedChild(Node* child, bool cleanup = true);
    virtual void removeProtectedChildByTag(int tag, bool cleanup = true);
    virtual void removeAllProtectedChildren();
    virtual void removeAllProtectedChildrenWithCleanup(bool cleanup);
    virtual void reorderProtectedChild(Node* child, int localZOrder);
    virtual void sortAllProtectedChildren();
    const Vector<Node*>& getProtectedChildren() const { return _protectedChildren; }

    void setGlobalZOrder(float globalZOrder) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void cleanup() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;

    // Public here: scripts switch the cascades off on protected nodes.
    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    // Only the constructor: scripts' "new" makes protected nodes this way.
    ProtectedNode() = default;

protected:
    ~ProtectedNode() override;

    bool holdsChild(const Node* child) const override;

    // Appends without parenting or entering.
    void insertProtectedChild(Node* child, int z);

    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
    // Set by the clean-up walk, cleared by entering again: a node destroyed
    // after its clean-up (removed with cleanup, then released) does not
    // clean its protected children up a second time.
    bool _protectedChildrenCleanedUp = false;
};

}  // namespace stage2d
