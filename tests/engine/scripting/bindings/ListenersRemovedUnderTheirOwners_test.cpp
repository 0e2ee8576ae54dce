// A script (or the director's restart) may remove every listener of the
// dispatcher, or every listener of one event name, the engine's own included:
// what registered them still names them when it goes, and must not read them
// freed (the sanitizer build ends the suite with a report if it does).
#include <string>

#include "SceneBindingFixture.h"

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

}  // namespace
