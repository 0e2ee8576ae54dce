/*
 * Holds one set of layout rules per axis: an edge and flags that select the rule, and margins and
 * fractions that feed it. Setting an edge, a flag or a margin only changes this state and shows at
 * the next refreshLayout, while the percent, position and size setters can write to the owner at
 * once. The parent is looked up through the owner on each call and not stored, so moving the owner
 * to another parent leaves no stale pointer here.
 */
#pragma once

#include "foundation/math/Size.h"
#include "foundation/math/Vec2.h"
#include "scene/node/Component.h"

namespace stage2d::ui {

// Keeps its owner's position and size tied to the parent's content size:
// pinned to an edge with a margin, centred, at a fraction of the parent, sized
// as a fraction of it or stretched between two margins. Attached under the
// name "__ui_layout". Setters store and adjust the owner where they must;
// refreshLayout applies everything and walks down the owner's tree.
class LayoutComponent : public Component {
public:
    // NONE pins nothing: percent flags or a stretch may still place the owner, and otherwise it
    // keeps its position.
    enum class HorizontalEdge : int32_t { NONE = 0, LEFT, RIGHT, CENTER };
    enum class VerticalEdge : int32_t { NONE = 0, BOTTOM, TOP, CENTER };

    static const char* const kComponentName;

    static LayoutComponent* create();
    // The node's component, made and added when it has none.
    static LayoutComponent* bindLayoutComponent(Node* node);

    bool init() override { return true; }

    // A margin set here lasts until a setter that moves or resizes the owner derives it afresh, so
    // set margins after position and size.
    void setLeftMargin(float margin) { _leftMargin = margin; }
    float getLeftMargin() const { return _leftMargin; }
    void setRightMargin(float margin) { _rightMargin = margin; }
    float getRightMargin() const { return _rightMargin; }
    void setTopMargin(float margin) { _topMargin = margin; }
    float getTopMargin() const { return _topMargin; }
    void setBottomMargin(float margin) { _bottomMargin = margin; }
    float getBottomMargin() const { return _bottomMargin; }

    void setHorizontalEdge(HorizontalEdge edge);
    HorizontalEdge getHorizontalEdge() const { return _horizontalEdge; }
    void setVerticalEdge(VerticalEdge edge);
    VerticalEdge getVerticalEdge() const { return _verticalEdge; }

    void setPositionPercentXEnabled(bool enabled);
    bool isPositionPercentXEnabled() const { return _usingPositionPercentX; }
    void setPositionPercentYEnabled(bool enabled);
    bool isPositionPercentYEnabled() const { return _usingPositionPercentY; }
    void setPercentWidthEnabled(bool enabled);
    bool isPercentWidthEnabled() const { return _usingPercentWidth; }
    void setPercentHeightEnabled(bool enabled);
    bool isPercentHeightEnabled() const { return _usingPercentHeight; }
    void setStretchWidthEnabled(bool enabled);
    bool isStretchWidthEnabled() const { return _usingStretchWidth; }
    void setStretchHeightEnabled(bool enabled);
    bool isStretchHeightEnabled() const { return _usingStretchHeight; }
    void setUsingPercentContentSize(bool enabled);
    // True only when both axes are sized by percent.
    bool getUsingPercentContentSize() const { return _usingPercentWidth && _usingPercentHeight; }
    // Gates refreshLayout alone; the setters go on writing to an inactive component's owner.
    void setActiveEnabled(bool enabled) { _active = enabled; }
    bool isActiveEnabled() const { return _active; }
    // While on, refreshLayout ignores edges and stretching, and percents apply only on an axis
    // whose edge is NONE.
    void setPercentOnlyEnabled(bool enabled) { _isPercentOnly = enabled; }
    bool isPercentOnlyEnabled() const { return _isPercentOnly; }

    float getPositionPercentX() const { return _positionPercentX; }
    void setPositionPercentX(float percent);
    float getPositionPercentY() const { return _positionPercentY; }
    void setPositionPercentY(float percent);
    // Fractions of the parent, where 1.0f is its full width; they are not clamped, so values below
    // 0 or above 1 pass through.
    float getPercentWidth() const { return _percentWidth; }
    void setPercentWidth(float percent);
    float getPercentHeight() const { return _percentHeight; }
    void setPercentHeight(float percent);
    Vec2 getPercentContentSize() const { return Vec2(_percentWidth, _percentHeight); }
    void setPercentContentSize(const Vec2& percent);

    const Vec2& getPosition() const;
    void setPosition(const Vec2& position);
    const Vec2& getAnchorPosition() const;
    void setAnchorPosition(const Vec2& point);
    const Size& getSize() const;
    void setSize(const Size& size);
    float getSizeWidth() const { return getSize().width; }
    void setSizeWidth(float width);
    float getSizeHeight() const { return getSize().height; }
    void setSizeHeight(float height);

    // Nothing in this class watches the parent's size, so this has to be called after that size
    // changes.
    void refreshLayout();

    LayoutComponent();

private:
    Node* ownerParent() const;
    void refreshHorizontalMargin();
    void refreshVerticalMargin();

    HorizontalEdge _horizontalEdge = HorizontalEdge::NONE;
    VerticalEdge _verticalEdge = VerticalEdge::NONE;
    // Distances between the owner's borders and the parent's, negative when the owner sticks out.
    float _leftMargin = 0.0f;
    float _rightMargin = 0.0f;
    float _bottomMargin = 0.0f;
    float _topMargin = 0.0f;
    bool _usingPositionPercentX = false;
    float _positionPercentX = 0.0f;
    bool _usingPositionPercentY = false;
    float _positionPercentY = 0.0f;
    bool _usingStretchWidth = false;
    bool _usingStretchHeight = false;
    // Feeds percent width as well as stretch width, except for a stretch under CENTER, which uses
    // the two margins.
    float _percentWidth = 0.0f;
    bool _usingPercentWidth = false;
    float _percentHeight = 0.0f;
    bool _usingPercentHeight = false;
    bool _active = true;
    bool _isPercentOnly = false;
};

}  // namespace stage2d::ui
