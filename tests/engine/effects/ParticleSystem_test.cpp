#include "effects/particles/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ParticleTestSupport.h"
#include "effects/particles/ParticleRandom.h"

namespace stage2d {
namespace {

using test::firstRandAfter;

class ParticleSystemTest : public test::ParticleTest {
protected:
    // A plain system of `total` slots that runs forever, whose parameters are all 0 but the life.
    static ParticleSystem* still(int total, float life = 2.0f) {
        ParticleSystem* system = ParticleSystem::createWithTotalParticles(total);
        system->setLife(life);
        system->setDuration(-1);
        system->setPositionType(ParticleSystem::PositionType::GROUPED);
        return system;
    }
};

TEST(ParticleRandom, EachDrawIsTheNextCongruentialStepAsAFloat) {
    // seed x 134775813 + 1, the low 15 bits as 2^-14 steps above -1.
    ParticleRandom fromZero(0);
    EXPECT_EQ(fromZero.minusOneToOne(), -1.0f + 1.0f / 16384);
    EXPECT_EQ(fromZero.seed(), 1u);
    EXPECT_EQ(fromZero.minusOneToOne(), -1.0f + 1030.0f / 16384);
    EXPECT_EQ(fromZero.seed(), 134775814u);
    EXPECT_EQ(fromZero.minusOneToOne(), -0.31060791015625f);
    ParticleRandom other(12345);
    EXPECT_EQ(other.minusOneToOne(), 0.3299560546875f);
    EXPECT_EQ(other.around(10.0f, 2.0f), 10.0f + 2.0f * -0.47515869140625f);
    // The extremes: 0 steps gives -1, all 15 bits one step below 1.
    uint32_t seed = 0;
    for (uint32_t s = 0; s < 200000; ++s) {
        if (((s * 134775813u + 1u) & 0x7fffu) == 0x7fffu) {
            seed = s;
            break;
        }
    }
    EXPECT_EQ(ParticleRandom(seed).minusOneToOne(), 1.0f - 1.0f / 16384);
}

TEST_F(ParticleSystemTest, OneParticleMovesByTheGravityFormulas) {
    ParticleSystem* system = still(1);
    system->setSourcePosition({3, 0});
    system->setAngle(0);
    system->setSpeed(10);
    system->setRadialAccel(2);
    system->setTangentialAccel(4);
    system->setGravity({0, -6});
    system->setStartColor({1, 0.5f, 0, 1});
    system->setEndColor({0, 0.5f, 1, 0});
    system->setStartSize(10);
    system->setEndSize(20);
    system->setEndSpin(90);
    system->addParticles(1);
    ASSERT_EQ(system->getParticleCount(), 1);
    const ParticleData& p = system->getParticleData();
    EXPECT_EQ(p.posX[0], 3.0f);
    EXPECT_EQ(p.dirX[0], 10.0f);
    EXPECT_EQ(p.deltaColorR[0], -0.5f);
    EXPECT_EQ(p.deltaColorB[0], 0.5f);
    EXPECT_EQ(p.deltaSize[0], 5.0f);
    EXPECT_EQ(p.deltaRotation[0], 45.0f);

    // Radial (1, 0) and tangential (0, 1) at (3, 0): dir (10 + 2 x 0.5, (4 - 6) x 0.5).
    system->update(0.5f);
    EXPECT_FLOAT_EQ(p.dirX[0], 11.0f);
    EXPECT_FLOAT_EQ(p.dirY[0], -1.0f);
    EXPECT_FLOAT_EQ(p.posX[0], 8.5f);
    EXPECT_FLOAT_EQ(p.posY[0], -0.5f);
    EXPECT_FLOAT_EQ(p.timeToLive[0], 1.5f);
    EXPECT_FLOAT_EQ(p.colorR[0], 0.75f);
    EXPECT_FLOAT_EQ(p.colorA[0], 0.75f);
    EXPECT_FLOAT_EQ(p.size[0], 12.5f);
    EXPECT_FLOAT_EQ(p.rotation[0], 22.5f);

    // The second step starts off the axis: radial is the unit vector of (8.5, -0.5).
    const float length = std::sqrt(8.5f * 8.5f + 0.25f);
    const float rx = 8.5f / length;
    const float ry = -0.5f / length;
    const float dirX = 11.0f + (rx * 2 + -ry * 4) * 0.5f;
    const float dirY = -1.0f + (ry * 2 + rx * 4 - 6) * 0.5f;
    system->update(0.5f);
    EXPECT_FLOAT_EQ(p.dirX[0], dirX);
    EXPECT_FLOAT_EQ(p.dirY[0], dirY);
    EXPECT_FLOAT_EQ(p.posX[0], 8.5f + dirX * 0.5f);
    EXPECT_FLOAT_EQ(p.posY[0], -0.5f + dirY * 0.5f);
}

TEST_F(ParticleSystemTest, OneParticleTurnsByTheRadiusFormulas) {
    ParticleSystem* system = still(1);
    system->setEmitterMode(ParticleSystem::Mode::RADIUS);
    system->setStartRadius(10);
    system->setEndRadius(20);
    system->setAngle(0);
    system->setRotatePerSecond(90);
    system->addParticles(1);
    const ParticleData& p = system->getParticleData();
    EXPECT_EQ(p.deltaRadius[0], 5.0f);
    EXPECT_FLOAT_EQ(p.angularSpeed[0], 90 * 0.017453292f);

    system->update(1.0f);
    EXPECT_FLOAT_EQ(p.radius[0], 15.0f);
    // Angle a quarter turn: (-cos a, -sin a) x radius.
    EXPECT_NEAR(p.posX[0], 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.posY[0], -15.0f);

    // An end radius of -1 keeps the radius; any other mode number behaves as radius.
    ParticleSystem* constant = still(1);
    constant->setEmitterMode(static_cast<ParticleSystem::Mode>(7));
    constant->setStartRadius(10);
    constant->setEndRadius(-1);
    constant->setAngle(180);
    constant->addParticles(1);
    constant->update(0.5f);
    EXPECT_EQ(constant->getParticleData().radius[0], 10.0f);
    EXPECT_NEAR(constant->getParticleData().posX[0], 10.0f, 1e-4f);
}

TEST_F(ParticleSystemTest, AnEndValueOfMinusOneSpendsNoDraw) {
    // Draws in order: life, x, y, four start and four end colours, size, [end
    // size], spin, [end spin]. The spin shows whether the end size took a draw.
    auto spinOf = [](ParticleSystem* system) {
        system->setStartSpinVar(1);
        system->setLifeVar(0);
        std::srand(99);
        system->addParticles(1);
        return system->getParticleData().rotation[0];
    };
    ParticleRandom draws(firstRandAfter(99));
    float sequence[16];
    for (float& value : sequence) value = draws.minusOneToOne();

    ParticleSystem* constantSize = still(1);
    constantSize->setEndSize(-1);
    EXPECT_EQ(spinOf(constantSize), sequence[12]);
    EXPECT_EQ(constantSize->getParticleData().deltaSize[0], 0.0f);
    ParticleSystem* growing = still(1);
    growing->setEndSize(5);
    EXPECT_EQ(spinOf(growing), sequence[13]);

    // Radius mode: radius, angle, speed, [end radius]; the next particle's draws follow.
    for (float endRadius : {-1.0f, 4.0f}) {
        ParticleSystem* system = still(2);
        system->setEmitterMode(ParticleSystem::Mode::RADIUS);
        system->setEndSize(-1);
        system->setEndRadius(endRadius);
        system->setEndRadiusVar(1);
        std::srand(5);
        system->addParticles(1);
        ParticleRandom replay(firstRandAfter(5));
        for (int i = 0; i < 14; ++i) replay.minusOneToOne();  // up to the end spin
        for (int i = 0; i < 3; ++i) replay.minusOneToOne();   // radius, angle, speed
        if (endRadius == -1.0f) {
            EXPECT_EQ(system->getParticleData().deltaRadius[0], 0.0f);
        } else {
            EXPECT_EQ(system->getParticleData().deltaRadius[0], (4.0f + replay.minusOneToOne()) / 2.0f);
        }
    }
}

TEST_F(ParticleSystemTest, TheDurationAndTheRateRunTheEmitterClock) {
    struct Case {
        float duration;
        float rate;
        float dt;
        bool activeAfter;
    };
    const Case cases[] = {
        {-1, 10, 10, true},    // runs forever
        {0, 10, 0.5f, false},  // stops in its first update with time
        {0, 10, 0, true},      // updateWithNoTime never stops it
        {0, 0, 0.5f, true},    // a rate of 0 stops the clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration);
        ParticleSystem* system = still(20, 50);
        system->setDuration(c.duration);
        system->setEmissionRate(c.rate);
        if (c.dt == 0) {
            system->updateWithNoTime();
        } else {
            system->update(c.dt);
        }
        EXPECT_EQ(system->isActive(), c.activeAfter);
        // The stopping update still emitted its share.
        if (c.rate != 0 && c.dt > 0) {
            EXPECT_EQ(system->getParticleCount(), std::min(20, int(c.rate * c.dt)));
        }
        if (c.rate == 0) {
            EXPECT_EQ(system->getParticleCount(), 0);
        }
    }
}

TEST_F(ParticleSystemTest, RemovalMovesTheLastLiveParticleIntoTheGap) {
    ParticleSystem* system = still(5);
    system->setSpeed(0);
    system->addParticles(5);
    ParticleData& p = const_cast<ParticleData&>(system->getParticleData());
    const float lives[] = {1, 0.1f, 3, 0.1f, 0.1f};
    for (int i = 0; i < 5; ++i) {
        p.timeToLive[i] = lives[i];
        p.posX[i] = static_cast<float>(i);
    }
    system->update(0.5f);
    // Slot 1 died; the dead 4 and 3 at the end go first, then 2 moves into 1.
    ASSERT_EQ(system->getParticleCount(), 2);
    EXPECT_EQ(p.posX[0], 0.0f);
    EXPECT_EQ(p.posX[1], 2.0f);

    // A life of 0 or less: gone in the first update, before its deltas are used.
    ParticleSystem* stillborn = still(3, -1);
    stillborn->setEndSize(5);
    stillborn->addParticles(3);
    EXPECT_EQ(stillborn->getParticleData().timeToLive[0], 0.0f);
    stillborn->update(0.0f);
    EXPECT_EQ(stillborn->getParticleCount(), 0);
}

TEST_F(ParticleSystemTest, LoweringTheTotalCutsTheLiveRangeAndInfiniteRatesFillUp) {
    ParticleSystem* system = still(10, 100);
    system->setEmissionRate(std::numeric_limits<float>::infinity());
    system->update(0.01f);
    EXPECT_EQ(system->getParticleCount(), 10);
    EXPECT_TRUE(system->isFull());

    system->setTotalParticles(4);
    system->update(0.01f);
    EXPECT_EQ(system->getParticleCount(), 4);

    // A life of 0 makes the rate 0 / 0 style infinite: the system is filled at once.
    ParticleSystem* instant = still(6, 0);
    instant->setEmissionRate(6 / 0.0f);
    instant->setLife(10);
    instant->update(0.0f);
    EXPECT_EQ(instant->getParticleCount(), 6);
}

TEST_F(ParticleSystemTest, BlendFunctionFollowsTheTexture) {
    ParticleSystem* system = still(1);
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_FALSE(system->isBlendAdditive());
    system->setBlendFunc(BlendFunc::ADDITIVE);
    EXPECT_TRUE(system->isBlendAdditive());

    system->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    system->setTexture(test::makeTexture(2, 2, false));
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(system->isOpacityModifyRGB());
    system->setBlendAdditive(false);
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);

    ParticleSystem* premultiplied = still(1);
    premultiplied->setTexture(test::makeTexture(2, 2, true));
    EXPECT_EQ(premultiplied->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(premultiplied->isOpacityModifyRGB());
}

TEST_F(ParticleSystemTest, EveryActiveUpdateTakesOneRandValue) {
    ParticleSystem* system = still(3, 10);
    system->setEmissionRate(1);
    const uint32_t first = firstRandAfter(42);
    std::srand(42);
    system->update(0.01f);  // emits nothing, still draws a seed
    EXPECT_EQ(system->getParticleCount(), 0);
    std::srand(42);
    (void)std::rand();
    const auto second = static_cast<uint32_t>(std::rand());
    std::srand(42);
    system->update(0.01f);
    EXPECT_EQ(static_cast<uint32_t>(std::rand()), second);
    EXPECT_NE(first, second);

    // Paused emissions draw no seed but still spend the counter.
    system->pauseEmissions();
    std::srand(42);
    system->update(2.0f);
    EXPECT_EQ(static_cast<uint32_t>(std::rand()), first);
    EXPECT_EQ(system->getParticleCount(), 0);
    system->resumeEmissions();
    system->update(0.01f);
    EXPECT_EQ(system->getParticleCount(), 0);
}

// Counts that used to write past the arrays (the sanitizer catches any write).
TEST_F(ParticleSystemTest, LiveCountsStayWithinTheAllocatedSlots) {
    // A total above the allocation is clamped.
    ParticleSystem* plain = still(5, 100);
    plain->setTotalParticles(50);
    EXPECT_EQ(plain->getTotalParticles(), 5);
    EXPECT_TRUE(loggedSomething("do not fit"));
    plain->setEmissionRate(1000);
    plain->update(1.0f);
    EXPECT_EQ(plain->getParticleCount(), 5);

    // A count factor above 1 never goes beyond the allocation.
    ParticleSystem::setTotalParticleCountFactor(3.0f);
    ParticleSystem* scaled = still(4, 100);
    scaled->setEmissionRate(1000);
    scaled->update(1.0f);
    ParticleSystem::setTotalParticleCountFactor(1.0f);
    EXPECT_EQ(scaled->getParticleCount(), 4);

    // Direct counts from scripts: clamped both ways.
    ParticleSystem* direct = still(6);
    direct->addParticles(1000000);
    EXPECT_EQ(direct->getParticleCount(), 6);
    direct->addParticles(-1000000);
    EXPECT_EQ(direct->getParticleCount(), 0);
    direct->addParticles(2);
    direct->addParticles(-1);
    EXPECT_EQ(direct->getParticleCount(), 1);

    // Re-initialising with fewer slots leaves no particle beyond them.
    ParticleSystem* shrunk = still(8);
    shrunk->addParticles(8);
    ASSERT_TRUE(shrunk->initWithTotalParticles(3));
    EXPECT_EQ(shrunk->getParticleCount(), 0);
    shrunk->setLife(1);
    shrunk->addParticles(3);
    shrunk->update(0.1f);
    EXPECT_EQ(shrunk->getParticleCount(), 3);

    // A negative emission rate emits nothing and never takes the count below 0.
    for (float life : {-2.0f, 2.0f}) {
        ParticleSystem* negative = still(4, life);
        negative->addParticles(2);
        negative->setEmissionRate(-3);
        for (int frame = 0; frame < 5; ++frame) negative->update(0.5f);
        EXPECT_GE(negative->getParticleCount(), 0);
        EXPECT_LE(negative->getParticleCount(), 2);
        negative->setLife(5);
        negative->addParticles(4);
        EXPECT_EQ(negative->getParticleCount(), 4);
    }
}

TEST_F(ParticleSystemTest, CopyParticleIgnoresIndicesOutsideTheRecord) {
    ParticleData data;
    ASSERT_TRUE(data.init(10));
    for (int i = 0; i < 10; ++i) {
        data.posX[i] = static_cast<float>(i);
        data.atlasIndex[i] = static_cast<unsigned int>(i);
        data.deltaRadius[i] = static_cast<float>(i) * 2;
    }
    data.copyParticle(3, 5);
    EXPECT_EQ(data.posX[3], 5.0f);
    EXPECT_EQ(data.atlasIndex[3], 5u);
    EXPECT_EQ(data.deltaRadius[3], 10.0f);
    EXPECT_EQ(data.posX[5], 5.0f);
    for (auto [p1, p2] : {std::pair{10, 0}, {0, 10}, {-1, 2}, {2, -1}, {1000000, 1}}) {
        data.copyParticle(p1, p2);
    }
    EXPECT_EQ(data.posX[0], 0.0f);
    EXPECT_EQ(data.posX[2], 2.0f);
    data.release();
    data.release();
    EXPECT_EQ(data.posX, nullptr);
    EXPECT_EQ(data.getMaxCount(), 10u);
    data.copyParticle(1, 2);  // no arrays: nothing
}

TEST_F(ParticleSystemTest, EnteredSystemsAreListedAndAutoRemovalLeavesTheParent) {
    Node* parent = Node::create();
    ParticleSystem* system = still(2, 0.5f);
    parent->addChild(system);
    EXPECT_FALSE(ParticleSystem::getAllParticleSystems().contains(system));
    parent->onEnter();
    EXPECT_TRUE(ParticleSystem::getAllParticleSystems().contains(system));

    system->setAutoRemoveOnFinish(true);
    system->addParticles(2);
    system->update(0.1f);
    EXPECT_EQ(system->getParent(), parent);
    system->retain();
    system->update(1.0f);
    EXPECT_EQ(system->getParent(), nullptr);
    EXPECT_FALSE(ParticleSystem::getAllParticleSystems().contains(system));
    system->release();
    parent->onExit();
}

}  // namespace
}  // namespace stage2d
