#include "BindingFixture.h"

namespace {

struct Probe {
  explicit Probe(int* deletions) : deletions(deletions) {}
  ~Probe() { ++*deletions; }
  int* deletions;
};

// A plain class that scripts own (made by "new") is deleted through its own
// type, destructor included, once its proxy is collected; one that is merely
// pushed is left to its owner.
TEST_F(BindingTest, ScriptOwnedPlainObjectsAreDeletedByTheirCollector) {
  int deletions = 0;
  tolua_beginmodule(L, nullptr);
  tolua_usertype(L, "test.Probe");
  tolua_cclass(L, "Probe", "test.Probe", "", stage2d::bindings::collect<Probe>);
  tolua_endmodule(L);

  Probe kept(&deletions);
  tolua_pushusertype(L, new Probe(&deletions), "test.Probe");
  ASSERT_EQ(tolua_register_gc(L, lua_gettop(L)), 1);
  tolua_pushusertype(L, &kept, "test.Probe");
  lua_settop(L, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(deletions, 1);
}

}  // namespace
