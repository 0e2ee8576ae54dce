/*
 * Checks the textured quads a particle system builds from its live particles: corner colours,
 * positions and texture coordinates, the commands sent to the renderer, and the arrays behind
 * them. Most tests follow one path: setters come first because a particle takes its values at
 * birth, addParticles fills slots, and updateWithNoTime turns those slots into quads without
 * ageing them. The results are then read through getQuads, counted in a render queue or, in the
 * last test, read back as pixels. The allocation test also swaps the allocator shared by all
 * systems, so it has to put it back before going on.
 */
#include "effects/particles/ParticleSystemQuad.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ParticleTestSupport.h"
#include "renderer/core/RenderQueue.h"
#include "scene/sprite/SpriteFrame.h"

namespace stage2d {
namespace {

// One particle that stays as born: life 10, every variance and delta 0.
ParticleSystemQuad* steady(int total = 1) {
    ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(total);
    system->setLife(10);
    system->setDuration(-1);
    // An end size of -1 means "same as the start size", so the size delta is 0 and whatever start
    // size a test sets afterwards holds.
    system->setEndSize(-1);
    system->setPositionType(ParticleSystem::PositionType::GROUPED);
    return system;
}

class ParticleSystemQuadTest : public test::ParticleTest {};

TEST_F(ParticleSystemQuadTest, ColoursArePremultipliedOnlyWhenAskedAndTruncated) {
    for (bool premultiply : {true, false}) {
        ParticleSystemQuad* system = steady();
        system->setStartColor({1, 0.5f, 0, 0.5f});
        system->setEndColor({1, 0.5f, 0, 0.5f});
        system->setOpacityModifyRGB(premultiply);
        system->addParticles(1);
        system->updateWithNoTime();
        const V3F_C4B_T2F_Quad& quad = system->getQuads()[0];
        // Channels are cut, not rounded: 0.5 x 255 = 127.5 gives 127, and premultiplied green is
        // 0.5 x 0.5 x 255 = 63.75, which gives 63. Alpha is 127 either way, since premultiplying
        // touches only the colour channels.
        const Color4B expected = premultiply ? Color4B(127, 63, 0, 127) : Color4B(255, 127, 0, 127);
        for (const V3F_C4B_T2F* corner : {&quad.tl, &quad.bl, &quad.tr, &quad.br}) {
            EXPECT_EQ(corner->colors, expected) << premultiply;
        }
    }
}

TEST_F(ParticleSystemQuadTest, CornersFollowSizeRotationAndPositionType) {
    struct Case {
        float rotation;
        Vec2 bottomLeft, topRight;
    };
    // Positive rotation turns clockwise on screen.
    const Case cases[] = {{0, {-5, -5}, {5, 5}}, {90, {-5, 5}, {5, -5}}, {180, {5, 5}, {-5, -5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        ParticleSystemQuad* system = steady();
        system->setStartSize(10);
        system->setStartSpin(c.rotation);
        // Equal start and end spin leave a rotation delta of 0.
        system->setEndSpin(c.rotation);
        system->addParticles(1);
        system->updateWithNoTime();
        const V3F_C4B_T2F_Quad& quad = system->getQuads()[0];
        // A tolerance is needed because the sine and cosine of 90 and 180 degrees are not exact in
        // floats. At 90 degrees (x, y) becomes (y, -x), so the corner (-5, -5) lands on (-5, 5).
        EXPECT_NEAR(quad.bl.vertices.x, c.bottomLeft.x, 1e-4f);
        EXPECT_NEAR(quad.bl.vertices.y, c.bottomLeft.y, 1e-4f);
        EXPECT_NEAR(quad.tr.vertices.x, c.topRight.x, 1e-4f);
        EXPECT_NEAR(quad.tr.vertices.y, c.topRight.y, 1e-4f);
        EXPECT_EQ(quad.tl.vertices.z, 0.0f);
    }

    // FREE: a particle stays where it was born in the world while the emitter moves;
    // RELATIVE: it follows the emitter; GROUPED: it moves with the node's drawing only.
    for (auto type : {ParticleSystem::PositionType::FREE, ParticleSystem::PositionType::RELATIVE,
                      ParticleSystem::PositionType::GROUPED}) {
        ParticleSystemQuad* system = steady();
        system->setPositionType(type);
        system->setStartSize(2);
        system->setPosition(10, 20);
        system->addParticles(1);
        // Moving the node between birth and the quad update is what separates the types; without
        // it all three would give (0, 0).
        system->setPosition(13, 24);
        system->updateWithNoTime();
        const V3F_C4B_T2F_Quad& quad = system->getQuads()[0];
        // The midpoint of two opposite corners cancels the size and leaves the particle's position
        // in node space.
        const float centreX = (quad.bl.vertices.x + quad.tr.vertices.x) / 2;
        const float centreY = (quad.bl.vertices.y + quad.tr.vertices.y) / 2;
        // FREE and RELATIVE both expect the birth point as seen from the moved node: (10, 20) -
        // (13, 24) = (-3, -4).
        const Vec2 expected = type == ParticleSystem::PositionType::GROUPED ? Vec2(0, 0) : Vec2(-3, -4);
        EXPECT_NEAR(centreX, expected.x, 1e-4f) << static_cast<int>(type);
        EXPECT_NEAR(centreY, expected.y, 1e-4f) << static_cast<int>(type);
    }
}

TEST_F(ParticleSystemQuadTest, TextureCoordinatesCoverTheRect) {
    ParticleSystemQuad* system = steady(3);
    // No particle has been added, so this shows that coordinates are written for every allocated
    // slot, not just live ones. A 32 pixel rect on a 64 pixel texture ends at 32 / 64 = 0.5, and v
    // grows downwards from the top corners.
    system->setTextureWithRect(test::makeTexture(64, 64), Rect(0, 0, 32, 32));
    for (int i = 0; i < 3; ++i) {
        const V3F_C4B_T2F_Quad& quad = system->getQuads()[i];
        EXPECT_EQ(quad.tl.texCoords.u, 0.0f);
        EXPECT_EQ(quad.tl.texCoords.v, 0.0f);
        EXPECT_EQ(quad.br.texCoords.u, 0.5f);
        EXPECT_EQ(quad.br.texCoords.v, 0.5f);
        EXPECT_EQ(quad.bl.texCoords.v, 0.5f);
        EXPECT_EQ(quad.tr.texCoords.u, 0.5f);
    }
    // Without a rect the whole texture is used, so the right edge moves from 0.5 to 1, up to the
    // last slot.
    system->setTexture(test::makeTexture(8, 8));
    EXPECT_EQ(system->getQuads()[2].br.texCoords.u, 1.0f);

    // Null textures and frames are refused, the current texture kept.
    Texture2D* kept = system->getTexture();
    system->setTexture(nullptr);
    system->setTextureWithRect(nullptr, Rect(0, 0, 1, 1));
    system->setDisplayFrame(nullptr);
    EXPECT_EQ(system->getTexture(), kept);
    EXPECT_TRUE(loggedSomething("a null texture is refused"));
    EXPECT_TRUE(loggedSomething("a null sprite frame is refused"));

    // The frame's rect starts at 8 / 16 = 0.5 across and ends at 4 / 16 = 0.25 down.
    SpriteFrame* frame = SpriteFrame::createWithTexture(test::makeTexture(16, 16), Rect(8, 0, 8, 4));
    system->setDisplayFrame(frame);
    EXPECT_EQ(system->getTexture(), frame->getTexture());
    EXPECT_EQ(system->getQuads()[0].tl.texCoords.u, 0.5f);
    EXPECT_EQ(system->getQuads()[0].bl.texCoords.v, 0.25f);
}

TEST_F(ParticleSystemQuadTest, DrawSubmitsQuadCommandsOnlyForLiveParticles) {
    Renderer renderer;
    // The five spare slots let the later total of kMaxQuads + 3 live particles fit without being
    // clamped, which is just enough to need a second command.
    ParticleSystemQuad* system = steady(QuadCommand::kMaxQuads + 5);
    system->draw(&renderer, Mat4(), 0);
    EXPECT_EQ(renderer.getRenderQueue(0).size(), 0);
    system->addParticles(3);
    system->updateWithNoTime();
    system->draw(&renderer, Mat4(), 0);
    EXPECT_EQ(renderer.getRenderQueue(0).size(), 1);
    // Emptying the queue keeps the next size check from counting this draw's command.
    renderer.clean();
    // More quads than one command addresses go out as consecutive commands.
    system->addParticles(QuadCommand::kMaxQuads);
    system->updateWithNoTime();
    system->draw(&renderer, Mat4(), 0);
    EXPECT_EQ(renderer.getRenderQueue(0).size(), 2);
    renderer.clean();
}

TEST_F(ParticleSystemQuadTest, GrowingReallocatesAndAFailedGrowthKeepsTheOldArrays) {
    ParticleSystemQuad* system = steady(4);
    system->setTexture(test::makeTexture(4, 4));
    system->setStartSize(3);
    system->addParticles(4);
    system->updateWithNoTime();
    // Lowering the total keeps the four allocated slots but recomputes the emission rate as total
    // / life, here 2 / 10.
    system->setTotalParticles(2);
    EXPECT_EQ(system->getAllocatedParticles(), 4);
    EXPECT_EQ(system->getEmissionRate(), 2 / 10.0f);

    system->setTotalParticles(9);
    EXPECT_EQ(system->getAllocatedParticles(), 9);
    EXPECT_EQ(system->getTotalParticles(), 9);
    EXPECT_EQ(system->getParticleCount(), 0);
    // Slot 3 held a particle of size 3, with its left edge at -1.5, so 0 shows that growing clears
    // the old vertices. Texture coordinates are filled again, including those of the new slot 8.
    EXPECT_EQ(system->getQuads()[3].bl.vertices.x, 0.0f);
    EXPECT_EQ(system->getQuads()[8].br.texCoords.u, 1.0f);

    // Every request now fails. The allocator is set through a static call and outlasts this
    // system, so it is reset straight after the one growth under test.
    ParticleData::setAllocator([](std::size_t) -> void* { return nullptr; });
    system->setTotalParticles(50);
    ParticleData::setAllocator(nullptr);
    EXPECT_EQ(system->getAllocatedParticles(), 9);
    EXPECT_EQ(system->getTotalParticles(), 9);
    EXPECT_TRUE(loggedSomething("not enough memory"));
    // The old arrays still work, all of one size.
    system->addParticles(100);
    system->updateWithNoTime();
    EXPECT_EQ(system->getParticleCount(), 9);

    // Allocation failures at creation give no system.
    ParticleData::setAllocator([](std::size_t) -> void* { return nullptr; });
    EXPECT_EQ(ParticleSystemQuad::createWithTotalParticles(10), nullptr);
    ParticleData::setAllocator(nullptr);
    EXPECT_EQ(system->getDescription(), "<ParticleSystemQuad | Tag = -1, Total Particles = 9>");
}

class ParticleQuadPixelTest : public test::ScenePixelTest {};

TEST_F(ParticleQuadPixelTest, OneStillParticleLightsItsSquare) {
    ParticleSystemQuad* system = steady();
    system->setPositionType(ParticleSystem::PositionType::FREE);
    system->setTexture(test::makeTexture(4, 4));
    system->setStartColor({1, 1, 1, 1});
    system->setEndColor({1, 1, 1, 1});
    system->setStartSize(8);
    // Set before addParticles because a FREE particle keeps the place its emitter had at birth.
    // With size 8 the square spans x 0 to 8 and y 8 to 16.
    system->setPosition(4, 12);  // the top-left quarter
    system->addParticles(1);
    system->updateWithNoTime();
    renderOnBlack(system);
    const auto quarters = quarterCentres();
    EXPECT_EQ(quarters[0], (test::Pixel{255, 255, 255, 255}));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(quarters[static_cast<std::size_t>(i)], (test::Pixel{0, 0, 0, 255})) << i;
}

}  // namespace
}  // namespace stage2d
