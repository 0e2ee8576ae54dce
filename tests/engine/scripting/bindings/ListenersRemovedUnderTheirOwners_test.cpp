// A script (or the director's restart) may remove every listener of the
// dispatcher, or every listener of one event name, the engine's own included:
// what registered them still names them when it goes, and must not read them
// freed (the sanitizer build ends the suite with a report if it does).
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "SceneBindingFixture.h"
#include "core/base/EventListenerAcceleration.h"
#include "core/base/EventListenerCustom.h"
#include "core/base/EventListenerKeyboard.h"
#include "core/base/EventListenerTouch.h"
#include "effects/skeleton/SkeletonBatch.h"
#include "scene/layer/Layer.h"
#include "support/FreedMemory.h"
#include "ui/extension/scroll/ScrollView.h"

namespace {

struct Removal {
    const char* name;
    const char* lua;  // removes listeners through `d`, the director's dispatcher
};

const Removal kRemovals[] = {
    {"Every", "d:removeAllEventListeners()"},
    {"ALabelsFontEvents",
     "d:removeCustomEventListeners('__cc_PURGE_FONTATLAS') d:removeCustomEventListeners('__cc_RESET_FONTATLAS')"},
};

class ListenersRemovedUnderTheirOwners : public SceneBindingTest, public testing::WithParamInterface<Removal> {};

// The label is held by the script alone when the listeners go, and let go of
// after a dispatch that took another listener out (its emptied list stays
// after the dispatch, and the label's removal walks past it).
TEST_P(ListenersRemovedUnderTheirOwners, ALabelGoesAfterItsListeners) {
    ASSERT_EQ(run("label = cc.Label:createWithSystemFont('abc', 'Arial', 12)\n"
                  "label:retain()\n"
                  "scene:addChild(label)\n"
                  "frame()\n"
                  "local d = cc.Director:getInstance():getEventDispatcher()\n" +
                  std::string(GetParam().lua) +
                  "\n"
                  "label:removeFromParent()\n"
                  "drain()\n"
                  "local other = cc.EventListenerCustom:create('other', function() end)\n"
                  "d:addEventListenerWithFixedPriority(other, 1)\n"
                  "local go = cc.EventListenerCustom:create('go', function() d:removeEventListener(other) end)\n"
                  "d:addEventListenerWithFixedPriority(go, 1)\n"
                  "d:dispatchCustomEvent('go')\n"
                  "label:release()\n"
                  "assert(tolua.isnull(label))\n"
                  "frame()"),
              "");
}

INSTANTIATE_TEST_SUITE_P(Removals, ListenersRemovedUnderTheirOwners, testing::ValuesIn(kRemovals),
                         [](const testing::TestParamInfo<Removal>& info) { return std::string(info.param.name); });

// An engine object that made a listener for itself, the script's removal of
// it, and the owner's own later use of it.
struct OwnedListener {
    const char* name;
    // Makes the owner in `scene`; the result is the owner's later use.
    std::function<std::function<void()>(stage2d::Scene* scene)> makeOwner;
    const char* lua;  // removes listeners through `d`, the director's dispatcher
    // A listener of the owner's kind, made by the script's side.
    std::function<stage2d::EventListener*()> makeLike;
};

std::function<void()> layerWith(stage2d::Scene* scene, void (stage2d::Layer::*enable)(bool)) {
    auto* layer = stage2d::Layer::create();
    scene->addChild(layer);
    (layer->*enable)(true);
    return [layer, enable] { (layer->*enable)(false); };
}

const OwnedListener kOwnedListeners[] = {
    {"ALayersTouches", [](stage2d::Scene* scene) { return layerWith(scene, &stage2d::Layer::setTouchEnabled); },
     "d:removeAllEventListeners()",
     [] {
         auto* listener = stage2d::EventListenerTouchAllAtOnce::create();
         listener->touchesEnded = [](const std::vector<stage2d::Touch*>&, stage2d::Event*) {};
         return listener;
     }},
    {"AScrollViewsTouches",
     [](stage2d::Scene* scene) -> std::function<void()> {
         auto* view = stage2d::extension::ScrollView::create();
         scene->addChild(view);
         return [view] { view->setTouchEnabled(false); };
     },
     "d:removeAllEventListeners()",
     [] {
         auto* listener = stage2d::EventListenerTouchOneByOne::create();
         listener->touchBegan = [](stage2d::Touch*, stage2d::Event*) { return false; };
         return listener;
     }},
    {"ALayersKeys", [](stage2d::Scene* scene) { return layerWith(scene, &stage2d::Layer::setKeyboardEnabled); },
     "d:removeEventListenersForType(3)",  // the keyboard's
     [] {
         auto* listener = stage2d::EventListenerKeyboard::create();
         listener->keyReleased = [](stage2d::EventKeyboard::KeyCode, stage2d::Event*) {};
         return listener;
     }},
    {"ALayersAccelerometer",
     [](stage2d::Scene* scene) { return layerWith(scene, &stage2d::Layer::setAccelerometerEnabled); },
     "d:removeAllEventListeners()",
     [] { return stage2d::EventListenerAcceleration::create([](stage2d::Acceleration*, stage2d::Event*) {}); }},
    {"TheSkeletonBatch",
     [](stage2d::Scene*) -> std::function<void()> {
         stage2d::SkeletonBatch::destroyInstance();
         stage2d::SkeletonBatch::getInstance();
         return [] { stage2d::SkeletonBatch::destroyInstance(); };
     },
     "d:removeCustomEventListeners('director_after_draw')",
     [] { return stage2d::EventListenerCustom::create("director_after_draw", [](stage2d::EventCustom*) {}); }},
};

void PrintTo(const OwnedListener& owner, std::ostream* out) { *out << owner.name; }

class ListenersRemovedUnderTheirOwnersUse : public SceneBindingTest,
                                            public testing::WithParamInterface<OwnedListener> {};

// Once the script has removed the owner's listener, the owner's use of it
// (removing it, switching it off) must not reach the listeners made after:
// one of them may lie where the freed one was.
TEST_P(ListenersRemovedUnderTheirOwnersUse, TheOwnerLeavesLaterListenersAlone) {
    const std::function<void()> use = GetParam().makeOwner(scene);
    ASSERT_EQ(run("frame()\n"
                  "local d = cc.Director:getInstance():getEventDispatcher()\n" +
                  std::string(GetParam().lua)),
              "");
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    stage2d::test::letFreedMemoryBeReused();
    std::vector<stage2d::EventListener*> later;
    for (int i = 0; i < 32; ++i) {
        stage2d::EventListener* listener = GetParam().makeLike();
        listener->retain();
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
        later.push_back(listener);
    }
    use();
    for (stage2d::EventListener* listener : later) {
        EXPECT_TRUE(listener->isRegistered());
        director->getEventDispatcher()->removeEventListener(listener);
        listener->release();
    }
}

INSTANTIATE_TEST_SUITE_P(Owners, ListenersRemovedUnderTheirOwnersUse, testing::ValuesIn(kOwnedListeners),
                         [](const testing::TestParamInfo<OwnedListener>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
