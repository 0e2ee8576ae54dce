#pragma once

#include <functional>
#include <string>

namespace stage2d {

class EventCustom;
class EventListenerCustom;
class ProjectConfig;

namespace player {
class PlayerMenuItem;
class PlayerMenuServiceProtocol;
}  // namespace player

// What the View menu asks of the player window.
struct ViewMenuActions {
    // Starts the program again with the project's configuration.
    std::function<void()> relaunch;
    // The frame scale and the view's zoom factor, at once.
    std::function<void(float)> setZoom;
    // Ends the director (a "CLOSE_MENU" or "EXIT_MENU" click).
    std::function<void()> end;
    // A dropped project was adopted: its folders go first in the search paths.
    std::function<void(const ProjectConfig&)> adoptProject;
};

// The player window's "View" menu: one item per screen-size preset, the two
// orientations, four zoom levels and "Refresh", built through the menu
// service; and the two listeners (priority 1 on the director's dispatcher)
// that carry out its clicks ("APP.EVENT") and adopt a project folder dropped
// on the window ("APP.EVENT.DROP"). Size, orientation and refresh relaunch
// the program; zoom changes at once. Main thread only; the listeners go with
// the object.
class ViewMenu {
public:
    ViewMenu(ProjectConfig* project, player::PlayerMenuServiceProtocol* menus, ViewMenuActions actions);
    ~ViewMenu();
    ViewMenu(const ViewMenu&) = delete;
    ViewMenu& operator=(const ViewMenu&) = delete;

    void onMenuEvent(EventCustom* event);
    void onDrop(EventCustom* event);

private:
    void build();
    void removeListeners();

    ProjectConfig* _project;
    player::PlayerMenuServiceProtocol* _menus;
    ViewMenuActions _actions;
    player::PlayerMenuItem* _scaleItems[4] = {};  // 100, 75, 50, 25
    EventListenerCustom* _menuListener = nullptr;
    EventListenerCustom* _dropListener = nullptr;
    EventListenerCustom* _resetListener = nullptr;
};

}  // namespace stage2d
