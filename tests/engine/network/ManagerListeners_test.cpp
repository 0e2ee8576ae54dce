// A listener hears the manager it was made for and no other, for as long as
// the listener lives: a listener left registered after its manager was
// released hears nothing of a manager made later, even one that took the
// released manager's address and so raises events under the same name.

#include "UpdateHarness.h"
#include "network/AssetsManagerEx.h"
#include "network/EventListenerAssetsManagerEx.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace stage2d::extension::test {
namespace {

// Managers made in one slot of memory, so the next one always takes the
// address of the one released before it (what the allocator may do at any
// time, and the sanitizers' allocator never does in a short test).
class SlotManager : public AssetsManagerEx {
public:
    using AssetsManagerEx::AssetsManagerEx;

    static void* operator new(std::size_t size) {
        if (size > sizeof(slot) || slotTaken) {
            throw std::bad_alloc();
        }
        slotTaken = true;
        return slot;
    }
    static void operator delete(void*) { slotTaken = false; }
    static bool taken() { return slotTaken; }

private:
    alignas(std::max_align_t) static inline unsigned char slot[sizeof(AssetsManagerEx) + 256];
    static inline bool slotTaken = false;
};

class ManagerListeners : public UpdateHarness {
protected:
    void SetUp() override {
        UpdateHarness::SetUp();
        serverRoot.write("project.manifest", manifestText("1.0", "pkg", ""));
        manifest = app.write("project.manifest", manifestText("1.0", "pkg", ""));
    }
    void TearDown() override {
        for (EventListener* listener : listeners) {
            listener->release();
        }
        listeners.clear();
        UpdateHarness::TearDown();
    }

    // A retained listener for the manager, registered here, counting what it hears.
    EventListenerAssetsManagerEx* listenTo(AssetsManagerEx* manager, std::vector<AssetsManagerEx*>* heard) {
        auto* listener = EventListenerAssetsManagerEx::create(
            manager, [heard](EventAssetsManagerEx* event) { heard->push_back(event->getAssetsManagerEx()); });
        listener->retain();
        listeners.push_back(listener);
        return listener;
    }
    void checkToTheEnd(AssetsManagerEx* manager) {
        events.clear();
        manager->checkUpdate();
        ASSERT_TRUE(waitFor(Code::ALREADY_UP_TO_DATE)) << eventLog();
    }

    std::string manifest;
};

TEST_F(ManagerListeners, AListenerOfAReleasedManagerHearsNoManagerMadeLater) {
    enum class Kept { THE_LISTENER, A_CLONE_MADE_BEFORE, A_CLONE_MADE_AFTER };
    for (const Kept kept : {Kept::THE_LISTENER, Kept::A_CLONE_MADE_BEFORE, Kept::A_CLONE_MADE_AFTER}) {
        SCOPED_TRACE(static_cast<int>(kept));
        const std::string folder = storageParent.path().string() + "/kept" + std::to_string(static_cast<int>(kept));
        auto* first = new SlotManager(manifest, folder + "-first/");
        std::vector<AssetsManagerEx*> heardByOld;
        auto* listener = listenTo(first, &heardByOld);
        if (kept == Kept::A_CLONE_MADE_BEFORE) {
            listeners.back() = listener->clone();
            listeners.back()->retain();
            listener->release();
        }
        checkToTheEnd(first);
        EXPECT_FALSE(heardByOld.empty()) << "the listener hears its own manager";
        const std::string oldName = first->getEventName();
        first->release();
        ASSERT_TRUE(stage2d::test::pumpUntil(scheduler, [] { return !SlotManager::taken(); }));
        if (kept == Kept::A_CLONE_MADE_AFTER) {
            listeners.back() = listener->clone();
            listeners.back()->retain();
            listener->release();
        }
        heardByOld.clear();

        auto* second = new SlotManager(manifest, folder + "-second/");
        ASSERT_EQ(second->getEventName(), oldName) << "the new manager takes the old one's address";
        std::vector<AssetsManagerEx*> heardByNew;
        listenTo(second, &heardByNew);
        checkToTheEnd(second);
        EXPECT_FALSE(heardByNew.empty());
        EXPECT_TRUE(heardByOld.empty()) << heardByOld.size() << " events of the new manager reached the old listener";
        second->release();
        for (EventListener* each : listeners) {
            each->release();
        }
        listeners.clear();
    }
}

// Managers made and released one after another, wherever the allocator puts
// them: a listener left behind by each hears only its own.
TEST_F(ManagerListeners, ListenersLeftBehindHearOnlyTheirOwnManager) {
    constexpr int kManagers = 12;
    std::vector<std::vector<AssetsManagerEx*>> heard(kManagers);
    for (int index = 0; index < kManagers; ++index) {
        auto* manager =
            new AssetsManagerEx(manifest, storageParent.path().string() + "/m" + std::to_string(index) + "/");
        listenTo(manager, &heard[index]);
        checkToTheEnd(manager);
        for (int earlier = 0; earlier < index; ++earlier) {
            EXPECT_TRUE(heard[earlier].empty()) << "manager " << index << " reached the listener of " << earlier;
        }
        EXPECT_FALSE(heard[index].empty());
        EXPECT_TRUE(std::all_of(heard[index].begin(), heard[index].end(),
                                [&](AssetsManagerEx* from) { return from == manager; }));
        heard[index].clear();
        manager->release();
    }
}

}  // namespace
}  // namespace stage2d::extension::test
