// Every node a widget holds, its own parts (the protected children, a
// scroll view's inner container) and what a caller put in it, hears
// "cleanup" at most once per removal. A widget removed with cleanup and
// released cleaned its parts up again in its destructor, so a scroll view's
// items heard it twice.

#include "UiTestSupport.h"
#include "ui/button/Button.h"
#include "ui/button/CheckBox.h"
#include "ui/layout/Layout.h"
#include "ui/list/ListView.h"
#include "ui/page/PageView.h"
#include "ui/richtext/RichElement.h"
#include "ui/richtext/RichText.h"
#include "ui/scroll/ScrollView.h"
#include "ui/slider/Slider.h"
#include "ui/textfield/TextField.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace stage2d::test {
namespace {

// Counts the clean-ups it hears, and notes its destruction.
class CleanupCounter : public Node {
public:
    struct Record {
        int cleanups = 0;
        bool destroyed = false;
    };
    static CleanupCounter* make(Record* record) {
        auto* node = new CleanupCounter();
        node->_record = record;
        node->init();
        node->autorelease();
        return node;
    }
    void cleanup() override {
        ++_record->cleanups;
        Node::cleanup();
    }

protected:
    ~CleanupCounter() override { _record->destroyed = true; }

private:
    Record* _record = nullptr;
};

struct Kind {
    const char* name;
    // The widget, with a node a caller puts in it (an item, a page's content,
    // a custom rich-text element) that the widget may keep among its parts.
    std::function<ProtectedNode*(Node* content)> make;
};

std::vector<Kind> kinds() {
    return {
        {"ProtectedNode",
         [](Node* content) {
             ProtectedNode* node = ProtectedNode::create();
             node->addProtectedChild(Node::create());
             node->addChild(content);
             return node;
         }},
        {"ScrollView",
         [](Node* content) {
             ui::ScrollView* view = ui::ScrollView::create();
             view->addChild(content);
             return view;
         }},
        {"ListView",
         [](Node* content) {
             ui::ListView* view = ui::ListView::create();
             ui::Layout* item = ui::Layout::create();
             item->addChild(content);
             view->pushBackCustomItem(item);
             return view;
         }},
        {"PageView",
         [](Node* content) {
             ui::PageView* view = ui::PageView::create();
             ui::Layout* page = ui::Layout::create();
             page->addChild(content);
             view->addPage(page);
             return view;
         }},
        {"Button",
         [](Node* content) {
             ui::Button* button = ui::Button::create();
             button->setTitleText("ok");
             button->addChild(content);
             return button;
         }},
        {"CheckBox",
         [](Node* content) {
             ui::CheckBox* box = ui::CheckBox::create();
             box->addChild(content);
             return box;
         }},
        {"Slider",
         [](Node* content) {
             ui::Slider* slider = ui::Slider::create();
             slider->addChild(content);
             return slider;
         }},
        {"TextField",
         [](Node* content) {
             ui::TextField* field = ui::TextField::create();
             field->addChild(content);
             return field;
         }},
        {"Layout",
         [](Node* content) {
             ui::Layout* layout = ui::Layout::create();
             layout->setClippingEnabled(true);
             layout->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
             layout->addChild(content);
             return layout;
         }},
        {"RichText",
         [](Node* content) {
             ui::RichText* text = ui::RichText::create();
             text->pushBackElement(ui::RichElementCustomNode::create(0, Color3B::WHITE, 255, content));
             text->formatText();
             return text;
         }},
    };
}

struct Removal {
    const char* name;
    // Takes the widget, which `holder` on the running scene holds and nothing
    // else, off the scene and lets it go; `holder` leaves too.
    std::function<void(Scene* scene, Node* holder, ProtectedNode* widget)> remove;
    // How many times each watched node hears "cleanup"; -1: at most once.
    int cleanups;
};

const Removal removals[] = {
    {"removed with cleanup, then destroyed",
     [](Scene* scene, Node* holder, ProtectedNode* widget) {
         widget->retain();
         holder->removeChild(widget, true);
         widget->release();
         scene->removeChild(holder, true);
     },
     1},
    {"removed without cleanup, then destroyed",
     [](Scene* scene, Node* holder, ProtectedNode* widget) {
         widget->retain();
         holder->removeChild(widget, false);
         widget->release();
         scene->removeChild(holder, true);
     },
     -1},
    {"destroyed with its parent, removed with cleanup",
     [](Scene* scene, Node* holder, ProtectedNode*) { scene->removeChild(holder, true); }, 1},
    // Two removals with cleanup: one clean-up each.
    {"removed with cleanup, put back, then destroyed with its parent",
     [](Scene* scene, Node* holder, ProtectedNode* widget) {
         widget->retain();
         holder->removeChild(widget, true);
         holder->addChild(widget);
         widget->release();
         scene->removeChild(holder, true);
     },
     2},
};

class WidgetPartsCleanupTest : public UiSceneTest {};

TEST_F(WidgetPartsCleanupTest, EveryNodeOfAWidgetHearsCleanupAtMostOncePerRemoval) {
    for (const Kind& kind : kinds()) {
        for (const Removal& removal : removals) {
            SCOPED_TRACE(std::string(kind.name) + ", " + removal.name);
            // The caller's node, and a watcher under each of the widget's own parts.
            // (A deque: its records stay where they are as it grows.)
            std::deque<CleanupCounter::Record> records(1);
            Node* holder = Node::create();
            ProtectedNode* widget = kind.make(CleanupCounter::make(&records[0]));
            for (Node* part : widget->getProtectedChildren())
                part->addChild(CleanupCounter::make(&records.emplace_back()));
            ASSERT_GT(records.size(), 1u);
            holder->addChild(widget);
            scene->addChild(holder);
            PoolManager::getInstance()->getCurrentPool()->clear();

            removal.remove(scene, holder, widget);
            PoolManager::getInstance()->getCurrentPool()->clear();
            for (std::size_t i = 0; i < records.size(); ++i) {
                SCOPED_TRACE(i == 0 ? "the caller's node" : "under part " + std::to_string(i - 1));
                EXPECT_TRUE(records[i].destroyed);
                if (removal.cleanups < 0) {
                    EXPECT_LE(records[i].cleanups, 1);
                } else {
                    EXPECT_EQ(records[i].cleanups, removal.cleanups);
                }
            }
        }
    }
}

}  // namespace
}  // namespace stage2d::test
