/*
 * Fills a menu from the project's current frame settings and turns clicks and dropped folders into
 * changes of that project. The constructor builds the items and registers the listeners; from then
 * on control arrives through onMenuEvent and onDrop, which change the shared ProjectConfig first
 * and then call the matching action, so that the action sees the new values. A click is recognised
 * by the item's id, so the ids made in build and the tests in onMenuEvent must stay in step. The
 * listeners capture the object and are removed on a director reset or in the destructor, whichever
 * comes first.
 */
#include "app/shell/ViewMenu.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <cstring>

#include "app/shell/AppEvent.h"
#include "app/shell/ConfigParser.h"
#include "app/shell/DeviceInfo.h"
#include "app/shell/MenuTextTable.h"
#include "app/shell/PlayerMenuService.h"
#include "app/shell/ProjectConfig.h"
#include "app/shell/ScreenSizePresets.h"
#include "core/base/EventListenerCustom.h"
#include "foundation/formats/JsonDocument.h"
#include "platform/FileUtils.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"

namespace stage2d {

namespace {

constexpr const char* kViewMenu = "VIEW_MENU";
// These prefixes are joined with a number to make an id and stripped again on a click:
// "VIEW_SCALE_MENU_75" is the 75% zoom, "VIEWSIZE_ITEM_MENU_2" the preset with index 2.
constexpr const char* kScalePrefix = "VIEW_SCALE_MENU_";
constexpr const char* kSizePrefix = "VIEWSIZE_ITEM_MENU_";

std::string menuText(const std::string& key) {
    return MenuTextTable::getInstance()->getText(DeviceInfo::getInstance()->getLanguage(), key);
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The decimal integer after `prefix`; false when there is none.
bool numberAfter(const std::string& id, const char* prefix, long& number) {
    // The caller must have checked the prefix with startsWith: substr throws when the id is
    // shorter than the prefix.
    const std::string digits = id.substr(std::char_traits<char>::length(prefix));
    if (digits.empty()) return false;
    char* end = nullptr;
    number = std::strtol(digits.c_str(), &end, 10);
    // The number must reach the end of the text: "75" is accepted, "75x" and "SEP" are not. The
    // output may have been written even when the result is false.
    return end != nullptr && *end == '\0';
}

}  // namespace

// The project is kept as a plain pointer and used by later events, so it must outlive this object.
// Both pointers are used at once by build and must not be null.
ViewMenu::ViewMenu(ProjectConfig* project, player::PlayerMenuServiceProtocol* menus, ViewMenuActions actions)
    : _project(project), _menus(menus), _actions(std::move(actions)) {
    build();
}

ViewMenu::~ViewMenu() { removeListeners(); }

void ViewMenu::removeListeners() {
    // The three pointers are set and cleared together, so one test covers them. It makes a second
    // call harmless, as when the destructor runs after a director reset.
    if (_menuListener == nullptr) return;
    EventListenerCustom* const held[] = {_menuListener, _dropListener, _resetListener};
    _menuListener = _dropListener = _resetListener = nullptr;
    for (EventListenerCustom* listener : held) {
        // The director may already be gone when the menu is destroyed, and then there is no
        // dispatcher to ask. The release below gives back the hold taken in build in either case.
        if (Director::hasInstance()) Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
        listener->release();
    }
}

void ViewMenu::build() {
    _menus->addItem(kViewMenu, menuText("View"));
    const auto add = [this](const std::string& id, const std::string& title) {
        return _menus->addItem(id, title, kViewMenu, player::PlayerMenuServiceProtocol::MAX_ORDER);
    };

    ScreenSizePresets* presets = ScreenSizePresets::getInstance();
    // When the project's frame size matches no preset index, the loop leaves the presets
    // unchecked.
    const int current = presets->findScreenSize(_project->getFrameSize());
    for (int i = 0; i < presets->getScreenSizeCount(); ++i) {
        player::PlayerMenuItem* item = add(kSizePrefix + std::to_string(i), presets->getScreenSize(i).title);
        if (item != nullptr && i == current) item->setChecked(true);
    }

    add("DIRECTION_MENU_SEP", "-");
    if (player::PlayerMenuItem* item = add("DIRECTION_PORTRAIT_MENU", menuText("Portrait")))
        item->setChecked(_project->isFramePortrait());
    if (player::PlayerMenuItem* item = add("DIRECTION_LANDSCAPE_MENU", menuText("Landscape")))
        item->setChecked(_project->isFrameLandscape());

    add("VIEW_SCALE_MENU_SEP", "-");
    const char* percents[4] = {"100", "75", "50", "25"};
    const char* shortcuts[4] = {"super+0", "super+7", "super+6", "super+5"};
    for (int i = 0; i < 4; ++i) {
        // Kept in the order 100, 75, 50, 25, which the index chosen for the check mark below
        // relies on. An entry may be null, hence the tests before each use.
        _scaleItems[i] = add(std::string(kScalePrefix) + percents[i], menuText("Zoom Out") + " (" + percents[i] + "%)");
        if (_scaleItems[i] != nullptr) _scaleItems[i]->setShortcut(shortcuts[i]);
    }
    // A scale of 0.5 gives 50 and index 2. A scale that is none of the listed levels, such as 0.3,
    // falls back to index 0, so the 100% item is checked.
    const int percent = static_cast<int>(_project->getFrameScale() * 100);
    const int checked = percent == 25 ? 3 : percent == 50 ? 2 : percent == 75 ? 1 : 0;
    if (_scaleItems[checked] != nullptr) _scaleItems[checked]->setChecked(true);

    add("REFRESH_MENU_SEP", "-");
    if (player::PlayerMenuItem* item = add("REFRESH_MENU", menuText("Refresh"))) item->setShortcut("super+r");

    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    _menuListener = EventListenerCustom::create("APP.EVENT", [this](EventCustom* event) { onMenuEvent(event); });
    dispatcher->addEventListenerWithFixedPriority(_menuListener, 1);
    _dropListener = EventListenerCustom::create("APP.EVENT.DROP", [this](EventCustom* event) { onDrop(event); });
    dispatcher->addEventListenerWithFixedPriority(_dropListener, 1);
    // The director removes every listener when it resets: these go first.
    _resetListener = EventListenerCustom::create("director_reset", [this](EventCustom*) { removeListeners(); });
    dispatcher->addEventListenerWithFixedPriority(_resetListener, 1);
    // Held: a script may remove every listener (freeing the dispatcher's hold)
    // while the menu still names these for its own removal.
    for (EventListenerCustom* listener : {_menuListener, _dropListener, _resetListener}) listener->retain();
}

void ViewMenu::onMenuEvent(EventCustom* event) {
    auto* appEvent = dynamic_cast<AppEvent*>(event);
    if (appEvent == nullptr) return;
    // Read without recursion, up to the text's first zero byte: the text is
    // whatever the event's sender put in it.
    rapidjson::Document data;
    const char* text = appEvent->getDataString().c_str();
    if (!formats::readJsonDocument(data, text, std::strlen(text)) || !data.IsObject()) return;
    const auto name = data.FindMember("name");
    // Other events can share this event name. The test comes before the user data is cast, because
    // only a click is expected to carry a menu item there, and the static cast cannot verify it.
    if (name == data.MemberEnd() || !name->value.IsString() || std::string(name->value.GetString()) != "menuClicked")
        return;
    auto* item = static_cast<player::PlayerMenuItem*>(appEvent->getUserData());
    // Choosing the zoom, size or orientation that is already checked does nothing, which avoids a
    // needless relaunch.
    if (item == nullptr || item->isChecked()) return;
    const auto idMember = data.FindMember("data");
    if (idMember == data.MemberEnd() || !idMember->value.IsString()) return;
    const std::string id = idMember->value.GetString();

    long number = 0;
    if (id == "CLOSE_MENU" || id == "EXIT_MENU") {
        if (_actions.end) _actions.end();
    } else if (id == "REFRESH_MENU") {
        if (_actions.relaunch) _actions.relaunch();
    } else if (startsWith(id, kScalePrefix)) {
        // The separator "VIEW_SCALE_MENU_SEP" has this prefix too; its ending is no number, so it
        // is turned away here.
        if (!numberAfter(id, kScalePrefix, number)) return;
        const float scale = static_cast<float>(number) / 100.0f;
        _project->setFrameScale(scale);
        if (_actions.setZoom) _actions.setZoom(scale);
        // Zoom takes effect without a relaunch, so the marks are moved by hand: the four items are
        // cleared, then the clicked one is set.
        for (player::PlayerMenuItem* scaleItem : _scaleItems) {
            if (scaleItem != nullptr) scaleItem->setChecked(false);
        }
        item->setChecked(true);
    } else if (startsWith(id, kSizePrefix)) {
        ScreenSizePresets* presets = ScreenSizePresets::getInstance();
        // The index comes from the event's text, so it is checked against the preset count before
        // it is used and narrowed to int.
        if (!numberAfter(id, kSizePrefix, number) || number < 0 || number >= presets->getScreenSizeCount()) return;
        const ScreenSizeEntry entry = presets->getScreenSize(static_cast<int>(number));
        const float w = static_cast<float>(entry.width);
        const float h = static_cast<float>(entry.height);
        // The preset's sides are swapped for a landscape project: an entry of 640 by 960 becomes
        // 960 by 640, and the orientation is kept.
        _project->setFrameSize(_project->isFrameLandscape() ? Size(h, w) : Size(w, h));
        if (_actions.relaunch) _actions.relaunch();
    } else if (id == "DIRECTION_PORTRAIT_MENU") {
        _project->makeFramePortrait();
        if (_actions.relaunch) _actions.relaunch();
    } else if (id == "DIRECTION_LANDSCAPE_MENU") {
        _project->makeFrameLandscape();
        if (_actions.relaunch) _actions.relaunch();
    }
}

void ViewMenu::onDrop(EventCustom* event) {
    auto* appEvent = dynamic_cast<AppEvent*>(event);
    if (appEvent == nullptr) return;
    // A drop of "/games/demo" looks for "/games/demo/config.json". A dropped plain file fails the
    // directory test, and a folder without that file leaves the project untouched.
    const std::string folder = appEvent->getDataString() + "/";
    const std::string file = folder + "config.json";
    FileUtils* files = FileUtils::getInstance();
    if (!files->isDirectoryExist(folder) || !files->isFileExist(file)) return;
    ConfigParser* parser = ConfigParser::readFrom(file);
    _project->setProjectDir(folder);
    _project->setScriptFile(parser->getEntryFile());
    _project->setWritablePath(folder);
    if (_actions.adoptProject) _actions.adoptProject(*_project);
}

}  // namespace stage2d
