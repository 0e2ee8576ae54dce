#pragma once

#include "foundation/base/Ref.h"
#include "foundation/base/Vector.h"
#include "ui/widget/Widget.h"

#include <string>
#include <unordered_map>

namespace stage2d::ui {

class LayoutProtocol;

// Places the children of a layout by their layout parameters; made afresh for
// every layout pass. Managers only move children, never resize them.
class LayoutManager : public Ref {
public:
    ~LayoutManager() override = default;
    virtual void doLayout(LayoutProtocol* layout) = 0;
};

// A row from the left edge, each widget's cross position by its gravity.
class LinearHorizontalLayoutManager : public LayoutManager {
public:
    static LinearHorizontalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;
};

// A column from the top edge, each widget's cross position by its gravity.
class LinearVerticalLayoutManager : public LayoutManager {
public:
    static LinearVerticalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;
};

// Widgets aligned to the parent or to a sibling named by its relative name. A
// widget whose sibling is not placed yet waits for a later pass; there are at
// most as many passes as widgets, so a cycle leaves its widgets where they were.
// Names are found through an index made once per layout pass (the first
// widget of each name), and the passes stop as soon as one places nothing,
// since every later one would place nothing either.
class RelativeLayoutManager : public LayoutManager {
public:
    static RelativeLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;

private:
    void collectWidgets(LayoutProtocol* layout);
    Widget* getRelativeWidget(Widget* widget);
    bool calculateFinalPositionWithRelativeWidget(LayoutProtocol* layout);
    void calculateFinalPositionWithRelativeAlign();

    ssize_t _unplacedCount = 0;
    Vector<Widget*> _widgetChildren;
    std::unordered_map<std::string, Widget*> _widgetsByRelativeName;
    Widget* _widget = nullptr;
    float _finalPositionX = 0.0f;
    float _finalPositionY = 0.0f;
    RelativeLayoutParameter* _relativeWidgetLP = nullptr;
};

}  // namespace stage2d::ui
