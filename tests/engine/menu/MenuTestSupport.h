/*
 * Sets up a live director, scene and event dispatcher for a menu test and takes them down again,
 * so that touches travel the engine's own dispatch path. A test sends a point in GL space through
 * the fixture, which converts it and dispatches one event; the items it reaches append to the
 * fixture's journal, and the test compares that with the sequence it expects. Log lines go to a
 * list shared by the whole process, emptied before each test.
 */
#pragma once
// A director over a 960 x 640 view with a running scene, an action manager and
// a log relay, and items that write what happens to them into a journal.

#include <string>
#include <vector>

#include "actions/manager/ActionManager.h"
#include "core/base/EventListenerTouch.h"
#include "core/base/EventTouch.h"
#include "core/base/Touch.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "menu/Menu.h"
#include "menu/MenuItem.h"
#include "scene/director/Director.h"
#include "scene/director/EventDispatcher.h"
#include "scene/node/Scene.h"
#include "support/DesignView.h"
#include "support/GLContext.h"

#include <gtest/gtest.h>

namespace stage2d::test {

using Journal = std::vector<std::string>;

// An item of a given size that journals "<name> selected", "<name> unselected"
// and "<name> activated".
class JournalItem : public MenuItem {
public:
    static JournalItem* create(Journal* journal, const std::string& name, const Size& size) {
        auto* item = new JournalItem();
        // The lambda copies the journal's pointer and the name, so the journal must outlive the
        // item.
        item->initWithCallback([journal, name](Ref*) { journal->push_back(name + " activated"); });
        item->_journal = journal;
        item->_name = name;
        item->setContentSize(size);
        // The caller gets no reference of its own: unless a parent or the test holds the item,
        // clearing the current pool frees it.
        item->autorelease();
        return item;
    }
    void selected() override {
        MenuItem::selected();
        _journal->push_back(_name + " selected");
    }
    void unselected() override {
        MenuItem::unselected();
        _journal->push_back(_name + " unselected");
    }

private:
    Journal* _journal = nullptr;
    std::string _name;
};

inline std::vector<std::string>& menuLogLines() {
    static std::vector<std::string> lines;
    return lines;
}

class MenuTest : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        installActionManagerFactory();
        menuLogLines().clear();
        // The lambda captures nothing, so lines go to the static list and not to a member of the
        // fixture.
        setLogRelay([](const char* line) { menuLogLines().emplace_back(line); });
        view = new DesignView();
        director = Director::getInstance();
        director->setOpenGLView(view);
        director->setProjection(Director::Projection::_2D);
        dispatcher = director->getEventDispatcher();
        dispatcher->setEnabled(true);
        scene = Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
    }
    void TearDown() override {
        // Autoreleased nodes go first, while the director and its dispatcher still exist; the view
        // goes after the director that was given it.
        PoolManager::getInstance()->getCurrentPool()->clear();
        if (Director::hasInstance()) Director::getInstance()->release();
        view->release();
        setLogRelay(nullptr);
        setActionRunnerFactory(nullptr);
    }

    // A touch event at a point of the GL space (y up).
    void touch(EventTouch::EventCode code, const Vec2& glPoint) {
        const Vec2 ui = director->convertToUI(glPoint);
        // The same Touch with id 1 serves each event, so a began, its moves and its end form one
        // finger's path.
        touchPoint.setTouchInfo(1, ui.x, ui.y);
        EventTouch event;
        event.setEventCode(code);
        event.setTouches({&touchPoint});
        dispatcher->dispatchEvent(&event);
    }

    static bool logged(const std::string& part) {
        for (const std::string& line : menuLogLines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    DesignView* view = nullptr;
    Director* director = nullptr;
    EventDispatcher* dispatcher = nullptr;
    Scene* scene = nullptr;
    Touch touchPoint;
    Journal journal;
};

}  // namespace stage2d::test
