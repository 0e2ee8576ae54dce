// The shell's objects that make listeners for themselves (the drawn menu bar,
// the View menu): a script may remove every listener of the dispatcher, theirs
// included, and free them; when the owner later takes out what it still names,
// it must not take out the listeners made since, one of which may lie where a
// freed one was.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/shell/MenuBar.h"
#include "app/shell/PlayerMenuService.h"
#include "app/shell/ProjectConfig.h"
#include "app/shell/ViewMenu.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/EventListenerMouse.h"
#include "core/base/EventListenerTouch.h"
#include "engine/ui/UiTestSupport.h"
#include "support/FreedMemory.h"

namespace stage2d {
namespace {

// What the owners need.
struct Shell {
    player::PlayerMenuServiceLinux menus;
    ProjectConfig project;
};

struct OwnedListeners {
    const char* name;
    // Makes the owner; the result is the owner's later use (its going).
    std::function<std::function<void()>(Shell& shell)> makeOwner;
    // One listener of each kind the owner makes.
    std::function<std::vector<EventListener*>()> makeLike;
};

EventListenerCustom* customListener(const char* name) {
    return EventListenerCustom::create(name, [](EventCustom*) {});
}

EventListenerTouchOneByOne* touchListener() {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->touchBegan = [](Touch*, Event*) { return false; };
    return listener;
}

EventListenerKeyboard* keyListener() {
    auto* listener = EventListenerKeyboard::create();
    listener->keyReleased = [](EventKeyboard::KeyCode, Event*) {};
    return listener;
}

const OwnedListeners kOwners[] = {
    {"TheMenuBar",
     [](Shell& shell) -> std::function<void()> {
         MenuBar* bar = MenuBar::create(&shell.menus);
         bar->retain();
         bar->attach();
         return [bar] {
             bar->detach();
             bar->release();
         };
     },
     [] {
         return std::vector<EventListener*>{touchListener(), EventListenerMouse::create(), keyListener(),
                                            customListener("director_reset")};
     }},
    {"TheViewMenu",
     [](Shell& shell) -> std::function<void()> {
         auto view = std::make_shared<ViewMenu>(&shell.project, &shell.menus, ViewMenuActions{});
         return [view]() mutable { view.reset(); };
     },
     [] { return std::vector<EventListener*>{customListener("APP.EVENT")}; }},
};

void PrintTo(const OwnedListeners& owner, std::ostream* out) { *out << owner.name; }

class ListenersRemovedUnderTheirOwners : public test::UiSceneTest,
                                         public testing::WithParamInterface<OwnedListeners> {};

TEST_P(ListenersRemovedUnderTheirOwners, TheOwnerLeavesLaterListenersAlone) {
    Shell shell;
    std::function<void()> ownersGoing = GetParam().makeOwner(shell);
    EventDispatcher* dispatcher = director->getEventDispatcher();
    dispatcher->removeAllEventListeners();  // as cc.Director's dispatcher does for a script
    PoolManager::getInstance()->getCurrentPool()->clear();
    test::letFreedMemoryBeReused();
    std::vector<EventListener*> later;
    for (int i = 0; i < 32; ++i) {
        for (EventListener* listener : GetParam().makeLike()) {
            listener->retain();
            dispatcher->addEventListenerWithFixedPriority(listener, 1);
            later.push_back(listener);
        }
    }
    ownersGoing();
    for (EventListener* listener : later) {
        EXPECT_TRUE(listener->isRegistered());
        dispatcher->removeEventListener(listener);
        listener->release();
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, ListenersRemovedUnderTheirOwners, testing::ValuesIn(kOwners),
                         [](const testing::TestParamInfo<OwnedListeners>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace stage2d
