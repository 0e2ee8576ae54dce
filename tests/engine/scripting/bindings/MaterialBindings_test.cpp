/*
 * Drives materials, techniques, passes and render states from Lua on a real GL context. Set-up
 * writes two shader files and a material file into the scratch folder; the tests load that
 * material, build hierarchies by hand, and check what parent links do when a parent goes away or a
 * cycle is attempted. The levels are material, technique and pass, and getTopmost walks the parent
 * links upwards.
 */
#include <fstream>

#include "BindingFixture.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/Log.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/gl/ProgramStateCache.h"
#include "renderer/gl/RenderState.h"
#include "support/GLContext.h"

namespace {

// Materials, techniques, passes and render states from scripts, on a real GL context.
class MaterialBindingTest : public BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        std::string error;
        // Fatal on failure, since the tests load shaders and bind passes, which need a context;
        // error carries the reason.
        ASSERT_TRUE(stage2d::test::ensureGLContext(&error)) << error;
        // Resets what the cache remembers of GL settings, so that nothing left from earlier use of
        // the context is taken for its current state.
        stage2d::GL::invalidateStateCache();
        const auto scratchFolder = root / "scratch";
        // Each stream is a temporary, closed and flushed at the end of its statement, so the files
        // are complete before a test reads them.
        std::ofstream(scratchFolder / "m.vsh")
            << "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n";
        std::ofstream(scratchFolder / "m.fsh") << "void main() { gl_FragColor = vec4(1.0); }\n";
        // The tests rely on this shape: technique first has two passes, one with shaders and a
        // render state and one empty, which therefore has no program state; technique second has
        // no passes at all.
        std::ofstream(scratchFolder / "two.material")
            << "material two\n{\n"
               "  technique first\n  {\n    pass\n    {\n      shader\n      {\n"
               "        vertexShader = "
            << (scratchFolder / "m.vsh").string()
            << "\n"
               "        fragmentShader = "
            << (scratchFolder / "m.fsh").string()
            << "\n"
               "      }\n      renderState\n      {\n        cullFace = true\n      }\n    }\n    pass\n    {\n    }\n "
               " }\n"
               "  technique second\n  {\n  }\n"
               "}\n";
    }
    void TearDown() override {
        // The pool goes first: objects waiting in it may still use programs and states held by the
        // caches destroyed next.
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        stage2d::ProgramStateCache::destroyInstance();
        stage2d::GLProgramCache::destroyInstance();
        stage2d::RenderState::finalize();
        stage2d::GL::invalidateStateCache();
    }
};

TEST_F(MaterialBindingTest, MaterialsTechniquesAndPassesFromAFile) {
    // Unknown names and out-of-range indices give nil instead of an error: with two techniques,
    // index 1 is the last, and 2 and -1 find nothing. Selecting an unknown technique leaves second
    // active, and clone carries that choice along. Setters return the object itself, which
    // rawequal confirms to be the same userdata.
    EXPECT_EQ(run("local m = cc.Material:createWithFilename(scratch .. '/two.material')\n"
                  "assert(tolua.type(m) == 'cc.Material' and m:getName() == 'two')\n"
                  "local list = m:getTechniques()\n"
                  "assert(#list == 2 and list[1]:getName() == 'first' and list[2]:getName() == 'second')\n"
                  "assert(m:getTechniqueCount() == 2 and m:getTechnique():getName() == 'first')\n"
                  "assert(rawequal(m:setTechnique('second'), m) and m:getTechnique():getName() == 'second')\n"
                  "m:setTechnique('none')\n"
                  "assert(m:getTechnique():getName() == 'second')\n"
                  "assert(#m:getTechniqueByName('second'):getPasses() == 0)\n"
                  "assert(m:getTechniqueByName('none') == nil)\n"
                  "assert(m:getTechniqueByIndex(1):getName() == 'second')\n"
                  "assert(m:getTechniqueByIndex(2) == nil and m:getTechniqueByIndex(-1) == nil)\n"
                  "local first = m:getTechniqueByIndex(0)\n"
                  "local passes = first:getPasses()\n"
                  "assert(#passes == 2 and tolua.type(passes[1]) == 'cc.Pass')\n"
                  "assert(first:getPassCount() == 2 and first:getPassByIndex(5) == nil)\n"
                  "assert(tolua.type(passes[1]:getGLProgramState()) == 'cc.GLProgramState')\n"
                  "assert(passes[2]:getGLProgramState() == nil)\n"
                  // State blocks have no script class: they push as nil.
                  "assert(passes[1]:getStateBlock() == nil)\n"
                  "assert(type(passes[1]:getHash()) == 'number')\n"
                  "assert(rawequal(passes[1]:bind({1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}), passes[1]))\n"
                  "assert(rawequal(passes[1]:unbind(), passes[1]))\n"
                  "assert(rawequal(passes[1]:getTopmost(nil), m))\n"
                  "local copy = m:clone()\n"
                  "assert(copy ~= m and copy:getTechniqueCount() == 2 and copy:getTechnique():getName() == 'second')\n"
                  "assert(cc.Material:createWithFilename(scratch .. '/none.material') == nil)"),
              "");
}

TEST_F(MaterialBindingTest, HierarchiesBuiltFromScripts) {
    // The material from the file has two techniques, so adding t makes three. After
    // setParent(nil), p is its own topmost state.
    EXPECT_EQ(run("local m = cc.Material:createWithFilename(scratch .. '/two.material')\n"
                  "local t = cc.Technique:create(m)\n"
                  "assert(tolua.type(t) == 'cc.Technique' and t:getPassCount() == 0)\n"
                  "local p = cc.Pass:create(t)\n"
                  "assert(rawequal(t:addPass(p), t) and t:getPassCount() == 1)\n"
                  "assert(rawequal(m:addTechnique(t), m) and m:getTechniqueCount() == 3)\n"
                  // nil is no pass or technique: refused with a line, the lists unchanged.
                  "assert(rawequal(t:addPass(nil), t) and t:getPassCount() == 1)\n"
                  "assert(rawequal(m:addTechnique(nil), m) and m:getTechniqueCount() == 3)\n"
                  "for _, x in ipairs(t:getPasses()) do assert(tolua.type(x) == 'cc.Pass') end\n"
                  "for _, x in ipairs(m:getTechniques()) do assert(tolua.type(x) == 'cc.Technique') end\n"
                  "assert(rawequal(p:setVertexAttribBinding(nil), p))\n"
                  "assert(p:getVertexAttributeBinding() == nil and p:getTexture() == nil)\n"
                  "local tex = cc.Texture2D:new()\n"
                  "assert(rawequal(p:setTexture(tex), p) and rawequal(p:getTexture(), tex))\n"
                  "assert(rawequal(p:setParent(nil), p) and rawequal(p:getTopmost(nil), p))\n"
                  // Without a program state: one technique with one pass that has none.
                  "local plain = cc.Material:createWithGLStateProgram(nil)\n"
                  "assert(plain:getTechniqueCount() == 1 and plain:getTechnique():getPassCount() == 1)\n"
                  "assert(rawequal(cc.RenderState:initialize(), cc.RenderState))"),
              "");
    // A material is not accepted where a technique is required, though nil is, as the next checks
    // show.
    EXPECT_EQ(run("cc.Pass:create(cc.Material:createWithFilename(scratch .. '/two.material'))"),
              "invalid arguments in function 'lua_stage2d_Pass_create'");
    EXPECT_EQ(run("cc.Pass:create(nil):bind()"), "cc.Pass:bind has wrong number of arguments: 0, was expecting 1 \n");
    EXPECT_EQ(run("cc.Technique:create(nil):getPassByIndex()"),
              "cc.Technique:getPassByIndex has wrong number of arguments: 0, was expecting 1 \n");
}

// Collects relayed log lines; being at namespace scope, it can be reached by the relay's lambda
// without a capture.
std::string g_logged;

// Scripts keep passes and techniques without what they were made under, link
// states under ones nobody keeps, and try to close cycles: a link never
// outlives its parent and a cycle is refused with one log line, so binding
// and the walks up the hierarchy end.
TEST_F(MaterialBindingTest, ParentLinksFromScriptsNeverDangleOrLoop) {
    // The globals and the retain carry the three states over into the next run, while the
    // materials and techniques made above them get no retain.
    EXPECT_EQ(run("pass = cc.Pass:create(cc.Technique:create(cc.Material:createWithGLStateProgram(nil)))\n"
                  "technique = cc.Technique:create(cc.Material:createWithGLStateProgram(nil))\n"
                  "linked = cc.Pass:create(nil)\n"
                  "linked:setParent(cc.Material:createWithGLStateProgram(nil))\n"
                  "kept = {pass, technique, linked}\n"
                  "for _, state in ipairs(kept) do state:retain() end"),
              "");
    // Nothing keeps the parents but the pool and the script's garbage.
    stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
    // collectgarbage drops the script's hold on the parents. Each state must then be its own
    // topmost, meaning that its link was cleared, and bind must work without a parent. The
    // releases balance the retains made before.
    EXPECT_EQ(run("collectgarbage()\n"
                  "local identity = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}\n"
                  "for _, state in ipairs(kept) do assert(rawequal(state:getTopmost(nil), state)) end\n"
                  "pass:bind(identity)\n"
                  "technique:bind(pass)\n"
                  "linked:bind(identity)\n"
                  "for _, state in ipairs(kept) do state:release() end"),
              "");

    g_logged.clear();
    stage2d::setLogRelay([](const char* line) { g_logged += line; });
    const std::string cycle =
        run("local identity = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1}\n"
            "local a, b, c = cc.Pass:create(nil), cc.Pass:create(nil), cc.Pass:create(nil)\n"
            "a:setParent(b)\n"
            "b:setParent(c)\n"
            "assert(rawequal(c:setParent(a), c))\n"
            "assert(rawequal(a:getTopmost(nil), c) and rawequal(c:getTopmost(nil), c))\n"
            "a:bind(identity)");
    // Taken out before the checks, so that lines logged later are not added to g_logged.
    stage2d::setLogRelay(nullptr);
    EXPECT_EQ(cycle, "");
    // With a under b and b under c, putting c under a would close the loop, so c stays the top.
    // The exact match also demands a single line: a second refusal or any other message would make
    // it fail.
    EXPECT_EQ(g_logged, "RenderState::setParent: a state cannot be its own ancestor; the link is refused\n");
}

}  // namespace
