/*
 * Keeps an item's callback and its enabled and selected flags, and runs the callback on
 * activation. Target and selector pairs pass through wrap, so they land in the same slot as a
 * plain callback and replace it. An enabled item runs the callback first, then sends a click event
 * to the script engine if its script type is Lua.
 */
#include "menu/MenuItem.h"

#include "foundation/base/StringUtils.h"
#include "foundation/script/ScriptEngineManager.h"
#include "foundation/script/ScriptEngineProtocol.h"
#include "foundation/script/ScriptEvent.h"

namespace stage2d {

MenuItem* MenuItem::create() { return create(MenuCallback()); }

MenuItem* MenuItem::create(const MenuCallback& callback) {
    auto* item = new MenuItem();
    item->initWithCallback(callback);
    item->autorelease();
    return item;
}

MenuItem* MenuItem::create(Ref* target, SEL_MENU selector) { return create(wrap(target, selector)); }

MenuCallback MenuItem::wrap(Ref* target, SEL_MENU selector) {
    // A missing half gives an empty callback, which activate skips. The target is captured as a
    // bare pointer, so it must stay alive as long as the callback can run.
    if (target == nullptr || selector == nullptr) return MenuCallback();
    return [target, selector](Ref* sender) { (target->*selector)(sender); };
}

bool MenuItem::initWithCallback(const MenuCallback& callback) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    _enabled = true;
    _selected = false;
    return true;
}

bool MenuItem::initWithTarget(Ref* target, SEL_MENU selector) { return initWithCallback(wrap(target, selector)); }

void MenuItem::setTarget(Ref* target, SEL_MENU selector) { _callback = wrap(target, selector); }

std::string MenuItem::getDescription() const { return StringUtils::format("<MenuItem | tag = %d>", getTag()); }

Rect MenuItem::rect() const {
    // Position (100, 50), size 80 by 20 and a centred anchor give a box starting at (60, 40).
    // Scale is not applied.
    const Vec2& position = getPosition();
    const Size& size = getContentSize();
    const Vec2& anchor = getAnchorPoint();
    return Rect(position.x - size.width * anchor.x, position.y - size.height * anchor.y, size.width, size.height);
}

void MenuItem::activate() {
    if (!_enabled) return;
    if (_callback) _callback(this);
    if (_scriptType == static_cast<int>(ScriptType::LUA)) {
        ScriptEngineProtocol* engine = ScriptEngineManager::installedScriptEngine();
        if (engine == nullptr) return;
        // The data and the event live on the stack, valid only until sendEvent returns.
        ScriptObjectEventData data{this, nullptr};
        ScriptEvent event(ScriptEventKind::MENU_CLICKED, &data);
        engine->sendEvent(&event);
    }
}

void MenuItem::selected() { _selected = true; }

void MenuItem::unselected() { _selected = false; }

void MenuItem::setEnabled(bool enabled) { _enabled = enabled; }

}  // namespace stage2d
