#include "effects/particles/ParticleBatchNode.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "ParticleTestSupport.h"
#include "effects/particles/ParticleSystemQuad.h"
#include "renderer/atlas/TextureAtlas.h"

namespace stage2d {
namespace {

ParticleSystemQuad* system(int total, float life = 10) {
    ParticleSystemQuad* quadSystem = ParticleSystemQuad::createWithTotalParticles(total);
    quadSystem->setLife(life);
    quadSystem->setDuration(-1);
    quadSystem->setEndSize(-1);
    quadSystem->setStartSize(2);
    quadSystem->setPositionType(ParticleSystem::PositionType::GROUPED);
    return quadSystem;
}

bool collapsed(const V3F_C4B_T2F_Quad& quad) {
    for (const V3F_C4B_T2F* corner : {&quad.tl, &quad.bl, &quad.tr, &quad.br}) {
        if (corner->vertices.x != 0.0f || corner->vertices.y != 0.0f) return false;
    }
    return true;
}

class ParticleBatchNodeTest : public test::ParticleTest {
protected:
    void SetUp() override {
        test::ParticleTest::SetUp();
        batch = ParticleBatchNode::createWithTexture(test::makeTexture(4, 4), 10);
    }
    TextureAtlas* atlas() const { return batch->getTextureAtlas(); }

    ParticleBatchNode* batch = nullptr;
};

TEST_F(ParticleBatchNodeTest, RangesFollowTheZOrderOfTheChildren) {
    ParticleSystemQuad* first = system(50);
    ParticleSystemQuad* second = system(100);
    batch->addChild(first, 0, 1);
    batch->addChild(second, 0, 2);
    EXPECT_EQ(first->getAtlasIndex(), 0);
    EXPECT_EQ(second->getAtlasIndex(), 50);
    EXPECT_EQ(atlas()->getTotalQuads(), 150);
    EXPECT_GE(atlas()->getCapacity(), 150);
    EXPECT_EQ(first->getBatchNode(), batch);
    EXPECT_EQ(first->getQuads(), nullptr);
    EXPECT_EQ(second->getTag(), 2);

    // A child in front moves both ranges up by its total.
    ParticleSystemQuad* front = system(30);
    batch->addChild(front, -1, "front");
    EXPECT_EQ(batch->getChildren().at(0), front);
    EXPECT_EQ(front->getAtlasIndex(), 0);
    EXPECT_EQ(first->getAtlasIndex(), 30);
    EXPECT_EQ(second->getAtlasIndex(), 80);

    // Reordering moves the block and renumbers; the same Z order does nothing.
    second->setPosition(7, 0);
    second->addParticles(2);
    second->updateWithNoTime();
    const float marker = atlas()->getQuads()[80].bl.vertices.x;
    batch->reorderChild(front, 5);
    EXPECT_EQ(batch->getChildren().at(2), front);
    EXPECT_EQ(first->getAtlasIndex(), 0);
    EXPECT_EQ(second->getAtlasIndex(), 50);
    EXPECT_EQ(front->getAtlasIndex(), 150);
    EXPECT_EQ(front->getLocalZOrder(), 5);
    EXPECT_EQ(atlas()->getQuads()[50].bl.vertices.x, marker);
    batch->reorderChild(front, 5);
    EXPECT_EQ(front->getAtlasIndex(), 150);

    // Removing the first moves the others down; the removed one draws by itself again.
    first->retain();
    batch->removeChild(first, true);
    EXPECT_EQ(second->getAtlasIndex(), 0);
    EXPECT_EQ(front->getAtlasIndex(), 100);
    EXPECT_EQ(atlas()->getTotalQuads(), 130);
    EXPECT_EQ(atlas()->getQuads()[0].bl.vertices.x, marker);
    EXPECT_EQ(first->getBatchNode(), nullptr);
    EXPECT_NE(first->getQuads(), nullptr);
    EXPECT_EQ(first->getTexture(), batch->getTexture());
    first->release();

    batch->removeChildAtIndex(1, true);
    EXPECT_EQ(atlas()->getTotalQuads(), 100);
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(atlas()->getTotalQuads(), 0);
    EXPECT_EQ(second->getBatchNode(), nullptr);
}

TEST_F(ParticleBatchNodeTest, SlotsThatLeaveTheLiveRangeAreHidden) {
    ParticleSystemQuad* neighbour = system(3);
    ParticleSystemQuad* quads = system(4);
    batch->addChild(neighbour);
    batch->addChild(quads);
    neighbour->setPosition(9, 9);
    neighbour->addParticles(3);
    neighbour->updateWithNoTime();
    quads->setPosition(5, 5);
    quads->addParticles(4);
    quads->updateWithNoTime();
    for (int i = 3; i < 7; ++i) EXPECT_FALSE(collapsed(atlas()->getQuads()[i])) << i;

    // Slot 0 dies, slots 2 and 3 die at the end (trimmed): only slot 1 lives on.
    ParticleData& p = const_cast<ParticleData&>(quads->getParticleData());
    p.timeToLive[0] = 0.1f;
    p.timeToLive[2] = 0.1f;
    p.timeToLive[3] = 0.1f;
    quads->update(0.5f);
    ASSERT_EQ(quads->getParticleCount(), 1);
    EXPECT_FALSE(collapsed(atlas()->getQuads()[3]));
    for (int i = 4; i < 7; ++i) EXPECT_TRUE(collapsed(atlas()->getQuads()[i])) << i;
    // A negative direct count hides what it drops; the neighbour is untouched.
    quads->addParticles(-1);
    EXPECT_TRUE(collapsed(atlas()->getQuads()[3]));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(collapsed(atlas()->getQuads()[i])) << i;
}

TEST_F(ParticleBatchNodeTest, GrowingABatchedSystemTakesANewRange) {
    ParticleSystemQuad* grown = system(4);
    ParticleSystemQuad* after = system(6);
    batch->addChild(grown, 0, 1);
    batch->addChild(after, 1, 2);
    grown->setTotalParticles(20);
    EXPECT_EQ(grown->getBatchNode(), batch);
    EXPECT_EQ(grown->getAllocatedParticles(), 20);
    EXPECT_EQ(grown->getAtlasIndex(), 0);
    EXPECT_EQ(after->getAtlasIndex(), 20);
    EXPECT_EQ(atlas()->getTotalQuads(), 26);
    EXPECT_EQ(grown->getTag(), 1);
    grown->addParticles(20);
    grown->updateWithNoTime();
    EXPECT_EQ(grown->getParticleCount(), 20);

    // Lowering takes a smaller range, so the neighbour keeps its own quads.
    grown->setTotalParticles(5);
    EXPECT_EQ(after->getAtlasIndex(), 5);
    EXPECT_EQ(atlas()->getTotalQuads(), 11);
    grown->setEmissionRate(1000);
    grown->update(1.0f);  // the reset particles die
    grown->update(1.0f);
    EXPECT_EQ(grown->getParticleCount(), 5);

    // Re-initialised with another size, it takes a range of that size too.
    ASSERT_TRUE(grown->initWithTotalParticles(7));
    EXPECT_EQ(grown->getBatchNode(), batch);
    EXPECT_EQ(after->getAtlasIndex(), 7);
    EXPECT_EQ(atlas()->getTotalQuads(), 13);

    // An atlas index that would leave the atlas is refused.
    after->setAtlasIndex(atlas()->getCapacity());
    EXPECT_EQ(after->getAtlasIndex(), 7);
    EXPECT_TRUE(loggedSomething("leaves the batch node's atlas"));
}

TEST_F(ParticleBatchNodeTest, CallsOutsideTheChildrenOrTheAtlasAreRefused) {
    ParticleSystemQuad* child = system(4);
    batch->addChild(child);
    const ssize_t used = atlas()->getTotalQuads();

    batch->addChild(Node::create());
    batch->addChild(ParticleSystem::createWithTotalParticles(3));
    EXPECT_EQ(batch->getChildrenCount(), 1);
    EXPECT_TRUE(loggedSomething("only particle systems drawn as quads"));

    // An ancestor of the batch node cannot become its child.
    ParticleSystemQuad* ancestor = system(2);
    ancestor->addChild(batch);
    batch->addChild(ancestor);
    EXPECT_EQ(batch->getChildrenCount(), 1);
    ancestor->removeChild(batch, false);

    batch->removeChild(nullptr, true);
    batch->removeChild(system(2), true);
    batch->removeChildAtIndex(1, true);
    batch->removeChildAtIndex(-1, true);
    batch->insertChild(system(2), static_cast<int>(used) + 1);
    batch->insertChild(system(2), -3);
    batch->disableParticle(static_cast<int>(atlas()->getCapacity()));
    batch->disableParticle(-1);
    batch->reorderChild(system(2), 3);
    EXPECT_EQ(atlas()->getTotalQuads(), used);
    EXPECT_EQ(batch->getChildrenCount(), 1);

    // A system the atlas cannot hold (16-bit indices) is refused.
    batch->addChild(system(TextureAtlas::kMaxCapacity));
    EXPECT_EQ(batch->getChildrenCount(), 1);
    EXPECT_EQ(atlas()->getTotalQuads(), used);
    EXPECT_TRUE(loggedSomething("cannot grow"));

    // Without an atlas: no texture, no children, nothing drawn.
    auto* bare = new ParticleBatchNode();
    bare->autorelease();
    EXPECT_EQ(bare->getTexture(), nullptr);
    bare->addChild(system(2));
    EXPECT_EQ(bare->getChildrenCount(), 0);
    Renderer renderer;
    bare->draw(&renderer, Mat4(), 0);
    EXPECT_EQ(renderer.getRenderQueue(0).size(), 0);
    batch->setTextureAtlas(nullptr);
    batch->draw(&renderer, Mat4(), 0);
    EXPECT_EQ(renderer.getRenderQueue(0).size(), 0);
    batch->removeAllChildrenWithCleanup(true);
}

TEST_F(ParticleBatchNodeTest, TheFirstChildSetsTheBlendFunction) {
    ParticleSystemQuad* additive = system(2);
    additive->setBlendAdditive(true);
    batch->addChild(additive);
    EXPECT_EQ(batch->getBlendFunc(), BlendFunc::ADDITIVE);
    ParticleSystemQuad* plain = system(2);
    batch->addChild(plain);
    EXPECT_EQ(batch->getBlendFunc(), BlendFunc::ADDITIVE);
    EXPECT_EQ(ParticleBatchNode::createWithTexture(test::makeTexture(2, 2))->getTextureAtlas()->getCapacity(), 500);
    EXPECT_EQ(ParticleBatchNode::create("/no/such/image.png", 3)->getTexture(), nullptr);
}

TEST_F(ParticleBatchNodeTest, AChildThatOutlivesItsBatchNodeDrawsByItself) {
    auto* own = ParticleBatchNode::createWithTexture(test::makeTexture(2, 2), 4);
    own->retain();
    ParticleSystemQuad* child = system(3);
    child->retain();
    own->addChild(child);
    own->release();
    PoolManager::getInstance()->getCurrentPool()->clear();  // the batch node goes
    EXPECT_EQ(child->getBatchNode(), nullptr);
    ASSERT_NE(child->getQuads(), nullptr);
    child->addParticles(3);
    child->update(0.1f);
    EXPECT_EQ(child->getParticleCount(), 3);
    child->release();
}

// The batch node holds its children, not the other way round: a system that
// is not its child would keep writing into its atlas after it went.
TEST_F(ParticleBatchNodeTest, ABatchNodeThatIsNotTheParentIsRefused) {
    // Its own child may leave the batch node's drawing and come back.
    ParticleSystemQuad* child = system(2);
    batch->addChild(child);
    child->setBatchNode(nullptr);
    EXPECT_EQ(child->getBatchNode(), nullptr);
    child->setBatchNode(batch);
    EXPECT_EQ(child->getBatchNode(), batch);

    ParticleSystemQuad* stray = system(3);
    stray->retain();
    auto* elsewhere = ParticleBatchNode::createWithTexture(test::makeTexture(2, 2), 4);
    stray->setBatchNode(elsewhere);
    static_cast<ParticleSystem*>(stray)->ParticleSystem::setBatchNode(elsewhere);
    EXPECT_EQ(stray->getBatchNode(), nullptr);
    EXPECT_TRUE(loggedSomething("does not hold the system as its child"));
    PoolManager::getInstance()->getCurrentPool()->clear();  // the batch nodes go
    ASSERT_NE(stray->getQuads(), nullptr);
    stray->addParticles(3);
    stray->update(0.1f);
    EXPECT_EQ(stray->getParticleCount(), 3);
    stray->release();
}

// A child's enter callback runs while the batch node adds it, and may change
// the batch: take that child (or another) out, or add more. Whatever it did,
// the children's ranges must tile the atlas's quads in use, and each child
// must be batched exactly when it is still a child.
TEST_F(ParticleBatchNodeTest, AChildsEnterCallbackMayChangeTheBatch) {
    struct Case {
        const char* name;
        std::function<void(ParticleBatchNode*, ParticleSystemQuad* entering, ParticleSystemQuad* sibling)> onEnter;
    };
    const Case cases[] = {
        {"takes itself out", [](ParticleBatchNode* b, ParticleSystemQuad* entering,
                                ParticleSystemQuad*) { b->removeChild(entering, true); }},
        {"takes the sibling before it out",
         [](ParticleBatchNode* b, ParticleSystemQuad*, ParticleSystemQuad* sibling) { b->removeChild(sibling, true); }},
        {"adds a child in front",
         [](ParticleBatchNode* b, ParticleSystemQuad*, ParticleSystemQuad*) { b->addChild(system(6), -1); }},
        {"adds a child behind",
         [](ParticleBatchNode* b, ParticleSystemQuad*, ParticleSystemQuad*) { b->addChild(system(5), 9); }},
        {"takes everything out",
         [](ParticleBatchNode* b, ParticleSystemQuad*, ParticleSystemQuad*) { b->removeAllChildrenWithCleanup(true); }},
        {"grows itself", [](ParticleBatchNode*, ParticleSystemQuad* entering,
                            ParticleSystemQuad*) { entering->setTotalParticles(40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* own = ParticleBatchNode::createWithTexture(test::makeTexture(2, 2), 4);
        own->retain();
        own->onEnter();  // running: children added now enter
        ParticleSystemQuad* sibling = system(7);
        own->addChild(sibling, 0);
        ParticleSystemQuad* entering = system(3);
        entering->retain();
        bool entered = false;
        entering->setOnEnterCallback([&c, &entered, own, entering, sibling] {
            if (entered) return;  // once: the case may add it again
            entered = true;
            c.onEnter(own, entering, sibling);
        });
        own->addChild(entering, 1);
        ASSERT_TRUE(entered);

        int next = 0;
        for (Node* child : own->getChildren()) {
            auto* quadSystem = static_cast<ParticleSystemQuad*>(child);
            EXPECT_EQ(quadSystem->getAtlasIndex(), next);
            EXPECT_EQ(quadSystem->getBatchNode(), own);
            next += quadSystem->getTotalParticles();
        }
        EXPECT_EQ(own->getTextureAtlas()->getTotalQuads(), next);
        if (entering->getParent() != own) {
            EXPECT_EQ(entering->getBatchNode(), nullptr);
            ASSERT_NE(entering->getQuads(), nullptr);
        }
        // Every child, and the one that left, steps and draws where it should.
        for (Node* child : own->getChildren()) {
            static_cast<ParticleSystemQuad*>(child)->addParticles(3);
            static_cast<ParticleSystemQuad*>(child)->update(0.1f);
        }
        entering->addParticles(3);
        entering->update(0.1f);
        own->onExit();
        own->release();
        entering->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// A child whose exit handler takes it out of the batch again while its
// removal is under way (a handler that removes its node on exit, whoever
// removed it first) leaves its range once: the siblings keep theirs, and the
// ranges still tile the quads in use.
TEST_F(ParticleBatchNodeTest, AChildsExitHandlerThatRemovesItAgainLeavesItsRangeOnce) {
    struct Case {
        const char* name;
        std::function<void(ParticleBatchNode*, ParticleSystemQuad* leaving)> remove;
    };
    const Case cases[] = {
        {"removeChild", [](ParticleBatchNode* b, ParticleSystemQuad* leaving) { b->removeChild(leaving, true); }},
        {"removeChildAtIndex", [](ParticleBatchNode* b, ParticleSystemQuad*) { b->removeChildAtIndex(1, true); }},
        {"removeFromParent", [](ParticleBatchNode*, ParticleSystemQuad* leaving) { leaving->removeFromParent(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* own = ParticleBatchNode::createWithTexture(test::makeTexture(2, 2), 4);
        own->retain();
        own->onEnter();
        ParticleSystemQuad* first = system(3);
        ParticleSystemQuad* leaving = system(4);
        ParticleSystemQuad* last = system(5);
        own->addChild(first, 0);
        own->addChild(leaving, 1);
        own->addChild(last, 2);
        int exits = 0;
        leaving->setOnExitCallback([&exits, leaving] {
            ++exits;
            leaving->removeFromParent();
        });
        c.remove(own, leaving);
        EXPECT_EQ(exits, 1);
        ASSERT_EQ(own->getChildrenCount(), 2u);
        EXPECT_EQ(first->getAtlasIndex(), 0);
        EXPECT_EQ(last->getAtlasIndex(), 3);
        EXPECT_EQ(own->getTextureAtlas()->getTotalQuads(), 8);
        own->onExit();
        own->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// While every child goes, a child's exit handler may add a system (which
// stays, batched, in a range of its own) or size the leaving system anew
// (refused: its range goes back when its removal ends). The batch let go of
// every child first and the walk took the newcomer out too, which then named
// a batch that no longer held it.
TEST_F(ParticleBatchNodeTest, ASystemAddedWhileEveryChildGoesStaysBatched) {
    struct Case {
        const char* name;
        bool resize;
    };
    for (const Case& c : {Case{"adds a system", false}, Case{"sizes the leaving system anew", true}}) {
        SCOPED_TRACE(c.name);
        auto* own = ParticleBatchNode::createWithTexture(test::makeTexture(2, 2), 4);
        own->retain();
        own->onEnter();
        ParticleSystemQuad* first = system(3);
        own->addChild(first, 0);
        own->addChild(system(4), 1);
        ParticleSystemQuad* late = system(6);
        late->retain();
        first->setOnExitCallback([&c, own, first, late] {
            if (c.resize) first->setTotalParticles(9);
            own->addChild(late, 0);
        });
        own->removeAllChildren();
        ASSERT_EQ(own->getChildrenCount(), 1);
        EXPECT_EQ(own->getChildren().at(0), late);
        EXPECT_EQ(late->getBatchNode(), own);
        EXPECT_EQ(late->getAtlasIndex(), 0);
        EXPECT_EQ(own->getTextureAtlas()->getTotalQuads(), 6);
        EXPECT_EQ(loggedSomething("keeps its size until it has left"), c.resize);
        late->addParticles(2);
        late->update(0.1f);
        own->onExit();
        own->release();
        late->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// While every child goes, a child's exit handler may move a system to another
// place of the batch (its range moves with it) and add one. Each leaving
// system gives back its own range wherever it stands by then: the ranges went
// back last listed first, and a system moved behind the others read an index
// past the quads left (refused, so its quads stayed in the atlas and were
// drawn), or one moved in front took another's quads with it.
TEST_F(ParticleBatchNodeTest, SystemsMovedWhileEveryChildGoesGiveBackTheirOwnRanges) {
    struct Case {
        const char* name;
        int movedChild;  // of the three listed, the one the first exit handler moves
        int newZ;
        bool addsOne;
    };
    const Case cases[] = {
        {"the first moves behind the others", 0, 5, false},
        {"the last moves in front", 2, -5, false},
        {"the middle moves behind, and one is added", 1, 5, true},
        {"the first moves behind, and one is added in the middle", 0, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* own = ParticleBatchNode::createWithTexture(test::makeTexture(2, 2), 4);
        own->retain();
        own->onEnter();
        ParticleSystemQuad* listed[] = {system(3), system(4), system(5)};
        for (int i = 0; i < 3; ++i) own->addChild(listed[i], i);
        ParticleSystemQuad* late = system(6);
        late->retain();
        late->setPosition(7, 0);
        ParticleSystemQuad* mover = listed[c.movedChild];
        listed[0]->setOnExitCallback([&c, own, mover, late] {
            own->reorderChild(mover, c.newZ);
            if (c.addsOne) own->addChild(late, 1);
        });
        own->removeAllChildren();
        if (c.addsOne) {
            ASSERT_EQ(own->getChildrenCount(), 1u);
            EXPECT_EQ(late->getAtlasIndex(), 0);
            EXPECT_EQ(own->getTextureAtlas()->getTotalQuads(), 6);
            // The quads in use are the late system's own: its particles land there.
            late->addParticles(6);
            late->updateWithNoTime();
            for (int i = 0; i < 6; ++i) EXPECT_FALSE(collapsed(own->getTextureAtlas()->getQuads()[i])) << i;
        } else {
            EXPECT_EQ(own->getChildrenCount(), 0u);
            EXPECT_EQ(own->getTextureAtlas()->getTotalQuads(), 0);
        }
        EXPECT_FALSE(loggedSomething("TextureAtlas"));
        own->onExit();
        own->release();
        late->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// A batched system given another size leaves its batch and comes back, by
// either call that sizes it; an exit handler that lets go of the batch's last
// owner leaves the batch alive until the system is back in it, and the batch
// goes after: the system then stands alone, at its new size. When the batch
// was the system's last owner too, the system goes only once the call has
// finished with it.
TEST_F(ParticleBatchNodeTest, ANewSizeSurvivesAnExitHandlerThatLetsGoOfTheBatch) {
    struct Case {
        const char* call;
        std::function<void(ParticleSystemQuad*)> resize;
        bool keptByTheTest;
    };
    const Case cases[] = {
        {"initWithTotalParticles", [](ParticleSystemQuad* s) { EXPECT_TRUE(s->initWithTotalParticles(5)); }, true},
        {"setTotalParticles", [](ParticleSystemQuad* s) { s->setTotalParticles(5); }, true},
        {"initWithTotalParticles", [](ParticleSystemQuad* s) { EXPECT_TRUE(s->initWithTotalParticles(5)); }, false},
        {"setTotalParticles", [](ParticleSystemQuad* s) { s->setTotalParticles(5); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + (c.keptByTheTest ? ", kept by the test" : ", held by the batch alone"));
        Node* holder = Node::create();
        holder->retain();
        holder->onEnter();
        auto* batch = ParticleBatchNode::createWithTexture(test::makeTexture(2, 2), 4);
        holder->addChild(batch);
        ParticleSystemQuad* batched = system(3);
        if (c.keptByTheTest) batched->retain();
        batch->addChild(batched, 2, 7);
        PoolManager::getInstance()->getCurrentPool()->clear();
        int exits = 0;
        batched->setOnExitCallback([&exits, batch] {
            if (++exits > 1) return;
            batch->removeFromParent();
        });
        c.resize(batched);
        EXPECT_GT(exits, 0);
        EXPECT_TRUE(holder->getChildren().empty());
        if (c.keptByTheTest) {
            EXPECT_EQ(batched->getParent(), nullptr);
            EXPECT_EQ(batched->getBatchNode(), nullptr);
            EXPECT_EQ(batched->getTotalParticles(), 5);
            ASSERT_NE(batched->getQuads(), nullptr);
            batched->addParticles(3);
            batched->update(0.1f);
            batched->release();
        }
        holder->onExit();
        holder->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

class ParticleBatchPixelTest : public test::ScenePixelTest {};

TEST_F(ParticleBatchPixelTest, ThreeSystemsDrawWithOneCall) {
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(test::makeTexture(4, 4), 10);
    const Vec2 places[] = {{4, 12}, {12, 12}, {4, 4}};
    for (const Vec2& place : places) {
        ParticleSystemQuad* lit = system(2);
        lit->setStartColor({1, 1, 1, 1});
        lit->setEndColor({1, 1, 1, 1});
        lit->setStartSize(6);
        lit->setPosition(place);
        batch->addChild(lit);
        lit->addParticles(1);
        lit->updateWithNoTime();
    }
    projection.atlasDraws = 0;
    renderOnBlack(batch);
    EXPECT_EQ(projection.atlasDraws, 1);
    const auto quarters = quarterCentres();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(quarters[static_cast<std::size_t>(i)], (test::Pixel{255, 255, 255, 255})) << i;
    EXPECT_EQ(quarters[3], (test::Pixel{0, 0, 0, 255}));
}

// The end of the game purges the director; a batch a script still holds goes
// later (when its state closes), and handing its children their own quads
// back read the freed director (its content scale).
TEST_F(ParticleBatchNodeTest, ABatchHeldPastTheEndGoesAfterTheDirector) {
    ParticleSystemQuad* child = system(5);
    batch->addChild(child);
    batch->retain();
    child->retain();
    PoolManager::getInstance()->getCurrentPool()->clear();
    Director::getInstance()->end();
    Director::getInstance()->mainLoop();
    ASSERT_FALSE(Director::hasInstance());
    batch->release();
    EXPECT_EQ(child->getBatchNode(), nullptr);
    EXPECT_NE(child->getQuads(), nullptr) << "the child draws by itself again";
    child->release();
}

}  // namespace
}  // namespace stage2d
