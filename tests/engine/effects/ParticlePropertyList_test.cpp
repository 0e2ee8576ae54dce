/*
 * Loads particle systems from property lists, given as maps or as files written to a scratch
 * folder, and checks the settings, textures and failures that come out. Each test starts from the
 * same basic map, adds an emitter type and the keys under test, then loads it with
 * initWithDictionary or through create. For embedded textures, a small PNG is made, compressed and
 * base64 encoded. Loading can add keys to the map it is given and fills the texture cache.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "ParticleTestSupport.h"
#include "effects/particles/ParticleBatchNode.h"
#include "effects/particles/ParticleSystem.h"
#include "effects/particles/ParticleSystemQuad.h"
#include "foundation/base/Base64.h"
#include "platform/FileUtils.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

class ParticlePropertyListTest : public test::ParticleTest {
protected:
    // The keys every test list has: 40 particles living 2 s, placed at (30, 40).
    static ValueMap common() {
        // Returned by value, so each test may change its own copy. There is no emitterType here:
        // callers add it, since it decides whether the gravity or the radius keys are read.
        return ValueMap{
            {"maxParticles", Value(40)},
            {"angle", Value(90.0f)},
            {"angleVariance", Value(10.0f)},
            {"duration", Value(-1.0f)},
            {"blendFuncSource", Value(770)},
            {"blendFuncDestination", Value(1)},
            {"startColorRed", Value(0.25f)},
            {"finishColorAlpha", Value(0.5f)},
            {"startParticleSize", Value(12.0f)},
            {"finishParticleSize", Value(-1.0f)},
            {"sourcePositionx", Value(30.0f)},
            {"sourcePositiony", Value(40.0f)},
            {"sourcePositionVariancex", Value(5.0f)},
            {"rotationEnd", Value(180.0f)},
            {"particleLifespan", Value(2.0f)},
        };
    }

    // The path returned is also what the system reports as its resource file and what starts the
    // cache key of an embedded texture.
    std::string writeList(const std::string& name, const ValueMap& map) {
        const std::string path = scratch.file(name);
        EXPECT_TRUE(FileUtils::getInstance()->writeValueMapToFile(map, path));
        return path;
    }

    // A PNG of width x height pixels of one colour, as its file bytes.
    std::vector<unsigned char> png(int width, int height, test::Pixel colour) {
        std::vector<unsigned char> raw;
        for (int i = 0; i < width * height; ++i) raw.insert(raw.end(), colour.begin(), colour.end());
        auto* image = new Image();
        image->initWithRawData(raw.data(), static_cast<ssize_t>(raw.size()), width, height, 8, false);
        // Each call overwrites the same file, which works because the bytes are read back before
        // returning.
        const std::string path = scratch.file("made.png");
        EXPECT_TRUE(image->saveToFile(path, false));
        image->release();
        return test::readBytes(path);
    }

    // gzip (or zlib) and base64, as lists embed an image.
    static std::string embedded(const std::vector<unsigned char>& bytes, bool gzip = true) {
        z_stream stream{};
        // A window size of 15 bits alone selects a zlib wrapper; adding 16 makes zlib write a gzip
        // header and trailer instead.
        deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
        // Sized for the worst case, so a single deflate call with Z_FINISH can write the whole
        // stream.
        std::vector<unsigned char> packed(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
        stream.next_in = const_cast<unsigned char*>(bytes.data());
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = packed.data();
        stream.avail_out = static_cast<uInt>(packed.size());
        deflate(&stream, Z_FINISH);
        // Cuts the buffer to the bytes written; otherwise the unused tail would be encoded along
        // with the stream.
        packed.resize(stream.total_out);
        deflateEnd(&stream);
        char* text = nullptr;
        // The encoder allocates the text and the caller frees it, after copying it with the
        // returned length.
        const int length = base64Encode(packed.data(), static_cast<unsigned int>(packed.size()), &text);
        std::string result(text, static_cast<std::size_t>(length));
        std::free(text);
        return result;
    }

    test::ScratchFolder scratch;
};

TEST_F(ParticlePropertyListTest, AGravityListSetsTheEmitterAndPlacesTheNode) {
    ValueMap map = common();
    map["emitterType"] = Value(0);
    map["gravityx"] = Value(1.5f);
    map["gravityy"] = Value(-9.0f);
    map["speed"] = Value("25");  // numbers stored as text read as numbers
    map["radialAcceleration"] = Value(3.0f);
    map["tangentialAccelVariance"] = Value(4.0f);
    map["rotationIsDir"] = Value("true");
    map["maxRadius"] = Value(99.0f);  // radius keys are not read in gravity mode
    ParticleSystem* system = ParticleSystem::create(writeList("gravity.plist", map));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getTotalParticles(), 40);
    EXPECT_EQ(system->getAngle(), 90.0f);
    EXPECT_EQ(system->getDuration(), -1.0f);
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::ADDITIVE);
    EXPECT_EQ(system->getStartColor().r, 0.25f);
    EXPECT_EQ(system->getEndColor().a, 0.5f);
    EXPECT_EQ(system->getEndSize(), -1.0f);
    // The list's source position moves the node itself, so the emitter's own source position stays
    // zero; setting both would offset the particles twice.
    EXPECT_EQ(system->getPosition(), Vec2(30, 40));
    EXPECT_EQ(system->getSourcePosition(), Vec2::ZERO);
    EXPECT_EQ(system->getPosVar(), Vec2(5, 0));
    EXPECT_EQ(system->getEndSpin(), 180.0f);
    EXPECT_EQ(system->getEmitterMode(), ParticleSystem::Mode::GRAVITY);
    EXPECT_EQ(system->getGravity(), Vec2(1.5f, -9.0f));
    EXPECT_EQ(system->getSpeed(), 25.0f);
    EXPECT_EQ(system->getRadialAccel(), 3.0f);
    EXPECT_EQ(system->getTangentialAccelVar(), 4.0f);
    EXPECT_TRUE(system->getRotationIsDir());
    EXPECT_EQ(system->getStartRadius(), 0.0f);
    EXPECT_EQ(system->getLife(), 2.0f);
    // Derived, not read from the list: 40 particles / 2 s of life = 20 a second.
    EXPECT_EQ(system->getEmissionRate(), 20.0f);
    EXPECT_EQ(system->getYCoordFlipped(), 1);
    EXPECT_EQ(system->getResourceFile(), scratch.file("gravity.plist"));
}

TEST_F(ParticlePropertyListTest, ARadiusListReadsWholeRadiiOnlyWithAConfigurationName) {
    for (bool named : {true, false}) {
        SCOPED_TRACE(named);
        ValueMap map = common();
        map["emitterType"] = Value(1);
        map["maxRadius"] = Value(12.7f);
        map["minRadius"] = Value(3.9f);
        map["rotatePerSecond"] = Value(45.5f);
        map["rotatePerSecondVariance"] = Value(2.5f);
        // A name switches on cutting to whole numbers: 12.7 becomes 12, 3.9 becomes 3 and 45.5
        // becomes 45. The first two would give 13 and 4 if they were rounded. The variance of 2.5
        // keeps its fraction either way.
        if (named) map["configName"] = Value("sparks");
        auto* system = new ParticleSystem();
        system->autorelease();
        // The map can gain keys during the load, which the counts below check. It is built anew in
        // each pass, so one load's additions cannot reach the next.
        ASSERT_TRUE(system->initWithDictionary(map));
        EXPECT_EQ(system->getEmitterMode(), ParticleSystem::Mode::RADIUS);
        EXPECT_EQ(system->getStartRadius(), named ? 12.0f : 12.7f);
        EXPECT_EQ(system->getEndRadius(), named ? 3.0f : 3.9f);
        EXPECT_EQ(system->getRotatePerSecond(), named ? 45.0f : 45.5f);
        EXPECT_EQ(system->getRotatePerSecondVar(), 2.5f);
        EXPECT_EQ(system->getEndRadiusVar(), 0.0f);
        EXPECT_EQ(system->getConfigName(), named ? "sparks" : "");
        // Keys read by subscript join the map; the optional ones do not.
        EXPECT_EQ(map.count("maxRadiusVariance"), 1u);
        EXPECT_EQ(map.count("minRadiusVariance"), 0u);
        EXPECT_EQ(map.count("textureImageData"), 0u);
        EXPECT_EQ(map.count("yCoordFlipped"), 0u);
        EXPECT_EQ(map.count("gravityx"), 0u);
        EXPECT_EQ(system->getResourceFile(), "");
    }
}

TEST_F(ParticlePropertyListTest, AFlippedListMirrorsTheMotion) {
    for (int flipped : {1, -1}) {
        ValueMap map = common();
        map["emitterType"] = Value(0);
        map["speed"] = Value(10.0f);
        // With no spread in angle, the particle goes straight along 90 degrees, so its distance
        // can be predicted.
        map["angleVariance"] = Value(0.0f);
        map["sourcePositionVariancex"] = Value(0.0f);
        if (flipped == -1) map["yCoordFlipped"] = Value(-1);
        auto* system = new ParticleSystem();
        system->autorelease();
        ASSERT_TRUE(system->initWithDictionary(map));
        EXPECT_EQ(system->getYCoordFlipped(), flipped);
        system->setPositionType(ParticleSystem::PositionType::GROUPED);
        // Added by hand before the step, so it is particle 0 and travels for a full second of its
        // 2 s life: 10 units a second gives y = 10, or -10 when flipped. The node's own y of 40 is
        // not part of that value.
        system->addParticles(1);
        system->update(1.0f);
        EXPECT_NEAR(system->getParticleData().posY[0], 10.0f * static_cast<float>(flipped), 1e-4f);
    }
}

TEST_F(ParticlePropertyListTest, LoadsThatFailReportFailure) {
    // An unknown emitter type fails after the common keys were applied.
    ValueMap map = common();
    map["emitterType"] = Value(2);
    auto* system = new ParticleSystem();
    system->autorelease();
    EXPECT_FALSE(system->initWithDictionary(map));
    // A failed load is not rolled back: keys read before the failure stay applied, so a system
    // that returned false may be partly changed.
    EXPECT_EQ(system->getAngle(), 90.0f);
    EXPECT_EQ(ParticleSystem::create(writeList("type2.plist", map)), nullptr);

    // A missing or unreadable list is a failure, not a system without slots.
    EXPECT_EQ(ParticleSystem::create(scratch.file("missing.plist")), nullptr);
    EXPECT_TRUE(loggedSomething("cannot read the property list"));
    scratch.write("broken.plist", "<plist><dict><key>maxParticles");
    EXPECT_EQ(ParticleSystem::create(scratch.file("broken.plist")), nullptr);
    auto* unread = new ParticleSystem();
    unread->autorelease();
    EXPECT_FALSE(unread->initWithFile(scratch.file("missing.plist")));

    // Embedded data that is no base64, that does not inflate, or no image.
    const std::string bad[] = {"!!!!", "aGVsbG8gd29ybGQ=", embedded({'n', 'o', 't', ' ', 'p', 'n', 'g'})};
    // Each entry gets one stage further than the one before: decoding, inflating, then reading the
    // image. With no textureFileName in the map, the embedded data is the only source.
    for (const std::string& data : bad) {
        ValueMap embeddedMap = common();
        embeddedMap["emitterType"] = Value(0);
        embeddedMap["textureImageData"] = Value(data);
        auto* broken = new ParticleSystem();
        broken->autorelease();
        EXPECT_FALSE(broken->initWithDictionary(embeddedMap)) << data;
    }
}

// A small list asking for 20,000,000 particles took seconds and gigabytes.
TEST_F(ParticlePropertyListTest, PoolsBeyondTheParticleCapAreRefused) {
    ValueMap map = common();
    map["emitterType"] = Value(0);
    map["maxParticles"] = Value(20000000);
    const std::string path = writeList("huge.plist", map);
    EXPECT_EQ(ParticleSystemQuad::create(path), nullptr);
    EXPECT_EQ(ParticleSystem::create(path), nullptr);
    EXPECT_TRUE(loggedSomething("more than the 1000000 a system holds"));
    // One above the limit, to test the boundary itself; the list above asks for twenty times the
    // limit.
    EXPECT_EQ(ParticleSystemQuad::createWithTotalParticles(ParticleSystem::kMaxParticles + 1), nullptr);

    // A running system keeps its pool, and its live particles, when asked for too many.
    ValueMap small = common();
    small["emitterType"] = Value(0);
    ParticleSystemQuad* system = ParticleSystemQuad::create(small);
    ASSERT_NE(system, nullptr);
    system->addParticles(3);
    // The refusal is judged by what stays: 40 slots and 3 live particles.
    system->setTotalParticles(20000000);
    EXPECT_EQ(system->getTotalParticles(), 40);
    EXPECT_EQ(system->getAllocatedParticles(), 40);
    EXPECT_EQ(system->getParticleCount(), 3);
    // The request has to be rejected before the old pool is touched, or the three live particles
    // would be lost.
    EXPECT_FALSE(system->initWithTotalParticles(ParticleSystem::kMaxParticles + 1));
    EXPECT_EQ(system->getParticleCount(), 3);
}

TEST_F(ParticlePropertyListTest, TheTextureComesFromTheNamedFileElseFromTheEmbeddedImage) {
    // The sources differ in size, 4 x 4 in the file and 2 x 2 embedded, so the texture's width
    // tells which one was used.
    scratch.write("fx/spot.png", png(4, 4, {0, 255, 0, 255}));
    const std::string image = embedded(png(2, 2, {255, 0, 0, 255}));
    ValueMap map = common();
    map["emitterType"] = Value(0);
    map["textureImageData"] = Value(image);
    // A name in another folder is taken from the list's folder.
    map["textureFileName"] = Value("elsewhere/spot.png");
    const std::string list = writeList("fx/fire.plist", map);
    ParticleSystem* fromFile = ParticleSystem::create(list);
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromFile->getTexture(), nullptr);
    EXPECT_EQ(fromFile->getTexture()->getPixelsWide(), 4);

    // Without the file: the embedded image, cached under the list's path and the name.
    map["textureFileName"] = Value("gone.png");
    const std::string second = writeList("fx/smoke.plist", map);
    ParticleSystem* fromData = ParticleSystem::create(second);
    ASSERT_NE(fromData, nullptr);
    ASSERT_NE(fromData->getTexture(), nullptr);
    EXPECT_EQ(fromData->getTexture()->getPixelsWide(), 2);
    // The two full paths are joined with nothing between them: the list's own, then the missing
    // image's in the list's folder. The list path keeps equal image names in different lists
    // apart.
    const std::string key = second + scratch.file("fx/gone.png");
    EXPECT_EQ(Director::getInstance()->getTextureCache()->getTextureForKey(key), fromData->getTexture());
    // zlib streams inflate as well; a second system from the file shares the cached texture.
    map["textureImageData"] = Value(embedded(png(2, 2, {0, 0, 255, 255}), false));
    ValueMap zlibMap = map;
    auto* fromZlib = new ParticleSystem();
    fromZlib->autorelease();
    // Loaded from a map there is no list path, so the key is just the given folder followed by the
    // name.
    ASSERT_TRUE(fromZlib->initWithDictionary(zlibMap, "nowhere/"));
    ASSERT_NE(fromZlib->getTexture(), nullptr);
    EXPECT_EQ(Director::getInstance()->getTextureCache()->getTextureForKey("nowhere/gone.png"), fromZlib->getTexture());
    EXPECT_EQ(ParticleSystem::create(second)->getTexture(), fromData->getTexture());
}

TEST_F(ParticlePropertyListTest, ABatchedSystemReadsNoTextureKeys) {
    ParticleBatchNode* batch = ParticleBatchNode::createWithTexture(test::makeTexture(2, 2), 10);
    auto* system = new ParticleSystem();
    system->autorelease();
    ValueMap map = common();
    map["emitterType"] = Value(0);
    map["yCoordFlipped"] = Value(-1);
    ASSERT_TRUE(system->initWithDictionary(map));
    // Together with the flip of -1, this leaves marks that the second load must not touch.
    system->setOpacityModifyRGB(true);
    // A batch node takes only its own children (the base's addChild: the
    // batch node's own refuses a system that draws no quads).
    batch->Node::addChild(system, 0, Node::INVALID_TAG);
    system->setBatchNode(batch);
    ASSERT_EQ(system->getBatchNode(), batch);
    ValueMap again = common();
    again["emitterType"] = Value(0);
    // This text makes an unbatched load fail, as tested above, so success here shows that the key
    // was skipped.
    again["textureImageData"] = Value("!!!!");
    ASSERT_TRUE(system->initWithDictionary(again));
    EXPECT_EQ(again.count("textureFileName"), 0u);
    EXPECT_EQ(system->getTexture(), nullptr);
    EXPECT_TRUE(system->isOpacityModifyRGB());
    EXPECT_EQ(system->getYCoordFlipped(), -1);
    // Detaches the system from the batch before removing it, the reverse of the setup; the
    // qualified call again uses the base's version.
    system->setBatchNode(nullptr);
    batch->Node::removeChild(system, true);
}

}  // namespace
}  // namespace stage2d
