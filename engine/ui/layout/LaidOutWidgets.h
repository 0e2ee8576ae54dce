#pragma once
// The widgets among a layout's elements, each with its current layout
// parameter, as the layout managers walk them.
//
// A pass over many children is bound by memory, not by arithmetic: each child
// and its parameter are objects of their own, far apart, and a pass reads a
// few fields of each. Walking them one by one waits for memory several times
// per child, so the cost per child grows once the children no longer fit in
// the caches. The walk therefore asks for what it will read some children
// ahead, in stages (the child; then, cast, the fields a pass reads and the
// slot of its parameter; then the parameter; then whatever the caller's
// look-ahead asks for), and works on the current child meanwhile. Prefetching
// changes no result, only the order in which memory is fetched.

#include <cstddef>
#include <type_traits>

#include "foundation/base/Vector.h"
#include "scene/node/Node.h"
#include "ui/widget/Widget.h"

namespace stage2d::ui {

class LaidOutWidgets {
public:
    // Calls fn(widget, parameter) for every element that is a widget, in
    // order; `parameter` is its current layout parameter (may be null). The
    // elements must not change during the walk.
    template <class Fn>
    static void forEach(const Vector<Node*>& elements, Fn&& fn) {
        forEach<LinearLayoutParameter>(
            elements, [](Widget*, LayoutParameter*) { return 0; },
            [&fn](Widget* widget, LayoutParameter* parameter, int) { fn(widget, parameter); });
    }

    // The same with a look-ahead: ahead(widget, parameter) runs one stage
    // before fn for the same widget, once its parameter has arrived, and its
    // result is handed to fn(widget, parameter, result). It may ask for memory
    // that fn will read (a slot of a table, say) and compute what that needs.
    // `Parameter` is the parameter class whose size is asked for.
    template <class Parameter, class Ahead, class Fn>
    static void forEach(const Vector<Node*>& elements, Ahead&& ahead, Fn&& fn) {
        using Token = std::invoke_result_t<Ahead&, Widget*, LayoutParameter*>;
        const std::size_t count = elements.size();
        Widget* widgets[kRing] = {};
        LayoutParameter* parameters[kRing] = {};
        Token tokens[kRing] = {};
        // Stage s works on the element s steps ahead of the one fn gets.
        for (std::size_t i = 0; i < count + kStages * kStep; ++i) {
            if (i < count) __builtin_prefetch(elements.at(i));  // its type, for the cast
            if (const std::size_t at = i - kStep; i >= kStep && at < count) {
                Widget* widget = dynamic_cast<Widget*>(elements.at(at));
                widgets[at % kRing] = widget;
                if (widget) prefetch(widget);
            }
            if (const std::size_t at = i - 2 * kStep; i >= 2 * kStep && at < count) {
                if (Widget* widget = widgets[at % kRing]) {
                    LayoutParameter* parameter = widget->_layoutParameter;
                    parameters[at % kRing] = parameter;
                    if (parameter) prefetch(parameter, sizeof(Parameter));
                }
            }
            if (const std::size_t at = i - 3 * kStep; i >= 3 * kStep && at < count) {
                if (Widget* widget = widgets[at % kRing]) {
                    tokens[at % kRing] = ahead(widget, parameters[at % kRing]);
                }
            }
            if (const std::size_t at = i - kStages * kStep; i >= kStages * kStep) {
                if (Widget* widget = widgets[at % kRing]) fn(widget, parameters[at % kRing], tokens[at % kRing]);
            }
        }
    }

    // Asks for what a pass reads of a widget, and of a parameter; neither is read.
    static void prefetch(const Widget* widget) {
        __builtin_prefetch(widget);
        __builtin_prefetch(&widget->_position);
        __builtin_prefetch(&widget->_anchorPoint);
        __builtin_prefetch(&widget->_contentSize);
        __builtin_prefetch(&widget->_running);
        __builtin_prefetch(&widget->_layoutParameter);
    }
    // `size` bytes from the parameter, every line they touch.
    static void prefetch(const LayoutParameter* parameter, std::size_t size) {
        const char* bytes = reinterpret_cast<const char*>(parameter);
        for (std::size_t offset = 0; offset < size; offset += kLine) __builtin_prefetch(bytes + offset);
        __builtin_prefetch(bytes + size - 1);
    }

private:
    static constexpr std::size_t kLine = 64;
    static constexpr std::size_t kStep = 8;
    static constexpr std::size_t kStages = 4;
    static constexpr std::size_t kRing = (kStages + 1) * kStep;
};

}  // namespace stage2d::ui
