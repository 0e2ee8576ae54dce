#include "ui/layout/LayoutManager.h"

#include "ui/layout/LayoutProtocol.h"
#include "ui/widget/Widget.h"

#include <new>

namespace stage2d::ui {

namespace {
template <class T>
T* createAutoreleased() {
    auto* manager = new (std::nothrow) T();
    if (manager) manager->autorelease();
    return manager;
}

using Gravity = LinearLayoutParameter::LinearGravity;
using Align = RelativeLayoutParameter::RelativeAlign;
}  // namespace

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create() {
    return createAutoreleased<LinearHorizontalLayoutManager>();
}

void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout) {
    const Size layoutSize = layout->getLayoutContentSize();
    const Vector<Node*> elements = layout->getLayoutElements();  // retained for the pass
    float leftBoundary = 0.0f;
    for (Node* node : elements) {
        auto* child = dynamic_cast<Widget*>(node);
        if (!child) continue;
        auto* parameter = dynamic_cast<LinearLayoutParameter*>(child->getLayoutParameter());
        if (!parameter) continue;
        const Vec2 ap = child->getAnchorPoint();
        const Size cs = child->getContentSize();
        float x = leftBoundary + ap.x * cs.width;
        float y;
        switch (parameter->getGravity()) {
            case Gravity::BOTTOM:
                y = ap.y * cs.height;
                break;
            case Gravity::CENTER_VERTICAL:
                y = layoutSize.height * 0.5f - (0.5f - ap.y) * cs.height;
                break;
            default:
                y = layoutSize.height - (1.0f - ap.y) * cs.height;
                break;
        }
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        child->setPosition(Vec2(x, y));
        leftBoundary = child->getRightBoundary() + margin.right;
    }
}

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create() {
    return createAutoreleased<LinearVerticalLayoutManager>();
}

void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout) {
    const Size layoutSize = layout->getLayoutContentSize();
    const Vector<Node*> elements = layout->getLayoutElements();
    float topBoundary = layoutSize.height;
    for (Node* node : elements) {
        auto* protocol = dynamic_cast<LayoutParameterProtocol*>(node);
        if (!protocol) continue;
        auto* parameter = dynamic_cast<LinearLayoutParameter*>(protocol->getLayoutParameter());
        if (!parameter) continue;
        const Vec2 ap = node->getAnchorPoint();
        const Size cs = node->getContentSize();
        float x;
        switch (parameter->getGravity()) {
            case Gravity::RIGHT:
                x = layoutSize.width - (1.0f - ap.x) * cs.width;
                break;
            case Gravity::CENTER_HORIZONTAL:
                x = layoutSize.width * 0.5f - (0.5f - ap.x) * cs.width;
                break;
            default:
                x = ap.x * cs.width;
                break;
        }
        float y = topBoundary - (1.0f - ap.y) * cs.height;
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        node->setPosition(Vec2(x, y));
        topBoundary = node->getPosition().y - ap.y * cs.height - margin.bottom;
    }
}

// --- relative ------------------------------------------------------------------------------------

RelativeLayoutManager* RelativeLayoutManager::create() { return createAutoreleased<RelativeLayoutManager>(); }

void RelativeLayoutManager::collectWidgets(LayoutProtocol* layout) {
    for (Node* node : layout->getLayoutElements()) {
        auto* child = dynamic_cast<Widget*>(node);
        if (!child) continue;
        // A widget whose current parameter is of another kind is neither counted
        // nor placed.
        auto* parameter = dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter());
        if (!parameter) continue;
        parameter->_put = false;
        ++_unplacedCount;
        _widgetChildren.pushBack(child);
        _widgetsByRelativeName.emplace(parameter->getRelativeName(), child);  // the first of a name wins
    }
}

void RelativeLayoutManager::doLayout(LayoutProtocol* layout) {
    collectWidgets(layout);
    while (_unplacedCount > 0) {
        bool placedAny = false;
        bool waiting = false;
        for (Widget* child : _widgetChildren) {
            _widget = child;
            auto* parameter = dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter());
            if (!parameter || parameter->_put) continue;
            if (!calculateFinalPositionWithRelativeWidget(layout)) {
                waiting = true;
                continue;
            }
            calculateFinalPositionWithRelativeAlign();
            child->setPosition(Vec2(_finalPositionX, _finalPositionY));
            parameter->_put = true;
            placedAny = true;
        }
        --_unplacedCount;
        if (!placedAny || !waiting) break;
    }
    _unplacedCount = 0;
    _widgetChildren.clear();
    _widgetsByRelativeName.clear();
    _widget = nullptr;
    _relativeWidgetLP = nullptr;
}

Widget* RelativeLayoutManager::getRelativeWidget(Widget* widget) {
    _relativeWidgetLP = nullptr;
    auto* parameter = dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
    const std::string& name = parameter->getRelativeToWidgetName();
    if (name.empty()) return nullptr;
    const auto found = _widgetsByRelativeName.find(name);
    if (found == _widgetsByRelativeName.end()) return nullptr;
    _relativeWidgetLP = dynamic_cast<RelativeLayoutParameter*>(found->second->getLayoutParameter());
    return found->second;
}

bool RelativeLayoutManager::calculateFinalPositionWithRelativeWidget(LayoutProtocol* layout) {
    const Vec2 ap = _widget->getAnchorPoint();
    const Size cs = _widget->getContentSize();
    _finalPositionX = 0.0f;
    _finalPositionY = 0.0f;
    Widget* relative = getRelativeWidget(_widget);
    auto* parameter = dynamic_cast<RelativeLayoutParameter*>(_widget->getLayoutParameter());
    const Align align = parameter->getAlign();
    const Size ls = layout->getLayoutContentSize();
    const int value = static_cast<int>(align);
    if (value >= static_cast<int>(Align::ABOVE_ALIGN_LEFT) && value <= static_cast<int>(Align::BELOW_ALIGN_RIGHT)) {
        if (!relative) return true;
        if (_relativeWidgetLP && !_relativeWidgetLP->_put) return false;
    }
    float rl = 0, rr = 0, rb = 0, rt = 0, rw = 0, rh = 0;
    if (relative) {
        rl = relative->getLeftBoundary();
        rr = relative->getRightBoundary();
        rb = relative->getBottomBoundary();
        rt = relative->getTopBoundary();
        rw = relative->getContentSize().width;
        rh = relative->getContentSize().height;
    }
    float& x = _finalPositionX;
    float& y = _finalPositionY;
    switch (align) {
        case Align::NONE:
        case Align::PARENT_TOP_LEFT:
            x = ap.x * cs.width;
            y = ls.height - (1.0f - ap.y) * cs.height;
            break;
        case Align::PARENT_TOP_CENTER:
            x = ls.width * 0.5f - (0.5f - ap.x) * cs.width;
            y = ls.height - (1.0f - ap.y) * cs.height;
            break;
        case Align::PARENT_TOP_RIGHT:
            x = ls.width - (1.0f - ap.x) * cs.width;
            y = ls.height - (1.0f - ap.y) * cs.height;
            break;
        case Align::PARENT_LEFT_CENTER:
            x = ap.x * cs.width;
            y = ls.height * 0.5f - (0.5f - ap.y) * cs.height;
            break;
        case Align::PARENT_CENTER:
            x = ls.width * 0.5f - (0.5f - ap.x) * cs.width;
            y = ls.height * 0.5f - (0.5f - ap.y) * cs.height;
            break;
        case Align::PARENT_RIGHT_CENTER:
            x = ls.width - (1.0f - ap.x) * cs.width;
            y = ls.height * 0.5f - (0.5f - ap.y) * cs.height;
            break;
        case Align::PARENT_BOTTOM_LEFT:
            x = ap.x * cs.width;
            y = ap.y * cs.height;
            break;
        case Align::PARENT_BOTTOM_CENTER:
            x = ls.width * 0.5f - (0.5f - ap.x) * cs.width;
            y = ap.y * cs.height;
            break;
        case Align::PARENT_BOTTOM_RIGHT:
            x = ls.width - (1.0f - ap.x) * cs.width;
            y = ap.y * cs.height;
            break;
        case Align::ABOVE_ALIGN_LEFT:
            x = rl + ap.x * cs.width;
            y = rt + ap.y * cs.height;
            break;
        case Align::ABOVE_CENTER:
            x = rl + rw * 0.5f + ap.x * cs.width - cs.width * 0.5f;
            y = rt + ap.y * cs.height;
            break;
        case Align::ABOVE_ALIGN_RIGHT:
            x = rr - (1.0f - ap.x) * cs.width;
            y = rt + ap.y * cs.height;
            break;
        case Align::LEFT_OF_ALIGN_TOP:
            x = rl - (1.0f - ap.x) * cs.width;
            y = rt - (1.0f - ap.y) * cs.height;
            break;
        case Align::LEFT_OF_CENTER:
            x = rl - (1.0f - ap.x) * cs.width;
            y = rb + rh * 0.5f + ap.y * cs.height - cs.height * 0.5f;
            break;
        case Align::LEFT_OF_ALIGN_BOTTOM:
            x = rl - (1.0f - ap.x) * cs.width;
            y = rb + ap.y * cs.height;
            break;
        case Align::RIGHT_OF_ALIGN_TOP:
            x = rr + ap.x * cs.width;
            y = rt - (1.0f - ap.y) * cs.height;
            break;
        case Align::RIGHT_OF_CENTER:
            x = rr + ap.x * cs.width;
            y = rb + rh * 0.5f + ap.y * cs.height - cs.height * 0.5f;
            break;
        case Align::RIGHT_OF_ALIGN_BOTTOM:
            x = rr + ap.x * cs.width;
            y = rb + ap.y * cs.height;
            break;
        case Align::BELOW_ALIGN_LEFT:
            x = rl + ap.x * cs.width;
            y = rb - (1.0f - ap.y) * cs.height;
            break;
        case Align::BELOW_CENTER:
            x = rl + rw * 0.5f + ap.x * cs.width - cs.width * 0.5f;
            y = rb - (1.0f - ap.y) * cs.height;
            break;
        case Align::BELOW_ALIGN_RIGHT:
            x = rr - (1.0f - ap.x) * cs.width;
            y = rb - (1.0f - ap.y) * cs.height;
            break;
    }
    return true;
}

void RelativeLayoutManager::calculateFinalPositionWithRelativeAlign() {
    auto* parameter = dynamic_cast<RelativeLayoutParameter*>(_widget->getLayoutParameter());
    const Margin& m = parameter->getMargin();
    float& x = _finalPositionX;
    float& y = _finalPositionY;
    switch (parameter->getAlign()) {
        case Align::NONE:
        case Align::PARENT_TOP_LEFT:
        case Align::RIGHT_OF_ALIGN_TOP:
        case Align::BELOW_ALIGN_LEFT:
            x += m.left;
            y -= m.top;
            break;
        case Align::PARENT_TOP_CENTER:
        case Align::BELOW_CENTER:
            y -= m.top;
            break;
        case Align::PARENT_TOP_RIGHT:
        case Align::LEFT_OF_ALIGN_TOP:
        case Align::BELOW_ALIGN_RIGHT:
            x -= m.right;
            y -= m.top;
            break;
        case Align::PARENT_LEFT_CENTER:
        case Align::RIGHT_OF_CENTER:
            x += m.left;
            break;
        case Align::PARENT_CENTER:
            break;
        case Align::PARENT_RIGHT_CENTER:
        case Align::LEFT_OF_CENTER:
            x -= m.right;
            break;
        case Align::PARENT_BOTTOM_LEFT:
        case Align::ABOVE_ALIGN_LEFT:
        case Align::RIGHT_OF_ALIGN_BOTTOM:
            x += m.left;
            y += m.bottom;
            break;
        case Align::PARENT_BOTTOM_CENTER:
        case Align::ABOVE_CENTER:
            y += m.bottom;
            break;
        case Align::PARENT_BOTTOM_RIGHT:
        case Align::ABOVE_ALIGN_RIGHT:
        case Align::LEFT_OF_ALIGN_BOTTOM:
            x -= m.right;
            y += m.bottom;
            break;
    }
}

}  // namespace stage2d::ui
