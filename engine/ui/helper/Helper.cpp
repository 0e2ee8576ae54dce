/*
 * Searches widget trees, cuts strings by character, refreshes layout components and works out
 * rectangles. The three seek functions share one recursive template and differ in the test they
 * pass to it. A single flag, on at start, gates doLayout for the whole program; the other searches
 * and conversions do not depend on it.
 */
#include "ui/helper/Helper.h"

#include "foundation/base/StringUtils.h"
#include "platform/desktop/GLView.h"
#include "scene/director/Director.h"
#include "ui/layout/LayoutComponent.h"
#include "ui/widget/Widget.h"

namespace stage2d::ui {

namespace {
bool g_layoutSystemActive = true;

// Tests the root before its children and stops at the first match, so among duplicates the
// earliest in child order, parent first, wins.
template <class Matches>
Widget* seekWidget(Widget* root, const Matches& matches) {
    if (!root) return nullptr;
    if (matches(root)) return root;
    for (Node* child : root->getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            if (Widget* found = seekWidget(widget, matches)) return found;
        }
    }
    return nullptr;
}
}  // namespace

Widget* Helper::seekWidgetByTag(Widget* root, int tag) {
    return seekWidget(root, [tag](Widget* w) { return w->getTag() == tag; });
}

Widget* Helper::seekWidgetByName(Widget* root, const std::string& name) {
    return seekWidget(root, [&name](Widget* w) { return w->getName() == name; });
}

Widget* Helper::seekActionWidgetByActionTag(Widget* root, int tag) {
    return seekWidget(root, [tag](Widget* w) { return w->getActionTag() == tag; });
}

std::string Helper::getSubStringOfUTF8String(const std::string& str, std::string::size_type start,
                                             std::string::size_type length) {
    // Goes through UTF-32 so that start and length count code points, not bytes.
    std::u32string utf32;
    if (!StringUtils::UTF8ToUTF32(str, utf32)) return "";
    // substr throws for a start past the end; a start equal to the size is allowed and gives an
    // empty string.
    if (start > utf32.size()) return "";
    std::string result;
    if (!StringUtils::UTF32ToUTF8(utf32.substr(start, length), result)) return "";
    return result;
}

void Helper::doLayout(Node* rootNode) {
    if (!g_layoutSystemActive || !rootNode) return;
    // A child's new size reaches script listeners (a scroll view moves its
    // inner container), which may change this list or let go of the child:
    // the walk takes the children listed when it starts, held.
    const Vector<Node*> children = rootNode->getChildren();
    for (Node* child : children) {
        auto* component = dynamic_cast<LayoutComponent*>(child->getComponent(LayoutComponent::kComponentName));
        // An earlier refresh may have taken this child out of the tree; without a parent it is
        // skipped.
        if (component && child->getParent()) component->refreshLayout();
    }
}

void Helper::changeLayoutSystemActiveState(bool active) { g_layoutSystemActive = active; }

Rect Helper::restrictCapInsetRect(const Rect& capInsets, const Size& textureSize) {
    float x = capInsets.origin.x;
    float y = capInsets.origin.y;
    float width = capInsets.size.width;
    float height = capInsets.size.height;
    // Insets wider than the texture shrink to a strip of width 1 at its middle: texture 40 and
    // insets 60 give x 20, width 1. A texture of width 0 gives 0 for both.
    if (textureSize.width < width) {
        x = textureSize.width / 2.0f;
        width = textureSize.width > 0 ? 1.0f : 0.0f;
    }
    if (textureSize.height < height) {
        y = textureSize.height / 2.0f;
        height = textureSize.height > 0 ? 1.0f : 0.0f;
    }
    return Rect(x, y, width, height);
}

Rect Helper::convertBoundingBoxToScreen(Node* node) {
    if (!node) return Rect::ZERO;
    Director* director = Director::getInstance();
    GLView* view = director->getOpenGLView();
    const Size frameSize = view ? view->getFrameSize() : director->getWinSize();
    const float scaleX = view ? view->getScaleX() : 1.0f;
    const float scaleY = view ? view->getScaleY() : 1.0f;
    const Size winSize = director->getWinSize();
    const Size& contentSize = node->getContentSize();
    const Vec2 lowerLeft = node->convertToWorldSpace(Vec2::ZERO);
    const Vec2 upperRight = node->convertToWorldSpace(Vec2(contentSize.width, contentSize.height));
    const float x = frameSize.width / 2 + (lowerLeft.x - winSize.width / 2) * scaleX;
    // World y grows upwards and window y downwards, so the top edge gives y. With frame height
    // 600, design height 300 and scale 2, a top edge at 250 lands at 300 - 100 * 2 = 100.
    const float y = frameSize.height / 2 - (upperRight.y - winSize.height / 2) * scaleY;
    return Rect(x, y, (upperRight.x - lowerLeft.x) * scaleX, (upperRight.y - lowerLeft.y) * scaleY);
}

}  // namespace stage2d::ui
