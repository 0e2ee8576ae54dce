/*
 * Exercises the label, sprite, toggle and font menu items through their public calls: selecting,
 * activating, enabling and swapping what they show. Most tests build items around plain sized
 * nodes, so the item's content size tells which child it follows. The fixture supplies the scene,
 * the director, the journal and the log that `logged` searches. Zooms move only when a test calls
 * `step`, and changes made from inside a child's exit handler are checked to be refused rather
 * than nested.
 */
#include "menu/MenuItem.h"

#include <map>
#include <tuple>
#include <vector>

#include "MenuTestSupport.h"
#include "menu/MenuItemLabel.h"
#include "menu/MenuItemSprite.h"
#include "menu/MenuItemToggle.h"
#include "text/label/Label.h"

namespace stage2d {
namespace {

using test::Journal;
using test::JournalItem;

class MenuItemTest : public test::MenuTest {
protected:
    // An action's first step only starts it: each call starts what was just
    // run, then advances by the seconds.
    void step(float seconds) {
        director->getActionManager()->update(0);
        director->getActionManager()->update(seconds);
    }
    // A node with a size but no text or picture: enough for layout checks, and not a Label, which
    // the text tests rely on.
    static Node* box(const Size& size) {
        Node* node = Node::create();
        node->setContentSize(size);
        return node;
    }
};

TEST_F(MenuItemTest, ALabelItemZoomsFromItsRestingScaleAndNeverCompounds) {
    int activations = 0;
    MenuItemLabel* item = MenuItemLabel::create(box(Size(50, 20)), [&](Ref*) { ++activations; });
    scene->addChild(item);
    EXPECT_EQ(item->getContentSize(), Size(50, 20));
    // The resting scale is 2, so a full zoom ends at 2.4, which is 1.2 times that. Were a restart
    // to take the half-zoomed scale as its base, the end value would be above 2.4.
    item->setScale(2);
    item->selected();
    step(0.05f);
    item->selected();  // restarts the zoom from the resting scale 2
    step(0.05f);
    item->selected();
    step(0.2f);
    EXPECT_FLOAT_EQ(item->getScale(), 2.4f);
    item->unselected();
    step(0.2f);
    EXPECT_FLOAT_EQ(item->getScale(), 2.0f);
    item->selected();
    step(0.05f);
    // Activating in the middle of a zoom puts the resting scale back at once, with no step in
    // between, and removes the zoom action so that it can't change the scale later.
    item->activate();
    EXPECT_FLOAT_EQ(item->getScale(), 2.0f);
    EXPECT_EQ(item->getActionByTag(MenuItemLabel::kZoomActionTag), nullptr);
    EXPECT_EQ(activations, 1);
}

TEST_F(MenuItemTest, DisablingGreysALabelItemAndSilencesItEnablingRestoresItsColour) {
    int activations = 0;
    Node* label = box(Size(10, 10));
    MenuItemLabel* item = MenuItemLabel::create(label, [&](Ref*) { ++activations; });
    // Set before disabling, so there is a colour other than the default to bring back; the grey
    // shown meanwhile must not replace it.
    item->setColor(Color3B(200, 100, 50));
    item->setEnabled(false);
    EXPECT_EQ(item->getColor(), Color3B(126, 126, 126));
    EXPECT_EQ(label->getDisplayedColor(), Color3B(126, 126, 126));
    // Both calls come while the item is disabled: the callback count stays 0 and the item doesn't
    // become selected. The later activation, once enabled, makes the count 1.
    item->activate();
    item->selected();
    EXPECT_FALSE(item->isSelected());
    EXPECT_EQ(activations, 0);
    item->setEnabled(true);
    EXPECT_EQ(item->getColor(), Color3B(200, 100, 50));
    item->activate();
    EXPECT_EQ(activations, 1);
}

TEST_F(MenuItemTest, TextOperationsOnALabelItemWithoutATextLabelDoNothing) {
    MenuItemLabel* bare = MenuItemLabel::create(nullptr);
    auto* unmade = new MenuItemLabel();  // as a script's new leaves it: no init
    unmade->autorelease();
    MenuItemLabel* boxed = MenuItemLabel::create(box(Size(30, 12)));
    // Three ways to have no text label: created with null, never initialised, and holding a node
    // that isn't a Label. In each, setting text leaves the string empty and the size unchanged.
    for (MenuItemLabel* item : {bare, unmade, boxed}) {
        const Size before = item->getContentSize();
        item->setString("text");
        EXPECT_EQ(item->getString(), "");
        EXPECT_EQ(item->getContentSize(), before);
    }
    Label* text = Label::create();
    MenuItemLabel* labelled = MenuItemLabel::create(text);
    labelled->setString("Play");
    EXPECT_EQ(labelled->getString(), "Play");
    // The item takes its size from the label again after the text changes, so its touch area fits
    // the new text.
    EXPECT_EQ(labelled->getContentSize(), text->getContentSize());
    labelled->setLabel(text);  // the same label again stays its child
    EXPECT_EQ(text->getParent(), labelled);
    EXPECT_EQ(labelled->getLabel(), text);
}

TEST_F(MenuItemTest, SpriteItemsShowOneImageForTheirState) {
    using Shown = std::tuple<bool, bool, bool>;  // normal, selected, disabled
    struct Case {
        const char* name;
        bool withSelected;
        bool withDisabled;
        bool enabled;
        bool selected;
        Shown shown;
    };
    // Exactly one image is visible in each row. When the image for a state is missing, the normal
    // one stays visible in its place.
    const Case cases[] = {
        {"resting", true, true, true, false, {true, false, false}},
        {"selected", true, true, true, true, {false, true, false}},
        {"selected without a selected image", false, true, true, true, {true, false, false}},
        {"disabled", true, true, false, false, {false, false, true}},
        {"disabled without a disabled image", true, false, false, false, {true, false, false}},
        {"selected then unselected", true, true, true, false, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* normal = box(Size(40, 20));
        Node* selected = c.withSelected ? box(Size(5, 5)) : nullptr;
        Node* disabled = c.withDisabled ? box(Size(6, 6)) : nullptr;
        MenuItemSprite* item = MenuItemSprite::create(normal, selected, disabled);
        // The size comes from the normal image; the 5 by 5 and 6 by 6 images don't affect it.
        EXPECT_EQ(item->getContentSize(), Size(40, 20));
        item->setEnabled(c.enabled);
        // The last row has `selected` false because that is its final state, so it is picked out
        // by name to be selected first and then unselected.
        if (c.selected || std::string(c.name) == "selected then unselected") item->selected();
        if (!c.selected && std::string(c.name) == "selected then unselected") item->unselected();
        EXPECT_EQ(normal->isVisible(), std::get<0>(c.shown));
        if (selected) {
            EXPECT_EQ(selected->isVisible(), std::get<1>(c.shown));
        }
        if (disabled) {
            EXPECT_EQ(disabled->isVisible(), std::get<2>(c.shown));
        }
    }
}

TEST_F(MenuItemTest, AnImageGivenAgainToItsOwnSetterChangesNothing) {
    Node* normal = box(Size(40, 20));
    Node* selected = box(Size(5, 5));
    Node* disabled = box(Size(6, 6));
    MenuItemSprite* item = MenuItemSprite::create(normal, selected, disabled);
    for (int round = 0; round < 2; ++round) {
        item->setSelectedImage(selected);
        item->setDisabledImage(disabled);
        item->setNormalImage(normal);
        // Offers the normal image to the selected slot. The checks below expect the slot to keep
        // its own image, since one node serving both states would be hidden and shown by the same
        // switch.
        item->setSelectedImage(normal);
    }
    // Still the original three children after two rounds, so repeating an image neither drops it
    // nor adds it twice.
    EXPECT_EQ(item->getChildrenCount(), 3);
    EXPECT_EQ(selected->getParent(), item);
    EXPECT_EQ(disabled->getParent(), item);
    EXPECT_EQ(item->getSelectedImage(), selected);
    EXPECT_EQ(item->getDisabledImage(), disabled);
    EXPECT_FALSE(selected->isVisible());

    Node* replacement = box(Size(7, 7));
    // A really new image does take the slot, and the old one is detached from the item.
    item->setSelectedImage(replacement);
    EXPECT_EQ(selected->getParent(), nullptr);
    EXPECT_EQ(replacement->getParent(), item);
}

TEST_F(MenuItemTest, AToggleCyclesItsSubItemsAndRunsTheCallbackAfterEachSwitch) {
    MenuItemToggle* toggle = nullptr;
    std::vector<unsigned int> seen;
    Vector<MenuItem*> items;
    for (int i = 0; i < 3; ++i) items.pushBack(JournalItem::create(&journal, "sub", Size(10.0f * (i + 1), 8)));
    // The callback captures the `toggle` variable by reference because the toggle doesn't exist
    // yet; by the time an activation runs it, the variable has been assigned.
    toggle = MenuItemToggle::createWithCallback([&](Ref*) { seen.push_back(toggle->getSelectedIndex()); }, items);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(toggle->getSelectedItem(), items.at(0));
    EXPECT_EQ(toggle->getContentSize(), Size(10, 8));
    // Starting at index 0, three activations go to 1, 2 and back to 0. The recorded values are the
    // new indexes, so the callback runs after the switch.
    for (int i = 0; i < 3; ++i) toggle->activate();
    EXPECT_EQ(seen, (std::vector<unsigned int>{1, 2, 0}));
    // Only the shown sub-item is a child. The others stay in the toggle's list without a parent,
    // and the shown one sits at the centre of its 10 by 8 size, at (5, 4).
    EXPECT_EQ(toggle->getChildrenCount(), 1);
    EXPECT_EQ(items.at(1)->getParent(), nullptr);
    EXPECT_EQ(items.at(0)->getPosition(), Vec2(5, 4));

    toggle->setSelectedIndex(7);  // past the end: ignored
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_TRUE(logged("past the 3 sub-items"));
    toggle->addSubItem(nullptr);
    EXPECT_EQ(toggle->getSubItems().size(), 3u);
    EXPECT_TRUE(logged("addSubItem: no item given"));
    toggle->setEnabled(false);
    // Disabling has to go through the list of sub-items and not the children, or the two that
    // aren't shown would stay enabled.
    for (MenuItem* item : items) EXPECT_FALSE(item->isEnabled());
}

// A new label or sub-item asked for by the exit handler of the one being
// taken away: refused, so the item shows and tracks exactly the one the outer
// call asked for.
TEST_F(MenuItemTest, AChangeAskedForByTheLeavingChildsExitHandlerIsRefused) {
    Node* labels[3] = {box(Size(10, 8)), box(Size(20, 8)), box(Size(30, 8))};
    MenuItemLabel* item = MenuItemLabel::create(labels[0]);
    scene->addChild(item);
    // Runs while the outer `setLabel` is taking labels[0] away, so it calls the same setter before
    // the outer call has finished.
    labels[0]->setOnExitCallback([item, &labels] { item->setLabel(labels[2]); });
    item->setLabel(labels[1]);
    EXPECT_EQ(item->getLabel(), labels[1]);
    ASSERT_EQ(item->getChildrenCount(), 1);
    EXPECT_EQ(item->getChildren().at(0), labels[1]);
    EXPECT_EQ(labels[2]->getParent(), nullptr);
    // The three labels differ in width so that the size shows which one won: 20 belongs to
    // labels[1], the outer call's choice.
    EXPECT_EQ(item->getContentSize(), Size(20, 8));
    EXPECT_TRUE(logged("MenuItemLabel::setLabel: called again from a handler"));

    Vector<MenuItem*> items;
    for (int i = 0; i < 3; ++i) items.pushBack(JournalItem::create(&journal, "sub", Size(10.0f * (i + 1), 8)));
    MenuItemToggle* toggle = MenuItemToggle::createWithCallback(nullptr, items);
    scene->addChild(toggle);
    // The same situation for a toggle: leaving index 0 for 1 makes the exit handler ask for 2,
    // which must change neither the index nor the children.
    items.at(0)->setOnExitCallback([toggle] { toggle->setSelectedIndex(2); });
    toggle->setSelectedIndex(1);
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
    EXPECT_EQ(toggle->getSelectedItem(), items.at(1));
    ASSERT_EQ(toggle->getChildrenCount(), 1);
    EXPECT_EQ(toggle->getChildren().at(0), items.at(1));
    EXPECT_EQ(items.at(2)->getParent(), nullptr);
    EXPECT_TRUE(logged("MenuItemToggle::setSelectedIndex: called again from a handler"));
    // The next switch takes away what is shown.
    toggle->setSelectedIndex(2);
    ASSERT_EQ(toggle->getChildrenCount(), 1);
    EXPECT_EQ(toggle->getChildren().at(0), items.at(2));
    EXPECT_EQ(items.at(1)->getParent(), nullptr);

    // The sprite has only a normal image, so a child count of 1 means the old image has left and
    // the refused one never got in.
    Node* images[3] = {box(Size(10, 8)), box(Size(20, 8)), box(Size(30, 8))};
    MenuItemSprite* sprite = MenuItemSprite::create(images[0], nullptr);
    scene->addChild(sprite);
    images[0]->setOnExitCallback([sprite, &images] { sprite->setNormalImage(images[2]); });
    sprite->setNormalImage(images[1]);
    EXPECT_EQ(sprite->getNormalImage(), images[1]);
    ASSERT_EQ(sprite->getChildrenCount(), 1);
    EXPECT_EQ(images[2]->getParent(), nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(20, 8));
    EXPECT_TRUE(logged("MenuItemSprite::setNormalImage: called again from a handler"));
}

// Toggles nested as each other's shown sub-items: clean-up reaches every
// sub-item once, the shown one included, and a child that is no sub-item
// too. Each level cleaned its shown sub-item twice (once as a sub-item, once
// as a child), so the innermost items were cleaned 2^depth times.
TEST_F(MenuItemTest, NestedTogglesCleanEachSubItemOnce) {
    // Counts clean-ups per object, keyed by address, so a repeated clean-up shows as 2 or more.
    struct CountedItem : MenuItem {
        explicit CountedItem(std::map<const Node*, int>* counts) : counts(counts) {}
        void cleanup() override {
            MenuItem::cleanup();
            ++(*counts)[this];
        }
        std::map<const Node*, int>* counts;
    };
    std::map<const Node*, int> cleaned;
    const auto item = [&cleaned] {
        auto* made = new CountedItem(&cleaned);
        made->initWithCallback(nullptr);
        made->autorelease();
        return made;
    };
    std::vector<const Node*> counted;
    MenuItem* inner = item();
    counted.push_back(inner);
    MenuItemToggle* toggle = nullptr;
    // Every round wraps the previous toggle as the first, shown sub-item and adds a counted item
    // beside it. With 16 levels, one extra clean-up per level would double up to 65536 for the
    // innermost item.
    for (int depth = 0; depth < 16; ++depth) {
        MenuItem* other = item();
        counted.push_back(other);
        toggle = MenuItemToggle::createWithCallback(nullptr, inner, other, nullptr);
        inner = toggle;
    }
    Node* extra = item();
    counted.push_back(extra);
    // A child added directly and not as a sub-item, so clean-up must cover the children as well as
    // the sub-item list.
    toggle->addChild(extra);
    toggle->cleanup();
    // Looking up an item that was never cleaned yields 0, so missed items fail here just as
    // repeated ones do.
    for (size_t i = 0; i < counted.size(); ++i) EXPECT_EQ(cleaned[counted[i]], 1) << i;
}

TEST_F(MenuItemTest, AToggleWithoutSubItemsStillRunsItsCallback) {
    int activations = 0;
    MenuItemToggle* toggle = MenuItemToggle::create();
    toggle->setCallback([&](Ref*) { ++activations; });
    toggle->activate();
    // Selecting and unselecting with nothing to pass them on to must be harmless, and neither
    // counts as an activation.
    toggle->selected();
    toggle->unselected();
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(toggle->getSelectedItem(), nullptr);
    EXPECT_EQ(toggle->getSelectedIndex(), MenuItemToggle::kNoIndex);
    toggle->addSubItem(JournalItem::create(&journal, "late", Size(4, 4)));
    // With a single sub-item the cycle can only land on index 0, and the callback runs as before.
    toggle->activate();
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(activations, 2);
}

TEST_F(MenuItemTest, FontDefaultsApplyToItemsMadeAfterwards) {
    // The defaults are shared by all font items in the process, so they are saved here and put
    // back at the end for later tests.
    const std::string name = MenuItemFont::getFontName();
    const int size = MenuItemFont::getFontSize();
    EXPECT_EQ(name, "Marker Felt");
    EXPECT_EQ(size, 32);
    MenuItemFont::setFontName("DejaVu Sans");
    MenuItemFont::setFontSize(20);
    MenuItemFont* item = MenuItemFont::create("Start");
    // Changing the defaults after `item` was made must not reach it: it keeps DejaVu Sans at 20,
    // while the item made next gets 40.
    MenuItemFont::setFontName("DejaVu Serif");
    MenuItemFont::setFontSize(40);
    EXPECT_EQ(item->getFontNameObj(), "DejaVu Sans");
    EXPECT_EQ(item->getFontSizeObj(), 20);
    EXPECT_EQ(MenuItemFont::create("Later")->getFontSizeObj(), 40);
    // Changing the size of an existing item has to update its label, the item's own content size
    // and the stored font size together, and keep the text.
    item->setFontSizeObj(24);
    auto* label = dynamic_cast<Label*>(item->getLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getSystemFontSize(), 24);
    EXPECT_EQ(item->getContentSize(), label->getContentSize());
    EXPECT_EQ(item->getString(), "Start");
    // A size the label refuses leaves both the item and its label as they were.
    item->setFontSizeObj(100000);
    EXPECT_EQ(item->getFontSizeObj(), 24);
    EXPECT_EQ(label->getSystemFontSize(), 24);
    MenuItemFont::setFontName(name);
    MenuItemFont::setFontSize(size);
}

}  // namespace
}  // namespace stage2d
