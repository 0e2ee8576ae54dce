#pragma once

#include "foundation/base/Ref.h"
#include "foundation/base/Vector.h"
#include "ui/widget/Widget.h"

#include <cstddef>
#include <vector>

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
// Names are resolved once per layout, through an index of the first widget of
// each name that grows as the first pass walks the widgets (a widget naming
// one further on is resolved after it), and the passes stop as soon as one
// places nothing, since every later one would place nothing either.
class RelativeLayoutManager : public LayoutManager {
public:
    static RelativeLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;

private:
    // A widget of the layout with its parameter, the index of the widget it is
    // placed against (-1: none), and its state in this layout.
    struct Entry {
        Widget* widget;
        RelativeLayoutParameter* parameter;
        std::ptrdiff_t relative;
        std::size_t targetHash;  // of the name it is placed against
        bool resolved;           // `relative` is final
        bool placed;
    };

    // False while the widget waits for its sibling; else the position before margins.
    bool positionAgainstRelative(const Entry& entry, const Size& layoutSize, Vec2* position) const;
    static void applyMargin(const RelativeLayoutParameter& parameter, Vec2* position);
    // Places the entry when it can; true when it did.
    bool place(Entry& entry, const Size& layoutSize);

    // Only for the pass: the layout's children do not change during it.
    std::vector<Entry> _entries;
};

}  // namespace stage2d::ui
