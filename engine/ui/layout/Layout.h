#pragma once

#include "foundation/base/Types.h"
#include "renderer/commands/CustomCommand.h"
#include "renderer/commands/GroupCommand.h"
#include "renderer/gl/StencilStateManager.h"
#include "ui/layout/LayoutProtocol.h"
#include "ui/widget/Widget.h"

#include <functional>

namespace stage2d {
class DrawNode;
class LayerColor;
class LayerGradient;
}  // namespace stage2d

namespace stage2d::ui {

class Scale9Sprite;

// The container widget: clips its subtree to its rectangle, paints a colour,
// a gradient or an image behind its children, places its widget children with
// the manager of its layout type (lazily, from visit, after something marked
// it dirty) and passes the keyboard focus between them.
//
// Clipping: by the stencil buffer (a draw node fills the layout's rectangle;
// nested stencil layouts intersect through the stencil state manager's levels)
// or by the scissor box (nested scissor layouts intersect their boxes).
class Layout : public Widget, public LayoutProtocol {
public:
    enum class Type : int32_t { ABSOLUTE = 0, VERTICAL, HORIZONTAL, RELATIVE };
    enum class ClippingType : int32_t { STENCIL = 0, SCISSOR };
    enum class BackGroundColorType : int32_t { NONE = 0, SOLID, GRADIENT };

    static Layout* create();
    // The object factory's creator for "Layout".
    static Ref* createInstance();

    std::string getDescription() const override;

    // --- background image -------------------------------------------------------
    void setBackGroundImage(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    void removeBackGroundImage();
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return _backGroundScale9Enabled; }
    void setBackGroundImageCapInsets(const Rect& capInsets);
    const Rect& getBackGroundImageCapInsets() const { return _backGroundImageCapInsets; }
    void setBackGroundImageColor(const Color3B& color);
    const Color3B& getBackGroundImageColor() const { return _backGroundImageColor; }
    void setBackGroundImageOpacity(uint8_t opacity);
    uint8_t getBackGroundImageOpacity() const { return _backGroundImageOpacity; }
    const Size& getBackGroundImageTextureSize() const { return _backGroundImageTextureSize; }
    Scale9Sprite* getBackGroundImage() const { return _backGroundImage; }
    const std::string& getBackGroundImageFileName() const { return _backGroundImageFileName; }
    TextureResType getBackGroundImageTextureType() const { return _bgImageTexType; }

    // --- background colour ------------------------------------------------------
    void setBackGroundColorType(BackGroundColorType type);
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color);
    const Color3B& getBackGroundColor() const { return _color; }
    void setBackGroundColor(const Color3B& startColor, const Color3B& endColor);
    const Color3B& getBackGroundStartColor() const { return _gradientStartColor; }
    const Color3B& getBackGroundEndColor() const { return _gradientEndColor; }
    void setBackGroundColorOpacity(uint8_t opacity);
    uint8_t getBackGroundColorOpacity() const { return _colorOpacity; }
    void setBackGroundColorVector(const Vec2& vector);
    const Vec2& getBackGroundColorVector() const { return _alongVector; }

    // --- clipping ---------------------------------------------------------------
    virtual void setClippingEnabled(bool enabled);
    virtual bool isClippingEnabled() const { return _clippingEnabled; }
    void setClippingType(ClippingType type);
    ClippingType getClippingType() const { return _clippingType; }
    // This layout's scissor box in world points, cut to the enclosing clipping
    // layouts' boxes.
    const Rect& getClippingRect();

    // --- layout -----------------------------------------------------------------
    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return _layoutType; }
    virtual void forceDoLayout();
    virtual void requestDoLayout() { _doLayoutDirty = true; }
    void doLayout() override;
    LayoutManager* createLayoutManager() override;
    Size getLayoutContentSize() const override { return getContentSize(); }
    const Vector<Node*>& getLayoutElements() const override { return getChildren(); }

    // --- focus ------------------------------------------------------------------
    void setLoopFocus(bool loop) { _loopFocus = loop; }
    bool isLoopFocus() const { return _loopFocus; }
    void setPassFocusToChild(bool pass) { _passFocusToChild = pass; }
    bool isPassFocusToChild() const { return _passFocusToChild; }
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;

    std::function<int(FocusDirection, Widget*)> passFocusCallback;

    // --- node overrides ---------------------------------------------------------
    void setGlobalZOrder(float globalZOrder) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;

    Layout();

    // Set by scroll views while they handle a touch that began on a widget inside.
    bool _isInterceptTouch = false;
    // Set by whoever hands the focus search into this layout; cleared by it.
    bool _isFocusPassing = false;

protected:
    // A child that leaves, by whichever removal, asks for a new layout.
    void childLeft(Node* child, const Vector<Node*>& list) override;
    ~Layout() override;

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copyClassProperties(Widget* model) override;

    // --- focus helpers ------------------------------------------------------------
    Widget* passFocusToChild(FocusDirection direction, Widget* current);
    void chooseSearchFunction(FocusDirection direction, Widget* base);
    int findNearestChildWidgetIndex(FocusDirection direction, Widget* base);
    int findFarthestChildWidgetIndex(FocusDirection direction, Widget* base);
    int findFirstFocusEnabledWidgetIndex();
    float calculateNearestDistance(Widget* base);
    float calculateFarthestDistance(Widget* base);
    Vec2 getWorldCenterPoint(Widget* widget) const;
    Size getChildrenTotalLayoutSize() const;
    Widget* findFirstNonLayoutWidget();
    bool checkFocusEnabledChild() const;
    Widget* getChildWidgetByIndex(ssize_t index) const;
    Widget* findFocusEnabledChildWidgetByIndex(ssize_t index);
    Widget* getPreviousFocusedWidget(FocusDirection direction, Widget* current);
    Widget* getNextFocusedWidget(FocusDirection direction, Widget* current);
    bool isLastWidgetInContainer(Widget* widget, FocusDirection direction) const;
    bool isWidgetAncestorSupportLoopFocus(Widget* widget, FocusDirection direction) const;
    // Whether the walk over this layout's children wraps around at its ends.
    virtual bool loopsFocus() const { return _loopFocus; }
    ssize_t getIndexOfChild(Widget* child) const;
    Widget* treatCandidate(FocusDirection direction, Widget* current, Widget* candidate, bool forward);

private:
    // The search for the next focused widget, while this layout runs it.
    Widget* searchNextFocusedWidget(FocusDirection direction, Widget* current);
    bool _searchingFocus = false;
    void supplyTheLayoutParameterLackToChild(Widget* child);
    void addBackGroundImage();
    void setStencilClippingSize();
    void stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void onBeforeVisitScissor();
    void onAfterVisitScissor();

    BackGroundColorType _colorType = BackGroundColorType::NONE;
    bool _backGroundScale9Enabled = false;
    Scale9Sprite* _backGroundImage = nullptr;  // retained
    std::string _backGroundImageFileName;
    Rect _backGroundImageCapInsets;
    TextureResType _bgImageTexType = TextureResType::LOCAL;
    Size _backGroundImageTextureSize;
    Color3B _backGroundImageColor = Color3B::WHITE;
    uint8_t _backGroundImageOpacity = 255;
    LayerColor* _colorRender = nullptr;        // retained
    LayerGradient* _gradientRender = nullptr;  // retained
    Color3B _color = Color3B::WHITE;
    Color3B _gradientStartColor = Color3B::WHITE;
    Color3B _gradientEndColor = Color3B::WHITE;
    Vec2 _alongVector{0.0f, -1.0f};
    uint8_t _colorOpacity = 255;
    bool _clippingEnabled = false;
    Type _layoutType = Type::ABSOLUTE;
    ClippingType _clippingType = ClippingType::STENCIL;
    DrawNode* _clippingStencil = nullptr;
    StencilStateManager _stencilStateManager;
    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCmdStencil;
    CustomCommand _afterDrawStencilCmd;
    CustomCommand _afterVisitCmdStencil;
    bool _scissorOldState = false;
    Rect _clippingOldRect;
    Rect _clippingRect;
    bool _clippingRectDirty = true;
    CustomCommand _beforeVisitCmdScissor;
    CustomCommand _afterVisitCmdScissor;
    bool _doLayoutDirty = true;
    bool _loopFocus = false;
    bool _passFocusToChild = true;
};

}  // namespace stage2d::ui
