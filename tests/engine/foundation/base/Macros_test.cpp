/*
 * Checks what the create macro and the safe-release helpers do to reference counts and to the
 * pointers they are given. Deaths are counted through the int whose address each RefProbe
 * receives.
 */
#include "foundation/base/Macros.h"

#include <gtest/gtest.h>

#include "engine/foundation/base/RefProbe.h"
#include "foundation/base/AutoreleasePool.h"

namespace stage2d {
namespace {

using test::RefProbe;

int g_deaths = 0;
bool g_initSucceeds = true;

class Widget : public RefProbe {
public:
    STAGE2D_CREATE_FUNC(Widget)
    bool init() { return g_initSucceeds; }

    Widget() : RefProbe(&g_deaths) {}
};

TEST(Macros, CreateAutoreleasesOrDeletesOnFailedInit) {
    g_deaths = 0;
    g_initSucceeds = true;
    Widget* made = Widget::create();
    ASSERT_NE(made, nullptr);
    // This one reference is the autorelease pool's, so the test must not release the widget;
    // destroying the pools below does, which makes the second death.
    EXPECT_EQ(made->getReferenceCount(), 1u);
    EXPECT_TRUE(PoolManager::getInstance()->isObjectInPools(made));

    g_initSucceeds = false;
    EXPECT_EQ(Widget::create(), nullptr);
    EXPECT_EQ(g_deaths, 1);  // the failed one, at once

    PoolManager::destroyInstance();
    EXPECT_EQ(g_deaths, 2);
}

TEST(Macros, SafeHelpersNullTheirPointer) {
    int deaths = 0;
    RefProbe* probe = new RefProbe(&deaths);
    // Retain and release take the count from 1 to 2 and back. The plain release leaves the pointer
    // set, so the next helper still has an object to free.
    STAGE2D_SAFE_RETAIN(probe);
    STAGE2D_SAFE_RELEASE(probe);
    EXPECT_EQ(deaths, 0);
    STAGE2D_SAFE_RELEASE_NULL(probe);
    EXPECT_EQ(probe, nullptr);
    EXPECT_EQ(deaths, 1);
    STAGE2D_SAFE_RELEASE_NULL(probe);  // null: nothing

    int* owned = new int(3);
    STAGE2D_SAFE_DELETE(owned);
    EXPECT_EQ(owned, nullptr);
    int* array = new int[3];
    STAGE2D_SAFE_DELETE_ARRAY(array);
    EXPECT_EQ(array, nullptr);
    void* block = std::malloc(4);
    STAGE2D_SAFE_FREE(block);
    EXPECT_EQ(block, nullptr);
}

}  // namespace
}  // namespace stage2d
