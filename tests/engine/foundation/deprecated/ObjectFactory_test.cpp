/*
 * Checks that the object factory maps a class name to a creator function and keeps the first
 * usable one. Constructing a TInfo from a name and a creator registers it, and createObject then
 * runs that creator. The creators box different numbers, so the value read back tells which one
 * ran.
 */
#include "foundation/deprecated/ObjectFactory.h"

#include <gtest/gtest.h>

#include "foundation/base/AutoreleasePool.h"
#include "foundation/deprecated/Integer.h"

namespace {

using stage2d::__Integer;
using stage2d::ObjectFactory;
using stage2d::Ref;

Ref* makeOne() { return __Integer::create(1); }
Ref* makeTwo() { return __Integer::create(2); }

// The dynamic_cast gives null for a null object as well as for another type, so both read as -1; a
// creator used here must not box -1 itself.
int valueOf(Ref* object) {
    auto* boxed = dynamic_cast<__Integer*>(object);
    return boxed ? boxed->getValue() : -1;
}

class ObjectFactoryTest : public ::testing::Test {
protected:
    // Also cleared beforehand, because an earlier registration of the same name would win over the
    // test's own.
    void SetUp() override { ObjectFactory::destroyInstance(); }
    void TearDown() override { ObjectFactory::destroyInstance(); }
    stage2d::AutoreleasePool pool;
};

TEST_F(ObjectFactoryTest, TheFirstRegistrationOfANameWins) {
    ObjectFactory::TInfo first("Button", &makeOne);  // registers itself
    ObjectFactory::TInfo second("Button", &makeTwo);
    ObjectFactory::TInfo byCallable("Slider", ObjectFactory::InstanceFunc([] { return makeTwo(); }));
    ObjectFactory* factory = ObjectFactory::getInstance();
    struct Case {
        const char* name;
        int expected;  // -1: no object
    } cases[] = {{"Button", 1}, {"Slider", 2}, {"Unknown", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(valueOf(factory->createObject(c.name)), c.expected) << c.name;
}

TEST_F(ObjectFactoryTest, AFailedLookUpDoesNotBlockALaterRegistration) {
    ObjectFactory* factory = ObjectFactory::getInstance();
    EXPECT_EQ(factory->createObject("Layout"), nullptr);
    ObjectFactory::TInfo late("Layout", &makeTwo);
    EXPECT_EQ(valueOf(factory->createObject("Layout")), 2);

    // A record that can create nothing gives way as well.
    ObjectFactory::TInfo empty;
    // A default-constructed record does not register itself, so the name is set by hand and
    // registerType is called explicitly.
    empty._class = "Text";
    factory->registerType(empty);
    EXPECT_EQ(factory->createObject("Text"), nullptr);
    ObjectFactory::TInfo real("Text", &makeOne);
    EXPECT_EQ(valueOf(factory->createObject("Text")), 1);
}

}  // namespace
