/*
 * Runs Lua chunks against the particle classes and compares what run gives back: an empty string
 * when the chunk finished, otherwise the text of the error it raised. The fixture leaves a picture
 * on disk and a global table, list, from which the tests build a small emitter. Names a chunk
 * assigns without local stay in the Lua state, so later chunks and the C++ code, through global,
 * can pick up the same objects. Most checks are Lua asserts inside a chunk; the C++ side looks at
 * engine state that the script sees differently, and makes a node enter and exit.
 */
#include "GLBindingFixture.h"
#include "effects/particles/ParticleBatchNode.h"
#include "effects/particles/ParticleSystem.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/atlas/TextureAtlas.h"
#include "renderer/core/Configuration.h"
#include "renderer/gl/GLStateCache.h"
#include "renderer/image/Image.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "support/GLContext.h"

namespace {

// Particle emitters from scripts, on a real GL context, with a 4 x 4 picture
// at scratch/p.png.
class ParticleBindingTest : public GLBindingTest {
protected:
    // The base goes first because the picture and the Lua chunk below depend on what it sets up.
    void SetUp() override {
        GLBindingTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(writeWhitePicture("p.png", 4, 4));
        // A small emitter as a script table.
        ASSERT_EQ(run("list = {maxParticles = 8, emitterType = 0, particleLifespan = 2, duration = -1,\n"
                      "  speed = 5, sourcePositionx = 3, sourcePositiony = 4, textureFileName = 'p.png'}"),
                  "");
    }
};

// rawget looks in a class's own metatable and ignores inherited entries. That is how the chunk
// tells a preset with its own initialisers (rain) from one that reaches them through a base
// (fire), although the call on the object works for both. The emission rate 20 / 3 has no exact
// binary form and gets a tolerance; the whole numbers are compared exactly.
TEST_F(ParticleBindingTest, EveryClassIsRegisteredOnItsBase) {
    EXPECT_EQ(run("local bases = {ParticleBatchNode = 'cc.Node', ParticleSystem = 'cc.Node',\n"
                  "  ParticleSystemQuad = 'cc.ParticleSystem'}\n"
                  "for _, name in ipairs({'ParticleFire', 'ParticleFireworks', 'ParticleSun', 'ParticleGalaxy',\n"
                  "    'ParticleFlower', 'ParticleMeteor', 'ParticleSpiral', 'ParticleExplosion', 'ParticleSmoke',\n"
                  "    'ParticleSnow', 'ParticleRain'}) do bases[name] = 'cc.ParticleSystemQuad' end\n"
                  "for name, base in pairs(bases) do\n"
                  "  local made = cc[name]:new()\n"
                  "  assert(tolua.type(made) == 'cc.' .. name, name)\n"
                  "  assert(made.setPosition and made.getChildren, name)\n"
                  "end\n"
                  "assert(tolua.type(cc.ParticleData:new()) == 'cc.ParticleData')\n"
                  // The fire preset registers no initialisers of its own.
                  "local fireClass = getmetatable(cc.ParticleFire:new())\n"
                  "local rainClass = getmetatable(cc.ParticleRain:new())\n"
                  "assert(rawget(fireClass, 'initWithTotalParticles') == nil and rawget(fireClass, 'init') == nil)\n"
                  "assert(rawget(fireClass, 'createWithTotalParticles'))\n"
                  "assert(rawget(rainClass, 'initWithTotalParticles') and rawget(rainClass, 'init'))\n"
                  "local fire = cc.ParticleFire:new()\n"
                  "assert(fire:initWithTotalParticles(20) and fire:getTotalParticles() == 20)\n"
                  "assert(math.abs(fire:getEmissionRate() - 20 / 3) < 1e-5 and fire:getTexture())\n"
                  "local rain = cc.ParticleRain:new()\n"
                  "assert(rain:init() and rain:getTotalParticles() == 1000 and rain:getEmissionRate() == 20)\n"
                  "assert(tolua.type(cc.ParticleSnow:createWithTotalParticles(3)) == 'cc.ParticleSnow')\n"),
              "");
    // The function named in the error shows which binding handled the call: fire inherits this
    // one, so the error carries the base system's name.
    EXPECT_EQ(run("cc.ParticleFire:new():initWithTotalParticles({})"),
              "invalid arguments in function 'lua_stage2d_ParticleSystem_initWithTotalParticles'");
    // Rain has its own initialiser, so the same bad argument is reported under rain's name.
    EXPECT_EQ(run("cc.ParticleRain:new():initWithTotalParticles({})"),
              "invalid arguments in function 'lua_stage2d_ParticleRain_initWithTotalParticles'");
    // A wrong argument count gives another message than a wrong type. Its ending is compared to
    // the character: a newline then a space here, a space then a newline for the init call below.
    EXPECT_EQ(run("cc.ParticleRain:create(1)"),
              "cc.ParticleRain:create has wrong number of arguments: 1, was expecting 0\n ");
    EXPECT_EQ(run("cc.ParticleMeteor:new():init(1)"),
              "cc.ParticleMeteor:init has wrong number of arguments: 1, was expecting 0 \n");
}

// The script gets the batch node itself back from getTextureAtlas, and nil while there is no
// atlas, as bare shows before initWithTexture. setBlendFunc has two forms with different results:
// two numbers return nil, a table returns the node. The system is detached with setBatchNode(nil)
// while it is still a child, so removeChildAtIndex then works on a child that no longer refers to
// the batch.
TEST_F(ParticleBindingTest, BatchNodesFromFilesAndTextures) {
    EXPECT_EQ(run("batch = cc.ParticleBatchNode:create(scratch .. '/p.png')\n"
                  "small = cc.ParticleBatchNode:create(scratch .. '/p.png', 10)\n"
                  "assert(tolua.type(batch) == 'cc.ParticleBatchNode')\n"
                  "assert(batch:getTexture():getPixelsWide() == 4)\n"
                  "assert(rawequal(batch:getTextureAtlas(), batch))\n"
                  "local b = batch:getBlendFunc()\n"
                  "assert(b.src == 1 and b.dst == 771)\n"
                  "assert(rawequal(batch:setBlendFunc(770, 1), nil))\n"
                  "b = batch:getBlendFunc()\n"
                  "assert(b.src == 770 and b.dst == 1)\n"
                  "assert(rawequal(batch:setBlendFunc({src = 1, dst = 0}), batch))\n"
                  "assert(batch:getBlendFunc().dst == 0)\n"
                  "local bare = cc.ParticleBatchNode:new()\n"
                  "assert(bare:getTextureAtlas() == nil and bare:getTexture() == nil)\n"
                  "assert(bare:initWithTexture(batch:getTexture(), 3) and bare:getTextureAtlas() == bare)\n"
                  "local system = cc.ParticleSystemQuad:create(list)\n"
                  "batch:addChild(system)\n"
                  "assert(system:getBatchNode() == batch and system:getAtlasIndex() == 0)\n"
                  "system:setBatchNode(nil)\n"
                  "assert(system:getBatchNode() == nil)\n"
                  "batch:removeChildAtIndex(0, true)\n"
                  "small:setTextureAtlas(nil)\n"
                  "assert(small:getTextureAtlas() == nil)\n"),
              "");
    // Read from C++ because the script never sees the real atlas. No capacity was passed for
    // batch, and adding and removing a system of 8 particles leaves it at 500.
    EXPECT_EQ(global<stage2d::ParticleBatchNode>("batch")->getTextureAtlas()->getCapacity(), 500);
    // Confirms that the nil set by the script reached the engine as a null atlas.
    EXPECT_EQ(global<stage2d::ParticleBatchNode>("small")->getTextureAtlas(), nullptr);
    EXPECT_EQ(run("cc.ParticleBatchNode:create()"),
              "cc.ParticleBatchNode:create has wrong number of arguments: 0, was expecting 1\n ");
    // One argument is an accepted count, so here the error is about its type.
    EXPECT_EQ(run("cc.ParticleBatchNode:create({})"),
              "invalid arguments in function 'lua_stage2d_ParticleBatchNode_create'");
    // What the getter returns to a script cannot be handed to the setter: a batch node is refused,
    // while nil was accepted above.
    EXPECT_EQ(run("batch:setTextureAtlas(batch)"),
              "invalid arguments in function 'lua_stage2d_ParticleBatchNode_setTextureAtlas'");
    // The count alone decides this error, so it does not matter whether x.png exists.
    EXPECT_EQ(run("batch:initWithFile('x.png')"),
              "cc.ParticleBatchNode:initWithFile has wrong number of arguments: 1, was expecting 2 \n");
}

// The plain system starts with room for 4 particles and takes 8 from list, so asking for 100000
// more stops at 8 and leaves it full. The omitted y of setPosVar reads back as 0, and two
// getPosVar calls give two separate tables. A particle record made for 10 has indices 0 to 9,
// which makes 10 the first one outside. The second release must not raise.
TEST_F(ParticleBindingTest, SystemsFromTablesFilesAndCounts) {
    EXPECT_EQ(run("local s = cc.ParticleSystemQuad:create(list)\n"
                  "assert(tolua.type(s) == 'cc.ParticleSystemQuad' and s:getTotalParticles() == 8)\n"
                  "assert(s:getPositionX() == 3 and s:getSpeed() == 5 and s:getResourceFile() == '')\n"
                  "assert(cc.ParticleSystemQuad:create(123) == nil)\n"  // the file form: no file '123'
                  "assert(cc.ParticleSystemQuad:create():getTotalParticles() == 150)\n"
                  "assert(cc.ParticleSystem:create(scratch .. '/none.plist') == nil)\n"
                  "local plain = cc.ParticleSystem:createWithTotalParticles(4)\n"
                  "assert(tolua.type(plain) == 'cc.ParticleSystem')\n"
                  "assert(plain:initWithDictionary(list, 7))\n"  // a number is a folder name
                  "assert(plain:getTexture() == nil and plain:getTotalParticles() == 8)\n"
                  "assert(plain:initWithDictionary(list) and plain:getTexture() == nil)\n"
                  "plain:setPosVar({x = 2})\n"
                  "local v1, v2 = plain:getPosVar(), plain:getPosVar()\n"
                  "assert(v1.x == 2 and v1.y == 0 and not rawequal(v1, v2))\n"
                  "plain:setEmitterMode(1)\n"
                  "assert(plain:getEmitterMode() == 1)\n"
                  "plain:setPositionType(2)\n"
                  "assert(plain:getPositionType() == 2)\n"
                  "plain:setStartColor({r = 1, g = 0.5, b = 0, a = 1})\n"
                  "assert(plain:getStartColor().g == 0.5)\n"
                  "plain:setBlendFunc(770, 1)\n"
                  "assert(plain:isBlendAdditive())\n"
                  "assert(rawequal(plain:addParticles(100000), plain) and plain:getParticleCount() == 8)\n"
                  "assert(plain:isFull())\n"
                  "local data = cc.ParticleData:new()\n"
                  "assert(data:init(10) and data:getMaxCount() == 10)\n"
                  "assert(rawequal(data:copyParticle(3, 5), data))\n"
                  "data:copyParticle(10, 99)\n"  // outside the record: ignored
                  "data:release()\n"
                  "data:release()\n"),
              "");
    EXPECT_EQ(run("cc.ParticleSystemQuad:create('a', 'b')"),
              "cc.ParticleSystemQuad:create has wrong number of arguments: 2, was expecting 1");
    // A value that fits no form of create ends in the count message even though the count is
    // right, hence 1 twice.
    EXPECT_EQ(run("cc.ParticleSystemQuad:create(true)"),
              "cc.ParticleSystemQuad:create has wrong number of arguments: 1, was expecting 1");
    // A string in place of the table is also answered with the count message.
    EXPECT_EQ(run("cc.ParticleSystem:createWithTotalParticles(3):initWithDictionary('list')"),
              "cc.ParticleSystem:initWithDictionary has wrong number of arguments: 1, was expecting 1 \n");
    // Here a wrong type is named as such, unlike in the two calls above.
    EXPECT_EQ(run("cc.ParticleSystem:createWithTotalParticles(3):setGravity(5)"),
              "invalid arguments in function 'lua_stage2d_ParticleSystem_setGravity'");
}

// Creating a system does not list it; entering does. The smoke emitter is never added to root, so
// it does not enter and the expected count is 2, not 3. The other two are globals so that the
// later chunk can compare them by identity.
TEST_F(ParticleBindingTest, RunningSystemsAreListedUnderTheirOwnTypes) {
    EXPECT_EQ(run("assert(#cc.ParticleSystem:getAllParticleSystems() == 0)\n"
                  "root = cc.Node:create()\n"
                  "fire = cc.ParticleFire:create()\n"
                  "quad = cc.ParticleSystemQuad:create(list)\n"
                  "local outside = cc.ParticleSmoke:create()\n"
                  "root:addChild(fire)\n"
                  "root:addChild(quad)\n"),
              "");
    // Entered as a running scene enters its tree.
    auto* root = global<stage2d::Node>("root");
    // Called directly, with no scene involved; it passes on to the children in the order they were
    // added, so fire is listed before quad.
    root->onEnter();
    EXPECT_EQ(run("local all = cc.ParticleSystem:getAllParticleSystems()\n"
                  "assert(#all == 2, #all)\n"
                  "assert(tolua.type(all[1]) == 'cc.ParticleFire' and rawequal(all[1], fire))\n"
                  "assert(tolua.type(all[2]) == 'cc.ParticleSystemQuad' and rawequal(all[2], quad))\n"),
              "");
    // Balances onEnter above and takes both systems off the list again, which the last chunk
    // checks.
    root->onExit();
    EXPECT_EQ(run("assert(#cc.ParticleSystem:getAllParticleSystems() == 0)"), "");
}

}  // namespace
