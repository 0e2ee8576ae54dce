#include <functional>
#include <string>
#include <vector>

#include "engine/renderer/gl/GLLayerTest.h"
#include "foundation/base/Log.h"
#include "renderer/gl/GLTexture.h"

namespace stage2d {
namespace {

using Block = RenderState::StateBlock;
using test::glFlag;
using test::glInteger;

// RenderState has no public constructor of its own: materials, techniques and
// passes derive from it.
struct Level : RenderState {
    static Level* make(RenderState* parent) {
        auto* level = new Level();
        level->init(parent);
        return level;
    }
};

TEST(RenderStateBlock, BitsMarkExactlyTheSettingsThatDifferFromANewBlock) {
    struct Case {
        const char* what;
        std::function<void(Block&)> change;
        int64_t bits;
    };
    const Case cases[] = {
        {"new block", [](Block&) {}, 0},
        {"depth test off", [](Block& b) { b.setDepthTest(false); }, Block::BIT_DEPTH_TEST},
        {"depth test off then on",
         [](Block& b) {
             b.setDepthTest(false);
             b.setDepthTest(true);
         },
         0},
        {"source away and back",
         [](Block& b) {
             b.setBlendSrc(GL_SRC_ALPHA);
             b.setBlendSrc(GL_ONE);
         },
         0},
        {"destination only", [](Block& b) { b.setBlendDst(GL_ONE); }, Block::BIT_BLEND_FUNC},
        {"blend off", [](Block& b) { b.setBlend(false); }, Block::BIT_BLEND},
        {"cull on, side front",
         [](Block& b) {
             b.setCullFace(true);
             b.setCullFaceSide(GL_FRONT);
         },
         Block::BIT_CULL_FACE | Block::BIT_CULL_FACE_SIDE},
        {"clockwise", [](Block& b) { b.setFrontFace(GL_CW); }, Block::BIT_FRONT_FACE},
        {"depth write, GEQUAL",
         [](Block& b) {
             b.setDepthWrite(true);
             b.setDepthFunction(GL_GEQUAL);
         },
         Block::BIT_DEPTH_WRITE | Block::BIT_DEPTH_FUNC},
    };
    for (const Case& c : cases) {
        Block* block = new Block();
        c.change(*block);
        EXPECT_EQ(block->_bits, c.bits) << c.what;
        block->release();
    }
}

TEST(RenderStateBlock, TextSettingsParseCaseInsensitiveValuesAndFallBack) {
    struct Case {
        const char* key;
        const char* value;
        std::function<bool(const Block&)> holds;
        int64_t bits;
    };
    const Case cases[] = {
        {"depthFunc", "lequal", [](const Block& b) { return b._depthFunction == GL_LEQUAL; }, Block::BIT_DEPTH_FUNC},
        {"depthFunc", "sideways", [](const Block& b) { return b._depthFunction == GL_LESS; }, 0},
        {"blend", "TRUE", [](const Block& b) { return !b._blendEnabled; }, Block::BIT_BLEND},
        {"blend", "true", [](const Block& b) { return b._blendEnabled; }, 0},
        {"blendSrc", "one_minus_dst_alpha", [](const Block& b) { return b._blendSrc == GL_ONE_MINUS_DST_ALPHA; },
         Block::BIT_BLEND_FUNC},
        {"blendDst", "nonsense", [](const Block& b) { return b._blendDst == GL_ONE; }, Block::BIT_BLEND_FUNC},
        {"cullFace", "true", [](const Block& b) { return b._cullFaceEnabled; }, Block::BIT_CULL_FACE},
        {"cullFaceSide", "Front_And_Back", [](const Block& b) { return b._cullFaceSide == GL_FRONT_AND_BACK; },
         Block::BIT_CULL_FACE_SIDE},
        {"frontFace", "cw", [](const Block& b) { return b._frontFace == GL_CW; }, Block::BIT_FRONT_FACE},
        {"depthTest", "false", [](const Block& b) { return !b._depthTestEnabled; }, Block::BIT_DEPTH_TEST},
        {"depthWrite", "true", [](const Block& b) { return b._depthWriteEnabled; }, Block::BIT_DEPTH_WRITE},
        {"stencil", "true", [](const Block& b) { return !b._stencilTestEnabled; }, 0},
    };
    for (const Case& c : cases) {
        Block* block = new Block();
        block->setState(c.key, c.value);
        EXPECT_TRUE(c.holds(*block)) << c.key << "=" << c.value;
        EXPECT_EQ(block->_bits, c.bits) << c.key << "=" << c.value;
        block->release();
    }
}

class RenderStateGLTest : public test::GLLayerTest {};

TEST_F(RenderStateGLTest, BindAppliesOnlyChangesAndRestorePutsDefaultsBack) {
    Block* block = new Block();
    block->setDepthWrite(true);
    block->setCullFace(true);
    block->setFrontFace(GL_CW);
    block->bind();
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_TRUE(glFlag(GL_CULL_FACE));
    EXPECT_EQ(glInteger(GL_FRONT_FACE), GL_CW);
    Block* defaults = Block::_defaultState;
    EXPECT_EQ(defaults->_bits, block->_bits);

    // Covered by the override bits: GL is not touched, even where it now
    // disagrees with the default block (changed behind its back).
    glDisable(GL_CULL_FACE);
    Block::restore(block->_bits);
    EXPECT_FALSE(glFlag(GL_CULL_FACE));
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_TRUE);

    Block::restore(Block::BIT_CULL_FACE);
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(glInteger(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(defaults->_bits, Block::BIT_CULL_FACE);
    EXPECT_FALSE(defaults->_depthWriteEnabled);

    // invalidate forces the listed settings back whatever the block believed.
    glEnable(GL_CULL_FACE);
    Block::invalidate(Block::BIT_CULL_FACE);
    EXPECT_FALSE(glFlag(GL_CULL_FACE));
    EXPECT_EQ(defaults->_bits, 0);

    Block::enableDepthWrite();
    EXPECT_EQ(glInteger(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_TRUE(defaults->_depthWriteEnabled);
    block->release();
    EXPECT_TRUE(test::noGLError());
}

TEST_F(RenderStateGLTest, PassInheritsFromTechniqueAndMaterialAndChildWins) {
    Level* material = Level::make(nullptr);
    Level* technique = Level::make(material);
    Level* pass = Level::make(technique);
    material->getStateBlock()->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    material->getStateBlock()->setDepthFunction(GL_GREATER);
    technique->getStateBlock()->setState("depthTest", "false");
    pass->getStateBlock()->setState("cullFace", "true");
    pass->getStateBlock()->setBlendFunc(GL_DST_COLOR, GL_ONE);

    EXPECT_EQ(pass->getTopmost(nullptr), material);
    EXPECT_EQ(pass->getTopmost(material), technique);
    EXPECT_EQ(pass->getTopmost(pass), nullptr);

    // A setting left over from an unrelated earlier draw is put back.
    Block* stray = new Block();
    stray->setFrontFace(GL_CW);
    stray->bind();
    stray->release();

    struct Named : GLTexture {
        GLuint name = 0;
        GLuint getName() const override { return name; }
    };
    auto* texture = new Named();
    glGenTextures(1, &texture->name);
    pass->setTexture(texture);
    texture->release();
    EXPECT_EQ(texture->getReferenceCount(), 1u);

    pass->bind(pass);
    EXPECT_TRUE(glFlag(GL_CULL_FACE));
    EXPECT_FALSE(glFlag(GL_DEPTH_TEST));
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_GREATER);
    EXPECT_EQ(glInteger(GL_BLEND_SRC_RGB), GL_DST_COLOR);
    EXPECT_EQ(glInteger(GL_BLEND_DST_RGB), GL_ONE);
    EXPECT_EQ(glInteger(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture->name));

    Level* copy = Level::make(nullptr);
    pass->cloneInto(copy);
    EXPECT_EQ(copy->getParent(), technique);
    EXPECT_EQ(copy->getTexture(), texture);
    EXPECT_EQ(texture->getReferenceCount(), 2u);
    EXPECT_EQ(copy->getStateBlock()->_bits, pass->getStateBlock()->_bits);
    EXPECT_NE(copy->getStateBlock(), pass->getStateBlock());

    GLuint name = texture->name;
    copy->release();
    pass->release();
    technique->release();
    material->release();
    glDeleteTextures(1, &name);
    EXPECT_TRUE(test::noGLError());
}

// A child kept longer than its parent (a pass a script keeps without its
// technique) loses the link when the parent goes, whichever goes first, and
// binds with what is left above it.
TEST_F(RenderStateGLTest, AParentLinkGoesWithTheParent) {
    Level* material = Level::make(nullptr);
    Level* technique = Level::make(material);
    Level* pass = Level::make(technique);
    Level* sibling = Level::make(technique);
    Level* copy = Level::make(nullptr);
    pass->cloneInto(copy);  // linked under the technique too
    material->getStateBlock()->setDepthFunction(GL_GREATER);
    technique->getStateBlock()->setDepthTest(false);
    pass->getStateBlock()->setCullFace(true);
    ASSERT_EQ(pass->getTopmost(nullptr), material);

    sibling->release();  // a child that goes first leaves its parent's list
    technique->release();
    for (Level* orphan : {pass, copy}) {
        EXPECT_EQ(orphan->getParent(), nullptr);
        EXPECT_EQ(orphan->getTopmost(nullptr), orphan);
    }
    pass->bind(pass);
    EXPECT_TRUE(glFlag(GL_CULL_FACE));
    EXPECT_TRUE(glFlag(GL_DEPTH_TEST));
    EXPECT_EQ(glInteger(GL_DEPTH_FUNC), GL_LESS);

    // Moved under another parent, a state leaves the old one's list: the old
    // parent going does not touch the new link.
    Level* other = Level::make(nullptr);
    pass->setParent(material);
    pass->setParent(other);
    material->release();
    EXPECT_EQ(pass->getParent(), other);
    other->release();
    EXPECT_EQ(pass->getParent(), nullptr);
    pass->release();
    copy->release();
    Block::restore(0);
    EXPECT_TRUE(test::noGLError());
}

std::string g_logged;

// Runs `change` and gives the lines it logged.
std::string loggedBy(const std::function<void()>& change) {
    g_logged.clear();
    setLogRelay([](const char* line) { g_logged += line; });
    change();
    setLogRelay(nullptr);
    return g_logged;
}

// A link that would make a state its own ancestor is refused with one log
// line and the hierarchy stays as it was: the walks up it end, and binding
// applies each level once.
TEST_F(RenderStateGLTest, ALinkThatWouldCloseACycleIsRefused) {
    const std::string refused = "RenderState::setParent: a state cannot be its own ancestor; the link is refused\n";
    for (std::size_t depth : {1u, 2u, 3u}) {
        SCOPED_TRACE(depth);
        // chain[0] on top, each next one below the one before.
        std::vector<Level*> chain;
        for (std::size_t i = 0; i < depth; ++i) chain.push_back(Level::make(i == 0 ? nullptr : chain.back()));
        chain[0]->getStateBlock()->setDepthTest(false);
        chain.back()->getStateBlock()->setCullFace(true);

        EXPECT_EQ(loggedBy([&] { chain[0]->setParent(chain.back()); }), refused);
        EXPECT_EQ(chain[0]->getParent(), nullptr);
        EXPECT_EQ(chain.back()->getTopmost(nullptr), chain[0]);
        chain.back()->bind(chain.back());
        EXPECT_TRUE(glFlag(GL_CULL_FACE));
        EXPECT_FALSE(glFlag(GL_DEPTH_TEST));

        if (depth > 1) {
            // A copy takes the parent link as a link of its own: refused alike.
            EXPECT_EQ(loggedBy([&] { chain.back()->cloneInto(chain[0]); }), refused);
            EXPECT_EQ(chain[0]->getParent(), nullptr);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->release();
        Block::restore(0);
    }
    EXPECT_TRUE(test::noGLError());
}

}  // namespace
}  // namespace stage2d
