#include <png.h>

#include <chrono>
#include <thread>

#include "core/base/Scheduler.h"
#include "engine/renderer/texture/TextureTestSupport.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/base/GameClock.h"
#include "foundation/formats/Etc1.h"
#include "platform/FileUtils.h"
#include "renderer/texture/TextureCache.h"

namespace {

using namespace stage2d;
using namespace image_test;
using texture_test::TextureTest;

// A cache on its own scheduler, with pictures in a scratch folder.
class TextureCacheTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        scheduler = new Scheduler;
        cache = new TextureCache(scheduler);
    }
    void TearDown() override {
        cache->waitForQuit();
        cache->release();
        scheduler->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        TextureCache::setETC1AlphaFileSuffix("@alpha");
        TextureTest::TearDown();
    }

    std::string writePng(const std::string& name, uint32_t side = 2, uint8_t value = 80) {
        return dir.write(name,
                         pngBytes(side, side, PNG_COLOR_TYPE_RGB_ALPHA, 8, Bytes(size_t(side) * side * 4, value)));
    }

    // Runs frames until `done` holds; the deadline only ends a test that would
    // otherwise never finish, so it is generous for a loaded machine.
    template <class Done>
    void runFramesUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            scheduler->update(1.0f / 60);
            PoolManager::getInstance()->getCurrentPool()->clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Frames until `answered` holds `count` entries; the most that one frame added.
    size_t runFramesCountingAnswers(const std::vector<std::string>& answered, size_t count) {
        size_t most = 0;
        size_t before = 0;
        runFramesUntil([&] {
            most = std::max(most, answered.size() - before);
            before = answered.size();
            return answered.size() == count;
        });
        return most;
    }

    formats_test::TempDir dir;
    Scheduler* scheduler = nullptr;
    TextureCache* cache = nullptr;
};

TEST_F(TextureCacheTest, OneTexturePerFullPath) {
    const std::string path = writePng("a.png");
    Texture2D* first = cache->addImage(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getPath(), path);

    FileUtils::getInstance()->addSearchPath(dir.path().string(), true);
    EXPECT_EQ(cache->addImage("a.png"), first);  // another name for the same full path
    EXPECT_EQ(cache->getTextureForKey("a.png"), first);
    // Other spellings of the same file, through the search path or in full,
    // are the same texture too, found and removed by any of them.
    dir.makeFolder("sub");
    const std::string folder = dir.path().string();
    for (const std::string& spelling : {std::string("./a.png"), std::string("././a.png"), std::string("sub/../a.png"),
                                        folder + "//./a.png", folder + "/sub/.././a.png"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(cache->addImage(spelling), first);
        EXPECT_EQ(cache->getTextureForKey(spelling), first);
    }
    FileUtils::getInstance()->setSearchPaths(FileUtils::getInstance()->getOriginalSearchPaths());

    EXPECT_EQ(cache->getTextureFilePath(first), path);
    EXPECT_EQ(cache->addImage(dir.file("missing.png")), nullptr);
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 1>");

    // An image under a key of its own.
    ImageHolder image;
    ASSERT_TRUE(decode(image.image, pngBytes(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3})));
    Texture2D* keyed = cache->addImage(image.image, "generated");
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(cache->addImage(image.image, "generated"), keyed);
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 2>");
}

TEST_F(TextureCacheTest, RemovalKeepsWhatOthersHold) {
    Texture2D* kept = cache->addImage(writePng("kept.png"));
    Texture2D* dropped = cache->addImage(writePng("dropped.png"));
    ASSERT_TRUE(kept && dropped);
    kept->retain();  // as a sprite would
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->getTextureForKey(dir.file("kept.png")), kept);
    EXPECT_EQ(cache->getTextureForKey(dir.file("dropped.png")), nullptr);

    cache->removeTexture(kept);
    EXPECT_EQ(cache->getTextureForKey(dir.file("kept.png")), nullptr);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();

    cache->addImage(dir.file("kept.png"));
    cache->removeTextureForKey(dir.file("kept.png"));
    cache->removeTexture(nullptr);
    cache->addImage(dir.file("kept.png"));
    cache->removeAllTextures();
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 0>");
}

TEST_F(TextureCacheTest, NinePatchNamesGetInsetsAndEtc1GetsItsAlphaCompanion) {
    // Top row markers at 1..2, left column at 1: insets (1, 1, 2, 1).
    Bytes pixels(4 * 4 * 4, 0);
    for (int x : {1, 2}) pixels[size_t(x) * 4 + 3] = 255;
    pixels[size_t(4) * 4 + 3] = 255;
    const Bytes png = pngBytes(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels);
    Texture2D* ninePatch = cache->addImage(dir.write("button.9.png", png));
    Texture2D* plain = cache->addImage(dir.write("button.png", png));
    ASSERT_TRUE(ninePatch && plain);
    ASSERT_TRUE(ninePatch->hasNinePatchInfo());
    EXPECT_FLOAT_EQ(ninePatch->getSpriteFrameCapInsets(nullptr).origin.x, 1);
    EXPECT_FLOAT_EQ(ninePatch->getSpriteFrameCapInsets(nullptr).size.width, 2);
    EXPECT_FALSE(plain->hasNinePatchInfo());

    Bytes blocks(etc1_get_encoded_data_size(4, 4));
    const Bytes rgb = gradient(4 * 4 * 3);
    etc1_encode_image(rgb.data(), 4, 4, 3, 12, blocks.data());
    const Bytes pkm = pkmBytes(4, 4, blocks);
    const std::string withCompanion = dir.write("tree.pkm", pkm);
    dir.write("tree.pkm@alpha", pkm);
    Texture2D* tree = cache->addImage(withCompanion);
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->getAlphaTexture(), nullptr);
    EXPECT_NE(tree->getAlphaTextureName(), 0u);
    EXPECT_TRUE(tree->hasPremultipliedAlpha());

    TextureCache::setETC1AlphaFileSuffix("");
    Texture2D* bare = cache->addImage(dir.write("bush.pkm", pkm));
    dir.write("bush.pkm@alpha", pkm);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getAlphaTexture(), nullptr);
}

TEST_F(TextureCacheTest, AsynchronousLoadsCallBackOnTheMainThreadInOrder) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> order;
    std::vector<Texture2D*> textures;
    const std::string names[] = {"one.png", "two.png", "one.png", "three.png"};
    for (const char* name : {"one.png", "two.png", "three.png"}) writePng(name, 4);
    for (const auto& name : names) {
        cache->addImageAsync(dir.file(name), [&, name](Texture2D* texture) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            order.push_back(name);
            textures.push_back(texture);
        });
    }
    EXPECT_TRUE(order.empty());
    runFramesUntil([&] { return order.size() == 4; });
    ASSERT_EQ(order, std::vector<std::string>(std::begin(names), std::end(names)));
    for (Texture2D* texture : textures) ASSERT_NE(texture, nullptr);
    EXPECT_EQ(textures[0], textures[2]);  // two requests for one file, one texture
    EXPECT_EQ(cache->getTextureForKey(dir.file("two.png")), textures[1]);
    EXPECT_FALSE(scheduler->isScheduled("TextureCache::addImageAsyncCallBack", cache));

    // Cached or missing files are answered before the call returns.
    Texture2D* immediate = reinterpret_cast<Texture2D*>(1);
    cache->addImageAsync(dir.file("one.png"), [&](Texture2D* t) { immediate = t; });
    EXPECT_EQ(immediate, textures[0]);
    cache->addImageAsync(dir.file("none.png"), [&](Texture2D* t) { immediate = t; });
    EXPECT_EQ(immediate, nullptr);
}

TEST_F(TextureCacheTest, AsynchronousUploadsSpreadOverFramesWithinTheBudget) {
    // Each picture alone fills a frame's upload budget, so no frame uploads two of
    // them however early the loaders finish; a frame without a decoded front
    // request answers nobody, even when later requests are ready.
    const uint32_t side = 1024;
    ASSERT_GE(size_t(side) * side * 4, TextureCache::kAsyncUploadBytesPerFrame);
    std::vector<std::string> order;
    const std::string names[] = {"a.png", "b.png", "c.png", "d.png"};
    for (const auto& name : names) {
        cache->addImageAsync(writePng(name, side), [&, name](Texture2D* texture) {
            EXPECT_NE(texture, nullptr);
            order.push_back(name);
        });
    }
    const size_t mostInOneFrame = runFramesCountingAnswers(order, 4);
    ASSERT_EQ(order, std::vector<std::string>(std::begin(names), std::end(names)));
    EXPECT_EQ(mostInOneFrame, 1u);
}

TEST_F(TextureCacheTest, AsynchronousUploadsStopWhenTheFramesTimeIsSpent) {
    // Small pictures, far under the byte budget, queued behind a larger one:
    // the other loaders decode them while it decodes, so they are all ready
    // when it is, and only the time budget keeps each frame to one of them.
    // A game clock that moves on by a whole second, far more than a frame's
    // upload time, at every reading.
    GameClock::TimePoint now{};
    const GameClock::ScopedSource pastTheBudgetAtEachReading({[&now] { return now += std::chrono::seconds(1); }, {}});
    std::vector<std::string> order;
    std::vector<std::string> names = {"large.png"};
    for (int i = 0; i < 8; ++i) names.push_back("small" + std::to_string(i) + ".png");
    for (const auto& name : names) {
        cache->addImageAsync(writePng(name, name == "large.png" ? 512 : 4), [&, name](Texture2D* texture) {
            EXPECT_NE(texture, nullptr);
            order.push_back(name);
        });
    }
    const size_t mostInOneFrame = runFramesCountingAnswers(order, names.size());
    EXPECT_EQ(order, names);
    EXPECT_EQ(mostInOneFrame, 1u);
}

TEST_F(TextureCacheTest, UnboundAndRemovedRequestsAreSafe) {
    bool called = false;
    cache->addImageAsync(
        writePng("quiet.png"), [&](Texture2D*) { called = true; }, "quiet");
    cache->unbindImageAsync("quiet");
    // Removing everything while the request is queued touches nothing of it.
    cache->removeAllTextures();
    int answered = 0;
    cache->addImageAsync(writePng("later.png"), [&](Texture2D* t) {
        ++answered;
        // A callback that drops the texture it was given.
        cache->removeTexture(t);
        EXPECT_GT(t->getReferenceCount(), 0u);
    });
    runFramesUntil([&] { return answered == 1; });
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(called);
    EXPECT_NE(cache->getTextureForKey(dir.file("quiet.png")), nullptr);
    EXPECT_EQ(cache->getTextureForKey(dir.file("later.png")), nullptr);

    // Requests still queued when the cache goes are freed with it.
    cache->addImageAsync(writePng("pending.png"), [&](Texture2D*) { called = true; });
    cache->unbindAllImageAsync();
}

// A cache someone else still holds when its owner lets it go (a script that
// kept the director's cache past the director's end) outlives the scheduler it
// stepped on. Once its owner stopped it (waitForQuit), it no longer reaches
// that scheduler: not when a load is asked for, nor when it goes, with a load
// pending or none.
TEST_F(TextureCacheTest, ACacheKeptPastItsOwnerNeverReachesItsFreedScheduler) {
    for (const bool pending : {false, true}) {
        SCOPED_TRACE(pending ? "a load pending" : "no load");
        auto* owners = new Scheduler;
        auto* kept = new TextureCache(owners);
        bool answered = false;
        if (pending) kept->addImageAsync(writePng("pending.png"), [&](Texture2D*) { answered = true; });
        kept->retain();  // the other holder
        // The owner ends it and lets it go, then its scheduler goes.
        kept->waitForQuit();
        kept->release();
        owners->release();
        kept->addImageAsync(writePng("late.png"), [&](Texture2D*) { answered = true; });
        kept->release();  // the other holder's end
        EXPECT_FALSE(answered);
    }
}

TEST_F(TextureCacheTest, AFailedAsynchronousUploadIsNotCached) {
    TextureCapabilities small = TextureCapabilities::current();
    small.maxTextureSize = 2;
    image_test::ScopedCapabilities limit(small);
    bool answered = false;
    Texture2D* result = reinterpret_cast<Texture2D*>(1);
    // Decodes on the loader thread, but is too large to upload.
    cache->addImageAsync(writePng("big.png", 8), [&](Texture2D* t) {
        answered = true;
        result = t;
    });
    bool undecodable = false;
    Texture2D* broken = reinterpret_cast<Texture2D*>(1);
    cache->addImageAsync(dir.write("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5}), [&](Texture2D* t) {
        undecodable = true;
        broken = t;
    });
    runFramesUntil([&] { return answered && undecodable; });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(cache->getTextureForKey(dir.file("big.png")), nullptr);
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 0>");
}

TEST_F(TextureCacheTest, CachedTextureInfoReportsSizes) {
    const std::string path = writePng("large.png", 256);
    Texture2D* texture = cache->addImage(path);
    ASSERT_NE(texture, nullptr);
    const std::string expected = "\"" + path + "\" rc=1 id=" + std::to_string(texture->getName()) +
                                 " 256 x 256 @ 32 bpp => 256 KB\n"
                                 "TextureCache dumpDebugInfo: 1 textures, for 256 KB (0.25 MB)\n";
    EXPECT_EQ(cache->getCachedTextureInfo(), expected);
}

TEST_F(TextureCacheTest, ReloadAndRename) {
    const std::string path = writePng("swap.png", 2, 10);
    Texture2D* texture = cache->addImage(path);
    ASSERT_NE(texture, nullptr);
    writePng("swap.png", 4, 20);
    EXPECT_TRUE(cache->reloadTexture(path));
    EXPECT_EQ(texture->getPixelsWide(), 4);
    EXPECT_TRUE(cache->reloadTexture(writePng("fresh.png")));
    EXPECT_NE(cache->getTextureForKey(dir.file("fresh.png")), nullptr);

    const std::string renamed = writePng("renamed.png", 8);
    cache->renameTextureWithKey(path, renamed);
    EXPECT_EQ(cache->getTextureForKey(path), nullptr);
    EXPECT_EQ(cache->getTextureForKey(renamed), texture);
    EXPECT_EQ(texture->getPixelsWide(), 8);
}

}  // namespace
