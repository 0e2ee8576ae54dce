/*
 * Creates the built-in particle presets and checks them against a table of expected settings, then
 * tests what a table cannot show: rates at other particle counts, blending, an explosion over time
 * and the pixels of the shared spot texture. The presets take that texture from the director's
 * texture cache, under one key, so the cache is state they all share. The last test removes the
 * entry and expects the next preset to put it back.
 */
#include "effects/particles/ParticlePresets.h"

#include <gtest/gtest.h>

#include <functional>

#include "ParticleTestSupport.h"
#include "effects/particles/ParticleSpotImage.h"

namespace stage2d {
namespace {

class ParticlePresetsTest : public test::ParticleTest {};

// One preset's expected values. The table fills the fields by position, so a field added or moved
// here has to be added or moved in each row as well.
struct Row {
    const char* name;
    // Gives the lambdas for the different preset classes one signature; a preset is built only
    // when the loop calls it, inside that row's trace.
    std::function<ParticleSystemQuad*()> create;
    int count;
    float duration;
    Vec2 gravity;
    float speed, angle, life, startSize;
    // Mostly count divided by life, such as 200 / 4 = 50 for the galaxy. The explosion divides by
    // its duration instead, 700 / 0.1 = 7000, while snow (10) and rain (20) have rates unrelated
    // to their count.
    float rate;  // at the default count
    float startRed;
    bool additive;
    // In a 480 x 320 window, snow's {0.5, 1} and {0, 10} give (240, 330), ten points above the top
    // edge.
    Vec2 windowFraction, points;  // position = window x fraction + points
};

TEST_F(ParticlePresetsTest, EachPresetSetsItsRow) {
    const Size w = Director::getInstance()->getWinSize();
    const Row rows[] = {
        {"fire",
         [] { return ParticleFire::create(); },
         250,
         -1,
         {0, 0},
         60,
         90,
         3,
         54,
         250 / 3.0f,
         0.76f,
         true,
         {0.5f, 0},
         {0, 60}},
        {"fireworks",
         [] { return ParticleFireworks::create(); },
         1500,
         -1,
         {0, -90},
         180,
         90,
         3.5f,
         8,
         1500 / 3.5f,
         0.5f,
         false,
         {0.5f, 0.5f},
         {0, 0}},
        {"sun",
         [] { return ParticleSun::create(); },
         350,
         -1,
         {0, 0},
         20,
         90,
         1,
         30,
         350,
         0.76f,
         true,
         {0.5f, 0.5f},
         {0, 0}},
        {"galaxy",
         [] { return ParticleGalaxy::create(); },
         200,
         -1,
         {0, 0},
         60,
         90,
         4,
         37,
         50,
         0.12f,
         true,
         {0.5f, 0.5f},
         {0, 0}},
        {"flower",
         [] { return ParticleFlower::create(); },
         250,
         -1,
         {0, 0},
         80,
         90,
         4,
         30,
         62.5f,
         0.5f,
         true,
         {0.5f, 0.5f},
         {0, 0}},
        {"meteor",
         [] { return ParticleMeteor::create(); },
         150,
         -1,
         {-200, 200},
         15,
         90,
         2,
         60,
         75,
         0.2f,
         true,
         {0.5f, 0.5f},
         {0, 0}},
        {"spiral",
         [] { return ParticleSpiral::create(); },
         500,
         -1,
         {0, 0},
         150,
         90,
         12,
         20,
         500 / 12.0f,
         0.5f,
         false,
         {0.5f, 0.5f},
         {0, 0}},
        {"explosion",
         [] { return ParticleExplosion::create(); },
         700,
         0.1f,
         {0, 0},
         70,
         90,
         5,
         15,
         700 / 0.1f,
         0.7f,
         false,
         {0.5f, 0.5f},
         {0, 0}},
        {"smoke",
         [] { return ParticleSmoke::create(); },
         200,
         -1,
         {0, 0},
         25,
         90,
         4,
         60,
         50,
         0.8f,
         false,
         {0.5f, 0},
         {0, 0}},
        {"snow",
         [] { return ParticleSnow::create(); },
         700,
         -1,
         {0, -1},
         5,
         -90,
         45,
         10,
         10,
         1,
         false,
         {0.5f, 1},
         {0, 10}},
        {"rain",
         [] { return ParticleRain::create(); },
         1000,
         -1,
         {10, -10},
         130,
         -90,
         4.5f,
         4,
         20,
         0.7f,
         false,
         {0.5f, 1},
         {0, 0}},
    };
    // Set by the first row and compared by pointer in the later ones, so a preset that made its
    // own copy of the texture would fail.
    Texture2D* shared = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ParticleSystemQuad* preset = row.create();
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->getTotalParticles(), row.count);
        EXPECT_EQ(preset->getDuration(), row.duration);
        EXPECT_EQ(preset->getGravity(), row.gravity);
        EXPECT_EQ(preset->getSpeed(), row.speed);
        EXPECT_EQ(preset->getAngle(), row.angle);
        EXPECT_EQ(preset->getLife(), row.life);
        EXPECT_EQ(preset->getStartSize(), row.startSize);
        EXPECT_EQ(preset->getEndSize(), -1.0f);
        EXPECT_FLOAT_EQ(preset->getEmissionRate(), row.rate);
        EXPECT_EQ(preset->getStartColor().r, row.startRed);
        EXPECT_EQ(preset->isBlendAdditive(), row.additive);
        EXPECT_EQ(preset->getEmitterMode(), ParticleSystem::Mode::GRAVITY);
        EXPECT_EQ(preset->getPositionType(), ParticleSystem::PositionType::FREE);
        EXPECT_EQ(preset->getPosition(),
                  Vec2(w.width * row.windowFraction.x + row.points.x, w.height * row.windowFraction.y + row.points.y));
        // One texture for all of them.
        ASSERT_NE(preset->getTexture(), nullptr);
        if (!shared) shared = preset->getTexture();
        EXPECT_EQ(preset->getTexture(), shared);
    }
    EXPECT_EQ(shared, Director::getInstance()->getTextureCache()->getTextureForKey("/__firePngData"));
}

TEST_F(ParticlePresetsTest, CountBasedRatesScaleAndFixedRatesDoNot) {
    // With 100 particles and the same 3 s life, the rate falls from about 83.3 to 33.3 a second.
    // Snow and rain below keep the table's 10 and 20, even at 5 and 5000 particles.
    EXPECT_FLOAT_EQ(ParticleFire::createWithTotalParticles(100)->getEmissionRate(), 100 / 3.0f);
    EXPECT_EQ(ParticleFire::createWithTotalParticles(100)->getTotalParticles(), 100);
    EXPECT_EQ(ParticleSnow::createWithTotalParticles(5)->getEmissionRate(), 10.0f);
    EXPECT_EQ(ParticleRain::createWithTotalParticles(5000)->getEmissionRate(), 20.0f);

    // The blend is set after the texture, except for the sun: only the others
    // premultiply their colours when the texture is premultiplied.
    ParticleSmoke* smoke = ParticleSmoke::create();
    // Read from the texture rather than assumed, so the expectations below hold whichever way the
    // image was loaded.
    const bool premultiplied = smoke->getTexture()->hasPremultipliedAlpha();
    EXPECT_EQ(smoke->isOpacityModifyRGB(), premultiplied);
    EXPECT_EQ(smoke->getBlendFunc(),
              premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(ParticleSun::create()->isOpacityModifyRGB());
    EXPECT_EQ(ParticleSun::create()->getBlendFunc(), BlendFunc::ADDITIVE);
}

TEST_F(ParticlePresetsTest, TheExplosionEmitsItsCountWithinATenthOfASecond) {
    ParticleExplosion* explosion = ParticleExplosion::create();
    // At 7000 particles a second each step is due 350, so two steps reach the 0.1 s duration and
    // the total of 700. The lower bound of 690 leaves room for rounding in the emission; the upper
    // one is the pool size.
    explosion->update(0.05f);
    explosion->update(0.05f);
    EXPECT_GE(explosion->getParticleCount(), 690);
    EXPECT_LE(explosion->getParticleCount(), 700);
    // Takes the elapsed time to 0.12 s, past the duration, so emission has stopped. The count is
    // taken after that, and the next step may neither add nor expire a particle.
    explosion->update(0.02f);
    EXPECT_FALSE(explosion->isActive());
    const int count = explosion->getParticleCount();
    explosion->update(0.02f);
    EXPECT_EQ(explosion->getParticleCount(), count);  // lives of 3 s or more
}

TEST_F(ParticlePresetsTest, TheBuiltInTextureIsASoftWhiteSpot) {
    auto* image = new Image();
    ASSERT_TRUE(image->initWithImageData(particleSpotPng(), particleSpotPngLength()));
    ASSERT_EQ(image->getWidth(), 32);
    ASSERT_EQ(image->getHeight(), 32);
    const unsigned char* data = image->getData();
    // Four bytes a pixel with alpha last: (15, 15) is at (15 * 32 + 15) * 4 + 3 = 1983.
    auto alpha = [&](int x, int y) { return data[(y * 32 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(15, 15), 255);
    const int row[] = {0, 11, 25, 42, 61, 80, 100, 119, 136, 155, 175, 194, 213, 230, 244, 255};
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(alpha(x, 15), row[x]) << x;
        EXPECT_EQ(alpha(15, x), row[x]) << x;
        // The peak is on pixel 15, not between 15 and 16, so the mirror of x is 30 - x. Column 31
        // has no partner; the corners and (31, 15) are checked for zero below.
        EXPECT_EQ(alpha(30 - x, 15), row[x]) << x;
    }
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {31, 15}}) EXPECT_EQ(alpha(x, y), 0);
    image->release();

    // Taken out of the cache, it is decoded again by the next preset.
    Texture2D* first = getBuiltInFireTexture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPixelsWide(), 32);
    Director::getInstance()->getTextureCache()->removeTextureForKey("/__firePngData");
    ParticleGalaxy* galaxy = ParticleGalaxy::create();
    EXPECT_EQ(galaxy->getTexture(), Director::getInstance()->getTextureCache()->getTextureForKey("/__firePngData"));
}

}  // namespace
}  // namespace stage2d
