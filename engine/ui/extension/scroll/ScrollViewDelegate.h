#pragma once

namespace stage2d::extension {

class ScrollView;

// What a scroll view tells its delegate after the container moved or zoomed.
// Both do nothing by default. The view does not own its delegate.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) {}
    virtual void scrollViewDidZoom(ScrollView* view) {}
};

}  // namespace stage2d::extension
