// Check boxes, radio buttons and radio button groups.
#include "UiTestSupport.h"

#include <functional>

#include "scene/sprite/Sprite.h"
#include "support/ScratchFolder.h"
#include "ui/button/CheckBox.h"
#include "ui/button/RadioButton.h"

namespace stage2d {
namespace {

using test::Pixel;
using ui::CheckBox;
using ui::RadioButton;
using ui::RadioButtonGroup;
using Log = std::vector<std::string>;

// Drives check boxes, radio buttons and radio button groups by simulated taps and direct calls,
// and compares what they report with an expected list. The helpers build widgets whose listeners
// append a line to one shared log, so its order shows how click, selection and group events
// interleave. Buttons are made with radio() first and then handed to group(), and a test clears
// the log between steps so that each comparison covers one action.
class CheckButtonsTest : public test::UiSceneTest {
protected:
    // Writes a white 8 x 8 PNG (64 pixels) and returns its path; a repeated name writes the same
    // file again.
    std::string image(const std::string& name) {
        return test::writePng(folder.file(name), 8, 8, std::vector<Pixel>(64, Pixel{255, 255, 255, 255}));
    }
    // A 40 x 40 radio button at `x`, named, logging its events.
    RadioButton* radio(const std::string& name, float x) {
        RadioButton* button = RadioButton::create(image("back.png"), image("cross.png"));
        // Has to come before the size is set: while the widget adapts to its content, its size
        // follows the 8 x 8 image.
        button->ignoreContentAdaptWithSize(false);
        button->setContentSize(Size(40, 40));
        button->setPosition(Vec2(x, 100));
        button->setName(name);
        // The name is captured by value because the listener outlives the reference passed to
        // radio().
        button->addEventListener([this, name](RadioButton*, RadioButton::EventType type) {
            log.push_back(name + (type == RadioButton::EventType::SELECTED ? " selected" : " unselected"));
        });
        // The same change arrives here as a number: 0 for selected, 1 for unselected.
        button->addWidgetEventListener(
            [this, name](Ref*, int value) { log.push_back(name + " widget " + std::to_string(value)); });
        button->addClickEventListener([this, name](Ref*) { log.push_back(name + " click"); });
        scene->addChild(button);
        return button;
    }
    RadioButtonGroup* group(const std::vector<RadioButton*>& buttons) {
        RadioButtonGroup* g = RadioButtonGroup::create();
        for (RadioButton* b : buttons) g->addRadioButton(b);
        // Attached after the buttons were added, so a group event raised by adding them would not
        // be logged. The buttons' own events would be, since radio() has already attached their
        // listeners.
        g->addEventListener([this](RadioButton* selected, int index, RadioButtonGroup::EventType) {
            log.push_back("group " + (selected ? selected->getName() : std::string("none")) + " " +
                          std::to_string(index));
        });
        g->addWidgetEventListener([this](Ref*, int value) { log.push_back("group widget " + std::to_string(value)); });
        scene->addChild(g);
        return g;
    }

    test::ScratchFolder folder;
    Log log;
};

TEST_F(CheckButtonsTest, ACheckBoxTogglesOnCompletedTapsOnly) {
    CheckBox* box = CheckBox::create(image("back.png"), image("cross.png"));
    ASSERT_NE(box, nullptr);
    box->setPosition(Vec2(100, 100));
    scene->addChild(box);
    EXPECT_FALSE(box->isSelected());
    EXPECT_FALSE(box->getRendererFrontCross()->isVisible());
    EXPECT_FALSE(box->isBackGroundSelectedLoaded());
    box->addClickEventListener([this](Ref*) { log.push_back("click"); });
    box->addEventListener([this](Ref*, CheckBox::EventType type) {
        log.push_back(type == CheckBox::EventType::SELECTED ? "selected" : "unselected");
    });
    tap(100, 100);
    tap(100, 100);
    // The click is reported before the box changes state and reports that.
    EXPECT_EQ(log, (Log{"click", "selected", "click", "unselected"}));

    log.clear();
    // A touch that begins on the box but ends away from it is no tap: neither click nor toggle
    // follows.
    touchBegin(100, 100);
    touchMove(300, 300);
    touchEnd(300, 300);
    // Selecting from code shows the cross but tells no listener, whether or not the value changes.
    box->setSelected(true);
    box->setSelected(true);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(box->getRendererFrontCross()->isVisible());

    // Pressed without a selected background: background and cross grow by the zoom.
    box->setHighlighted(true);
    EXPECT_FLOAT_EQ(box->getRendererBackground()->getScaleX(), 1.1f);
    EXPECT_FLOAT_EQ(box->getRendererFrontCross()->getScaleX(), 1.1f);
    box->setHighlighted(false);
    EXPECT_FLOAT_EQ(box->getRendererBackground()->getScaleX(), 1.0f);

    // A missing image is no look.
    box->loadTextureBackGroundSelected(folder.file("missing.png"));
    EXPECT_FALSE(box->isBackGroundSelectedLoaded());
    box->loadTextureBackGroundSelected(image("selected.png"));
    EXPECT_TRUE(box->isBackGroundSelectedLoaded());
}

TEST_F(CheckButtonsTest, ATapOnAGroupMemberReportsInOrder) {
    RadioButton* a = radio("a", 100);
    RadioButton* b = radio("b", 200);
    RadioButtonGroup* g = group({a, b});
    EXPECT_TRUE(a->isSelected());  // the first one added, silently
    EXPECT_TRUE(log.empty());
    tap(200, 100);
    // The tapped button reports its click and its own selection first, then the old one its
    // deselection; the group speaks last, with index 1 for b.
    EXPECT_EQ(
        log, (Log{"b click", "b selected", "b widget 0", "a unselected", "a widget 1", "group b 1", "group widget 0"}));
    EXPECT_EQ(g->getSelectedButtonIndex(), 1);
    log.clear();
    tap(200, 100);  // a selected radio button stays selected
    EXPECT_EQ(log, (Log{"b click"}));
}

TEST_F(CheckButtonsTest, SelectingThroughTheGroup) {
    RadioButton* a = radio("a", 100);
    RadioButton* b = radio("b", 200);
    RadioButton* stranger = radio("stranger", 300);
    RadioButtonGroup* g = group({a, b});

    g->setSelectedButton(b);
    // Unlike a tap, selecting through the group gives b no event of its own; a's deselection and
    // the group's report remain.
    EXPECT_EQ(log, (Log{"a unselected", "a widget 1", "group b 1", "group widget 0"}));
    log.clear();
    g->setSelectedButtonWithoutEvent(a);
    // Only the group's report is silenced: the button losing the selection still tells its
    // listeners.
    EXPECT_EQ(log, (Log{"b unselected", "b widget 1"}));
    log.clear();
    g->setSelectedButton(stranger);
    // A button outside the group leaves the selection alone, yet the group reports: a, still
    // selected, comes with index -1, while the group's own index stays 0.
    EXPECT_EQ(log, (Log{"group a -1", "group widget 0"}));
    EXPECT_EQ(g->getSelectedButtonIndex(), 0);

    // Indexes outside the list read past it before: now ignored.
    log.clear();
    g->setSelectedButton(2);
    g->setSelectedButton(-1);
    g->setSelectedButtonWithoutEvent(5);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(g->getSelectedButtonIndex(), 0);
    EXPECT_EQ(g->getRadioButtonByIndex(2), nullptr);
    EXPECT_EQ(g->getRadioButtonByIndex(-1), nullptr);

    g->setAllowedNoSelection(true);
    // With no selection allowed, null clears the selection, and the index reads -1.
    g->setSelectedButton(nullptr);
    EXPECT_EQ(g->getSelectedButtonIndex(), -1);
}

TEST_F(CheckButtonsTest, RemovingButtons) {
    RadioButton* a = radio("a", 100);
    RadioButton* b = radio("b", 200);
    RadioButtonGroup* g = group({a, b});
    g->removeRadioButton(a);
    // Removing the selected button deselects it with events; the selection then passes to b
    // without any.
    EXPECT_EQ(log, (Log{"a unselected", "a widget 1"}));
    EXPECT_TRUE(b->isSelected());
    EXPECT_EQ(a->getGroup(), nullptr);
    log.clear();
    g->removeAllRadioButtons();
    EXPECT_EQ(log, (Log{"b unselected", "b widget 1"}));
    EXPECT_EQ(g->getNumberOfRadioButtons(), 0);
}

// The selected button's UNSELECTED listener removes the group from the
// scene, its last owner, while the group is deselecting it: the group must
// finish its work on itself before it goes.
TEST_F(CheckButtonsTest, AGroupRemovedByTheUnselectedListenerFinishesFirst) {
    // One way of making the group deselect a, run on fresh buttons and a fresh group.
    struct Case {
        const char* name;
        std::function<void(RadioButtonGroup* g, RadioButton* a, RadioButton* b)> change;
    };
    const Case cases[] = {
        {"the selected button taken out",
         [](RadioButtonGroup* g, RadioButton* a, RadioButton*) { g->removeRadioButton(a); }},
        {"every button taken out", [](RadioButtonGroup* g, RadioButton*, RadioButton*) { g->removeAllRadioButtons(); }},
        {"another button selected", [](RadioButtonGroup* g, RadioButton*, RadioButton* b) { g->setSelectedButton(b); }},
        {"another button selected silently",
         [](RadioButtonGroup* g, RadioButton*, RadioButton* b) { g->setSelectedButtonWithoutEvent(b); }},
        {"another button tapped", [this](RadioButtonGroup*, RadioButton*, RadioButton*) { tap(200, 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RadioButton* a = radio("a", 100);
        RadioButton* b = radio("b", 200);
        RadioButtonGroup* g = group({a, b});
        int unselected = 0;
        a->addEventListener([g, &unselected](RadioButton*, RadioButton::EventType type) {
            // Every UNSELECTED event is counted, but only the first removes the group; the count
            // of 1 checked below shows that a was deselected once.
            if (type != RadioButton::EventType::UNSELECTED || unselected++ > 0) return;
            g->removeFromParent();
        });
        // Drops the pool's reference from create(), so that removal from the scene inside the
        // listener would free a group that does not hold itself.
        PoolManager::getInstance()->getCurrentPool()->clear();  // the scene holds the group alone
        // The group may be gone once this returns, so nothing below touches g.
        c.change(g, a, b);
        EXPECT_EQ(unselected, 1);
        // Both buttons leave the scene so that the next case's pair, at the same positions,
        // receives the taps.
        a->removeFromParent();
        b->removeFromParent();
        log.clear();
    }
}

TEST_F(CheckButtonsTest, ACloneJoinsNoGroup) {
    RadioButton* a = radio("a", 100);
    RadioButtonGroup* g = group({a});
    auto* copy = dynamic_cast<RadioButton*>(a->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getGroup(), nullptr);
    // Holds the clone, which has no parent yet, through the pool clearing below; the scene takes
    // over before the matching release.
    copy->retain();
    scene->removeChild(g);
    scene->removeChild(a);
    PoolManager::getInstance()->getCurrentPool()->clear();  // the group is gone
    // The place a occupied, now free, so the tap reaches the clone.
    copy->setPosition(Vec2(100, 100));
    scene->addChild(copy);
    copy->release();
    tap(100, 100);  // selecting it told the freed group before
    EXPECT_TRUE(copy->isSelected());
}

}  // namespace
}  // namespace stage2d
