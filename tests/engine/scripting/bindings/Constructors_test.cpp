// What `Class:new()` gives: an object of that very class, or an error. A class
// table finds its bases' functions, so a class without a constructor of its
// own used to reach its base's and hand back a plain base object.

#include "EngineBindingFixture.h"
#include "effects/skeleton/SkeletonBatch.h"

void register_optional_modules(lua_State* L);

namespace {

// With the optional modules too ("sp"), as the program opens them.
class ConstructorTest : public EngineBindingTest {
protected:
    void SetUp() override {
        EngineBindingTest::SetUp();
        register_optional_modules(L);
    }
    void TearDown() override {
        lua_settop(L, 0);
        run("collectgarbage()");
        stage2d::SkeletonBatch::destroyInstance();
        EngineBindingTest::TearDown();
    }
};

// Every class of every script module: `new` without arguments (own or
// reached through a base) either raises or makes an object whose script type
// is the class it was called on, and that object has the class's methods.
TEST_F(ConstructorTest, NewOfEveryClassMakesThatClassOrRaises) {
    EXPECT_EQ(run(R"(
        local registry = debug.getregistry()
        local made, refused, wrong = 0, 0, {}
        for _, module in ipairs({"cc", "ccui", "ccexp", "sp"}) do
            for key, class in pairs(_G[module] or {}) do
                local name = type(class) == "table" and rawget(class, ".isclass")
                             and getmetatable(class) and registry[getmetatable(class)]
                if type(name) == "string" and class.new ~= nil then
                    local ok, object = pcall(class.new, class)
                    if ok and object ~= nil then
                        made = made + 1
                        if tolua.type(object) ~= name then
                            wrong[#wrong + 1] = module .. "." .. key .. ":new() made a " .. tolua.type(object)
                        end
                    else
                        refused = refused + 1
                    end
                end
            end
            drain()
        end
        assert(#wrong == 0, table.concat(wrong, "; "))
        -- Both outcomes occur: a sweep that reached no class would prove nothing.
        assert(made > 100 and refused > 0, made .. " made, " .. refused .. " refused")
    )"),
              "");
}

// The classes that reached a base's constructor: each now makes its own
// object, whose own methods answer.
TEST_F(ConstructorTest, ClassesThatInheritedNewMakeTheirOwnObjects) {
    struct Case {
        const char* call;
        const char* type;
        const char* method;  // a function of the class itself, absent from the old base
    };
    const Case cases[] = {
        {"cc.Label:new()", "cc.Label", "getStringLength"},
        {"cc.ClippingNode:new()", "cc.ClippingNode", "getAlphaThreshold"},
        {"cc.ClippingRectangleNode:new()", "cc.ClippingRectangleNode", "isClippingEnabled"},
        {"cc.GLNode:new()", "cc.GLNode", "registerScriptDrawHandler"},
        {"ccexp.TMXTiledMap:new()", "ccexp.TMXTiledMap", "getMapSize"},
        {"cc.CatmullRomTo:new()", "cc.CatmullRomTo", "initWithDuration"},
        {"cc.CatmullRomBy:new()", "cc.CatmullRomBy", "initWithDuration"},
        {"sp.SkeletonAnimation:new()", "sp.SkeletonAnimation", "clearTracks"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(std::string("local object = ") + c.call + "\n" + "assert(tolua.type(object) == '" + c.type +
                      "', tolua.type(object))\n" + "assert(type(object." + c.method + ") == 'function')\n" +
                      "assert(rawget(getmetatable(" + c.type + "), 'new') ~= nil)"),
                  "")
            << c.call;
    }
    EXPECT_EQ(run("drain()"), "");
}

// A class that cannot be made (an abstract engine class) or whose base's
// constructor is all it finds says so instead of making the base.
TEST_F(ConstructorTest, InheritedConstructorsRaiseNamingBothClasses) {
    struct Case {
        const char* call;
        const char* error;
    };
    const Case cases[] = {
        {"cc.BaseLight:new()",
         "cc.BaseLight has no constructor new of its own (the inherited cc.Node:new makes a cc.Node, not a "
         "cc.BaseLight)"},
        // Through a dot call with the class table passed by hand: the same table, the same answer.
        {"cc.BaseLight.new(cc.BaseLight)",
         "cc.BaseLight has no constructor new of its own (the inherited cc.Node:new makes a cc.Node, not a "
         "cc.BaseLight)"},
        // The base's constructor taken out and called on the derived class.
        {"cc.Node.new(cc.Label)",
         "cc.Label has no constructor new of its own (the inherited cc.Node:new makes a cc.Node, not a "
         "cc.Label)"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.call), c.error) << c.call;
    // The base itself, and a script's own table in the class table's place, still construct.
    EXPECT_EQ(run("assert(tolua.type(cc.Node:new()) == 'cc.Node')\n"
                  "assert(tolua.type(cc.Node.new({})) == 'cc.Node')\n"
                  "drain()"),
              "");
}

}  // namespace
