#pragma once

#include "foundation/base/Ref.h"
#include "ui/layout/Margin.h"

#include <string>

namespace stage2d::ui {

// How the layout that contains a widget places it: a margin, and per kind a
// gravity (linear layouts) or an alignment (relative layouts). A widget keeps
// one parameter per kind.
class LayoutParameter : public Ref {
public:
    enum class Type : int32_t { NONE = 0, LINEAR = 1, RELATIVE = 2 };

    static LayoutParameter* create();

    void setMargin(const Margin& margin) { _margin = margin; }
    const Margin& getMargin() const { return _margin; }
    Type getLayoutType() const { return _layoutParameterType; }

    // A new parameter of the same class with the same values, autoreleased.
    LayoutParameter* clone();
    virtual LayoutParameter* createCloneInstance();
    // The kind follows the class and is never copied.
    virtual void copyProperties(LayoutParameter* model);

    LayoutParameter() = default;
    ~LayoutParameter() override = default;

protected:
    Margin _margin;
    Type _layoutParameterType = Type::NONE;
};

class LinearLayoutParameter : public LayoutParameter {
public:
    enum class LinearGravity : int32_t {
        NONE = 0,
        LEFT,
        TOP,
        RIGHT,
        BOTTOM,
        CENTER_VERTICAL,
        CENTER_HORIZONTAL,
    };

    static LinearLayoutParameter* create();

    void setGravity(LinearGravity gravity) { _linearGravity = gravity; }
    LinearGravity getGravity() const { return _linearGravity; }

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

    LinearLayoutParameter() { _layoutParameterType = Type::LINEAR; }

private:
    LinearGravity _linearGravity = LinearGravity::NONE;
};

class RelativeLayoutParameter : public LayoutParameter {
public:
    enum class RelativeAlign : int32_t {
        NONE = 0,
        PARENT_TOP_LEFT,
        PARENT_TOP_CENTER,
        PARENT_TOP_RIGHT,
        PARENT_LEFT_CENTER,
        PARENT_CENTER,
        PARENT_RIGHT_CENTER,
        PARENT_BOTTOM_LEFT,
        PARENT_BOTTOM_CENTER,
        PARENT_BOTTOM_RIGHT,
        ABOVE_ALIGN_LEFT,
        ABOVE_CENTER,
        ABOVE_ALIGN_RIGHT,
        LEFT_OF_ALIGN_TOP,
        LEFT_OF_CENTER,
        LEFT_OF_ALIGN_BOTTOM,
        RIGHT_OF_ALIGN_TOP,
        RIGHT_OF_CENTER,
        RIGHT_OF_ALIGN_BOTTOM,
        BELOW_ALIGN_LEFT,
        BELOW_CENTER,
        BELOW_ALIGN_RIGHT,
    };

    static RelativeLayoutParameter* create();

    void setAlign(RelativeAlign align) { _relativeAlign = align; }
    RelativeAlign getAlign() const { return _relativeAlign; }
    // The sibling (by its relative name) this widget is placed against.
    void setRelativeToWidgetName(const std::string& name) { _relativeWidgetName = name; }
    const std::string& getRelativeToWidgetName() const { return _relativeWidgetName; }
    // The name siblings use to refer to this widget.
    void setRelativeName(const std::string& name) { _relativeLayoutName = name; }
    const std::string& getRelativeName() const { return _relativeLayoutName; }

    LayoutParameter* createCloneInstance() override;
    void copyProperties(LayoutParameter* model) override;

    RelativeLayoutParameter() { _layoutParameterType = Type::RELATIVE; }

    // Set by the relative layout manager once it has placed the widget in a pass.
    bool _put = false;

private:
    RelativeAlign _relativeAlign = RelativeAlign::NONE;
    std::string _relativeWidgetName;
    std::string _relativeLayoutName;
};

// How a layout manager reads a node's current parameter without knowing its class.
class LayoutParameterProtocol {
public:
    virtual ~LayoutParameterProtocol() = default;
    virtual LayoutParameter* getLayoutParameter() const = 0;
};

}  // namespace stage2d::ui
