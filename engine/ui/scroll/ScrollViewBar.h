#pragma once

#include "scene/node/ProtectedNode.h"
#include "ui/scroll/ScrollView.h"

namespace stage2d {
class Sprite;
}

namespace stage2d::ui {

// The scroll indicator of one axis of a scroll view: a body stretched between
// two half-disc caps, drawn near the view's right edge (vertical) or bottom
// edge (horizontal, the vertical bar turned by 90 degrees). Its length shows
// the visible share of the inner container and shrinks fast while the
// container is dragged past an edge; with auto-hide on it shows at every
// scroll, stays while a touch is down and fades out after the release.
// The view owns its bars; a bar does not retain its view.
class ScrollViewBar : public ProtectedNode {
public:
    static ScrollViewBar* create(ScrollView* parent, ScrollView::Direction direction);

    // Vertical bar: x is the distance from the edge it runs along, y the free
    // space at both ends of its travel; a horizontal bar swaps them.
    void setPositionFromCorner(const Vec2& positionFromCorner);
    Vec2 getPositionFromCorner() const;
    void setWidth(float width);
    float getWidth() const;
    void setAutoHideEnabled(bool enabled);
    bool isAutoHideEnabled() const { return _autoHideEnabled; }
    void setAutoHideTime(float seconds) { _autoHideTime = seconds; }
    float getAutoHideTime() const { return _autoHideTime; }

    // The container moved; `outOfBoundary` is how far it lies past the edges.
    virtual void onScrolled(const Vec2& outOfBoundary);
    void onTouchBegan();
    void onTouchEnded();

    // The opacity of the shown bar: stored, shown at the next scroll.
    void setOpacity(uint8_t opacity) override { _opacity = opacity; }
    uint8_t getOpacity() const override { return _opacity; }

    void onEnter() override;
    void update(float dt) override;
    bool init() override;

    ScrollViewBar(ScrollView* parent, ScrollView::Direction direction);
    ~ScrollViewBar() override;

private:
    void setLength(float length);
    void updateLength(float length);

    ScrollView* _view;
    ScrollView::Direction _direction;
    // Retained.
    Sprite* _upperHalfCircle = nullptr;
    Sprite* _lowerHalfCircle = nullptr;
    Sprite* _body = nullptr;
    uint8_t _opacity = 102;
    float _edgeMargin = 20;
    float _lengthMargin = 20;
    bool _touching = false;
    bool _autoHideEnabled = true;
    float _autoHideTime = 0.2f;
    float _autoHideRemainingTime = 0;
};

}  // namespace stage2d::ui
