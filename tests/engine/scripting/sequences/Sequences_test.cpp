// Seeded stateful runs of bound calls: for a few hundred frames of the
// engine's clock, sequences.lua beside this file keeps a pool of live objects
// and calls random functions on them, from the top level and from inside the
// engine's callbacks (scheduler ticks, call-function steps, touch, focus,
// keyboard, mouse, custom and widget listeners, node events, data sources,
// skeleton events, request answers, audio finishes, finalizers, GL nodes' draw
// handlers, the director's frame events, the engine's own events, screen
// captures), with every hook the program installs. Its pool reaches every
// class the bindings register, and after each move every pooled node must run
// exactly when it stands in the running tree, having heard enter and exit in
// turn. A Lua error is a fine answer; a sanitizer report, a crash or a wrong
// running state fails the test, and the seed printed before each run names
// the run to replay, through CTest for the suite's environment:
//   STAGE2D_SEQUENCE_SEED=<seed> ctest --test-dir build/test -R SeedFromTheEnvironment -V
// (STAGE2D_SEQUENCE_TRACE=1 also names each call as it is made).
// Each share runs its seeds in a fresh engine, home folder and server each,
// so a ctest entry stays short and a seed replays alone as it ran in its
// share; traced or not, a seed makes the same calls. Some runs end the
// game from a callback; the test then runs the director's next pass, which
// purges it, as the program's loop would.
//
// The files the runs read (a picture, a skeleton and its atlas, a tile map, a
// bitmap font, a sound, an update's version and package) are written into the
// scratch folder, which a loopback server also serves to the runs' requests.

#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <lua.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ZipWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioWorkerPool.h"
#include "audio/OpenALContext.h"
#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "effects/skeleton/SkeletonBatch.h"
#include "engine/effects/SkeletonNodeTestSupport.h"
#include "engine/scripting/ProgramSceneFixture.h"
#include "network/Downloader.h"
#include "network/HttpClient.h"
#include "platform/UserDefault.h"
#include "renderer/texture/TextureCache.h"
#include "scene/sprite/AnimationCache.h"
#include "scene/sprite/SpriteFrameCache.h"
#include "scripting/network/ScriptNetworkModule.h"
#include "support/DrivenGameClock.h"
#include "support/LoopbackServer.h"
#include "support/Paths.h"
#include "support/ScratchHome.h"

namespace {

constexpr int kFrames = 250;

// The CI seeds: share `part` runs seeds first + part * perShare ...
struct Share {
    int part;
    int perShare;
};
constexpr std::uint64_t kFirstSeed = 1;
constexpr int kShares = 12;
constexpr int kPerShare = 3;

std::vector<Share> ciShares() {
    std::vector<Share> shares;
    for (int part = 0; part < kShares; ++part) shares.push_back({part, kPerShare});
    return shares;
}

// Seeds that found a fault (in runs of 300 frames), each kept with what it
// found. A seed fixes the calls the run makes, for one version of the suite
// only: a new move changes every later choice, so a kept seed stays as one
// more run, and each fault keeps a test of its own.
struct RegressionSeed {
    std::uint64_t seed;
    const char* found;
};
constexpr int kRegressionFrames = 300;
const RegressionSeed kRegressionSeeds[] = {
    {1, "a touch listener re-initialised while registered: the dispatcher let it go and read it freed"},
    {10, "a repeat-forever given a tree it was inside: its end of run recursed without end"},
    {15, "an ease given a tree it was inside: its stop recursed without end"},
};

// A short mono tone as a 16-bit PCM WAV file.
std::vector<unsigned char> toneWav() {
    constexpr std::uint32_t rate = 22050;
    constexpr std::uint32_t samples = rate / 10;
    std::vector<unsigned char> bytes;
    auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xff));
    };
    auto tag = [&bytes](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    tag("RIFF");
    put(36 + samples * 2, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i) put((i / 25) % 2 ? 0x2000u : 0xe000u, 2);
    return bytes;
}

// A 4 x 3 map of 16-pixel tiles cut from the skeleton's picture (64 x 32:
// eight tiles), one cell flipped, two layers and an object group.
constexpr const char* kMapTmx =
    "<map version=\"1.0\" orientation=\"orthogonal\" width=\"4\" height=\"3\" tilewidth=\"16\" "
    "tileheight=\"16\"><properties><property name=\"level\" value=\"1\"/></properties>"
    "<tileset firstgid=\"1\" name=\"parts\" tilewidth=\"16\" tileheight=\"16\">"
    "<image source=\"parts.png\" width=\"64\" height=\"32\"/>"
    "<tile id=\"2\"><properties><property name=\"solid\" value=\"yes\"/></properties></tile></tileset>"
    "<layer name=\"ground\" width=\"4\" height=\"3\"><data encoding=\"csv\">"
    "1,2,3,4,5,2147483654,7,8,0,1,2,3</data></layer>"
    "<layer name=\"top\" width=\"4\" height=\"3\"><data encoding=\"csv\">0,0,1,0,2,0,0,3,0,0,0,4</data></layer>"
    "<objectgroup name=\"things\"><object name=\"box\" x=\"16\" y=\"0\" width=\"16\" height=\"16\"/>"
    "</objectgroup></map>";

// A bitmap font of three letters on the same picture.
constexpr const char* kBitmapFont =
    "info face=\"Parts\" size=16 bold=0 padding=0,0,0,0 spacing=1,1\n"
    "common lineHeight=16 base=13 scaleW=64 scaleH=32 pages=1\n"
    "page id=0 file=\"parts.png\"\n"
    "chars count=4\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=8 page=0 chnl=15\n"
    "char id=65 x=0 y=0 width=16 height=16 xoffset=0 yoffset=0 xadvance=16 page=0 chnl=15\n"
    "char id=66 x=16 y=0 width=16 height=16 xoffset=0 yoffset=0 xadvance=16 page=0 chnl=15\n"
    "char id=67 x=32 y=16 width=16 height=16 xoffset=0 yoffset=0 xadvance=16 page=0 chnl=15\n";

// The program's hooks (ProgramSceneTest): actions run through the action
// manager, request answers and the audio engine's finish callbacks come on
// the director's scheduler, fonts announce their purges through its
// dispatcher, as in the program.
class Sequences : public ProgramSceneTest {
protected:
    void SetUp() override {
        freshHome();
        // Sounds play on a device the test renders itself, a frame's step of
        // samples at each frame: a sound ends at the same frame in every run
        // (on a device of its own the mixer plays in real time).
        stage2d::audio::OpenALContext::setDeviceOpener(
            {[] {
                 const auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                     alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
                 return open != nullptr ? open(nullptr) : nullptr;
             },
             {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY,
              kSampleRate, 0}});
        // What a tick's queued work hands to workers ends before the next
        // piece runs: outcomes queue in the order their work began.
        stage2d::setEngineThreadWorkObserver(settleWorkers);
        ProgramSceneTest::SetUp();
    }

    // A home folder and a server of the run's own: what a run leaves (files
    // the updater installed, its preferences, the server's record of the
    // flaky answers it cut short) would change the calls of the next seed in
    // a share, which then would not replay alone.
    void freshHome() {
        server.reset();
        home.reset();
        home.emplace();
        server.emplace(home->folder().path().string());
        const stage2d::test::ScratchFolder& folder = home->folder();
        files.clear();
        files.emplace_back("sound", folder.write("tone.wav", toneWav()));
        files.emplace_back("skeleton", stage2d::test::writeSkeletonFiles(folder, stage2d::test::kTestSkeletonJson));
        files.emplace_back("atlas", folder.file("parts.json"));
        files.emplace_back("picture", folder.file("parts.png"));
        files.emplace_back("map", folder.write("map.tmx", kMapTmx));
        files.emplace_back("bitmapFont", folder.write("parts.fnt", kBitmapFont));
        files.emplace_back("font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        files.emplace_back("server", server->url(""));
        // What the older updater asks the server for, and where it installs.
        folder.write("version.txt", "2");
        stage2d::test::writeZip(folder.file("update.zip"), {{"updated.txt", "updated"}});
        files.emplace_back("updates", folder.makeFolder("updates"));
        // Not a fixture: the forms of the bound classes' factories.
        const auto factories = stage2d::test::binaryDir() / "tests/engine/scripting/sequences/factory_forms.lua";
        files.emplace_back("factories", factories.string());
    }

    void TearDown() override {
        endWorkers();
        ProgramSceneTest::TearDown();
        forgetProcessWideState();
        stage2d::SkeletonBatch::destroyInstance();
        stage2d::setEngineThreadWorkObserver(nullptr);
        stage2d::audio::OpenALContext::setDeviceOpener({});
    }

    // frame(): the game clock moves by one frame and the director draws it,
    // its update taking that step, as the program's loop does. A tenth of a
    // second, about what a frame of the sanitizer build took on the wall
    // clock, so that a run's actions and timers reach as far as they did.
    void installSteppedFrames() {
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(
            L,
            [](lua_State* S) -> int {
                auto* self = static_cast<Sequences*>(lua_touserdata(S, lua_upvalueindex(1)));
                settleWorkers();
                self->gameClock.advance(kFrameStep);
                renderSound();
                if (stage2d::Director::hasInstance()) stage2d::Director::getInstance()->drawScene();
                return 0;
            },
            1);
        lua_setglobal(L, "frame");
    }

    // The sound device plays the frame's step.
    static void renderSound() {
        ALCdevice* device = stage2d::audio::OpenALContext::device();
        if (device == nullptr) return;
        static const auto render =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        constexpr int kSamples = static_cast<int>(kSampleRate * kFrameStep.count() / 1000000);
        std::vector<short> samples(2 * kSamples);
        if (render != nullptr) render(device, samples.data(), kSamples);
    }

    static constexpr int kSampleRate = 22050;
    static constexpr std::chrono::microseconds kFrameStep{100000};
    // The runs' time is the game clock's alone, and it moves only when the
    // run draws a frame: the director's frames (their scheduler update, a
    // scroll view's inertia) and the audio engine's delays read it, and the
    // asynchronous texture uploads' time budget sees no time pass within a
    // frame, so a frame's uploads are bounded by their bytes alone. On the
    // wall clock each frame's update took the time the previous frame took to
    // run, and the timers and actions of two runs of a seed fired at other
    // frames.
    stage2d::test::DrivenGameClock gameClock;

    // The workers go before the director whose scheduler they deliver to and
    // the script state their callbacks call: the requests a run left (it let
    // go of their handlers) are answered first, on the scheduler while there
    // is one; after the end their answers are dropped undelivered here (the
    // bound only ends a failing run). Then the HTTP client and the audio
    // engine end.
    void endWorkers() {
        waitForRequests();
        stage2d::network::HttpClient::destroyInstance();
        stage2d::experimental::AudioEngine::end();
    }

    void waitForRequests() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (stage2d::pendingScriptHttpRequests() > 0 && std::chrono::steady_clock::now() < deadline) {
            if (stage2d::Director::hasInstance()) {
                stage2d::Director::getInstance()->getScheduler()->update(0);
            } else {
                stage2d::discardClosedEngineThreadWork();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(stage2d::pendingScriptHttpRequests(), 0) << "a request of the run was never answered";
    }

    // What a closed engine leaves in the process: the preferences, and the
    // caches the director's end leaves as they are (only its reset empties
    // them), whose animations a run named would reach the next run, or the
    // first run of the next test in the same process.
    static void forgetProcessWideState() {
        stage2d::UserDefault::destroyInstance();
        stage2d::AnimationCache::destroyInstance();
        stage2d::SpriteFrameCache::destroyInstance();
    }

    // One run in a fresh engine: the previous run's engine is closed first.
    // With `trace`, the run's trace lines (every call it made) are kept there.
    void runSeed(std::uint64_t seed, int frames = kFrames, std::string* trace = nullptr) {
        if (runs++ > 0) {
            endWorkers();
            run("scene = nil collectgarbage()");
            closeEngine();
            forgetProcessWideState();
            freshHome();
            openEngine();
        }
        installSettle();
        installSteppedFrames();
        std::printf("sequence seed %llu (%d frames)\n", static_cast<unsigned long long>(seed), frames);
        std::fflush(stdout);
        const auto driver = stage2d::test::sourceDir() / "tests/engine/scripting/sequences/sequences.lua";
        const auto inventory = stage2d::test::binaryDir() / "tests/engine/scripting/hostile/binding_inventory.lua";
        ASSERT_EQ(luaL_loadfile(L, driver.c_str()), LUA_OK) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
        lua_getfield(L, -1, "run");
        lua_pushstring(L, inventory.c_str());
        lua_pushinteger(L, static_cast<lua_Integer>(seed));
        lua_pushinteger(L, frames);
        lua_newtable(L); /* driver run inventory seed frames files */
        for (const auto& [name, path] : files) {
            lua_pushstring(L, path.c_str());
            lua_setfield(L, -2, name.c_str());
        }
        lua_pushboolean(L, trace != nullptr);
        ASSERT_EQ(lua_pcall(L, 5, 2, 0), LUA_OK) << "seed " << seed << ": " << lua_tostring(L, -1);
        std::printf("%s\n", lua_tostring(L, -2));
        if (trace != nullptr) *trace = lua_tostring(L, -1);
        lua_settop(L, 0);
        // A run that ended the game left the director purged: the test's view
        // gave back nothing when it ended, so the director's reference goes here.
        if (!stage2d::Director::hasInstance()) view->release();
    }

    // settle(): returns once the work the workers were given so far has its
    // outcome queued for the engine thread (a failure after thirty seconds):
    // every request's answer, every transfer's finish (and its progress), every
    // task of the task pool (a capture's file, a file operation, an
    // extraction), every sound asked for, decoded (and started when asked
    // to play), and every picture asked for asynchronously, decoded. The
    // run settles before and after each call it makes (a call may start
    // work, or run a tick: a scheduler's update), and frame() before its
    // tick, so that each outcome runs at the same tick in every run of the
    // seed, whatever the workers' own time.
    static void settleWorkers() {
        const auto busy = [] {
            stage2d::TextureCache* textures =
                stage2d::Director::hasInstance() ? stage2d::Director::getInstance()->getTextureCache() : nullptr;
            return stage2d::network::HttpClient::unqueuedResponses() > 0 ||
                   stage2d::network::Downloader::unfinishedTransfers() > 0 ||
                   stage2d::AsyncTaskPool::getInstance()->unfinishedTasks() > 0 ||
                   stage2d::experimental::AudioWorkerPool::unfinishedTasks() > 0 ||
                   (textures != nullptr && textures->undecodedAsyncRequests() > 0);
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (busy() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Work still going after thirty seconds (loopback work of a few
        // kilobytes, on a loaded machine) is stuck or miscounted: every settle
        // would wait this long, and the run's outcomes would follow the
        // workers' pace again.
        if (busy()) ADD_FAILURE() << "workers still busy after 30 s";
    }

    void installSettle() {
        lua_pushcfunction(L, [](lua_State*) -> int {
            settleWorkers();
            return 0;
        });
        lua_setglobal(L, "settle");
    }

    std::optional<stage2d::test::ScratchHome> home;
    std::optional<stage2d::test::LoopbackServer> server;
    std::vector<std::pair<std::string, std::string>> files;  // name -> path (or the server's address)
    int runs = 0;
};

class SequenceShares : public Sequences, public testing::WithParamInterface<Share> {};

TEST_P(SequenceShares, NoRunCrashesOrCorruptsMemory) {
    const Share share = GetParam();
    const std::uint64_t first = kFirstSeed + static_cast<std::uint64_t>(share.part * share.perShare);
    for (std::uint64_t seed = first; seed < first + static_cast<std::uint64_t>(share.perShare); ++seed) {
        runSeed(seed);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SequenceShares, testing::ValuesIn(ciShares()),
                         [](const testing::TestParamInfo<Share>& info) {
                             return "share_" + std::to_string(info.param.part + 1);
                         });

// Seeds past the CI shares' own, in shares of the CI shares' size, so that
// ctest -j spreads them: labelled "extra_seeds", and run only with
// STAGE2D_SEQUENCE_EXTRA_SEEDS set (see CMakeLists.txt).
constexpr std::uint64_t kExtraSeeds = 300;
constexpr int kPerExtraShare = 3;

class ExtraSeedShares : public Sequences, public testing::WithParamInterface<int> {};

TEST_P(ExtraSeedShares, NoRunCrashesOrCorruptsMemory) {
    constexpr std::uint64_t past = kFirstSeed + kShares * kPerShare;
    const std::uint64_t first = past + static_cast<std::uint64_t>(GetParam() * kPerExtraShare);
    for (std::uint64_t seed = first; seed < first + kPerExtraShare; ++seed) {
        runSeed(seed);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ExtraSeedShares, testing::Range(0, static_cast<int>(kExtraSeeds / kPerExtraShare)),
                         [](const testing::TestParamInfo<int>& info) {
                             return "extra_share_" + std::to_string(info.param + 1);
                         });

TEST_F(Sequences, SeedsThatFoundFaultsRunClean) {
    for (const RegressionSeed& kept : kRegressionSeeds) {
        SCOPED_TRACE(kept.found);
        runSeed(kept.seed, kRegressionFrames);
        if (HasFatalFailure()) return;
    }
}

// The runs make objects of every class a script module registers, through
// the class's own factories: a class the bindings gain joins them by itself.
// A class the runs cannot make is reached through a class derived from it
// (whose objects get its functions), or is listed with the reason, and the
// list is printed here so that it is seen when it grows. Every made class
// is made once here, and must come out of its class.
TEST_F(Sequences, EveryBoundClassIsMadeReachedOrListedAsSkipped) {
    installSettle();
    installSteppedFrames();
    const auto driver = stage2d::test::sourceDir() / "tests/engine/scripting/sequences/sequences.lua";
    const auto inventory = stage2d::test::binaryDir() / "tests/engine/scripting/hostile/binding_inventory.lua";
    ASSERT_EQ(luaL_loadfile(L, driver.c_str()), LUA_OK) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
    lua_getfield(L, -1, "coverage");
    lua_pushstring(L, inventory.c_str());
    lua_newtable(L);
    for (const auto& [name, path] : files) {
        lua_pushstring(L, path.c_str());
        lua_setfield(L, -2, name.c_str());
    }
    ASSERT_EQ(lua_pcall(L, 2, 2, 0), LUA_OK) << lua_tostring(L, -1);
    std::printf("classes the runs never make:\n%s\n", lua_tostring(L, -2));
    EXPECT_STREQ(lua_tostring(L, -1), "");
    lua_settop(L, 0);
}

// Two runs of one seed make the same calls, in the same order, from the same
// callbacks: a run that fails in CI replays. Whatever else the runs meet
// (addresses, the collector's pace, the wall clock, worker threads) must not
// change a choice the seed makes. Each seed's whole run, with what made its
// two runs part before it was taken out.
struct ReplayedSeed {
    std::uint64_t seed;
    const char* meets;
};

class ReplayedSeeds : public Sequences, public testing::WithParamInterface<ReplayedSeed> {};

TEST_P(ReplayedSeeds, OneSeedGivesOneRun) {
    const ReplayedSeed replayed = GetParam();
    SCOPED_TRACE(replayed.meets);
    std::string first, second;
    runSeed(replayed.seed, kFrames, &first);
    if (HasFatalFailure()) return;
    runSeed(replayed.seed, kFrames, &second);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(first.empty());
    if (first == second) return;
    // The first line that differs, after the one before it.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> split;
        std::size_t from = 0;
        while (from <= text.size()) {
            const std::size_t end = std::min(text.find('\n', from), text.size());
            split.push_back(text.substr(from, end - from));
            from = end + 1;
        }
        return split;
    };
    const std::vector<std::string> a = lines(first), b = lines(second);
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const auto shown = [at](const std::vector<std::string>& run) {
        std::string text = at > 0 ? run[at - 1] + "\n" : "";
        return text + (at < run.size() ? run[at] : "(the end)");
    };
    ADD_FAILURE() << "seed " << replayed.seed << ": the runs part at trace line " << at + 1 << " of " << a.size()
                  << ":\nfirst run:\n"
                  << shown(a) << "\nsecond run:\n"
                  << shown(b);
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, ReplayedSeeds,
    testing::Values(ReplayedSeed{1062,
                                 "sounds that end (they ended on the mixer's real time), and a getter's list "
                                 "changed by finalizers (how many ran inside its push followed the heap's sizes)"},
                    ReplayedSeed{2012,
                                 "lists changed by finalizers while their getters push them (the collector "
                                 "stepped where an allocation happened to fall)"},
                    ReplayedSeed{2016,
                                 "the older updater's transfers begun in one tick (their results queued in "
                                 "the order they ended)"}),
    [](const testing::TestParamInfo<ReplayedSeed>& info) { return "seed_" + std::to_string(info.param.seed); });

// A request still running when the game ends is never answered; its answer,
// dropped undelivered, lets the request go. It held itself for ever (and
// counted as pending, so the runs after such a run waited for it).
TEST_F(Sequences, ARequestRunningWhenTheGameEndsIsLetGoWithItsDroppedAnswer) {
    ASSERT_EQ(run("local xhr = cc.XMLHttpRequest:new()\n"
                  "xhr:open('GET', '" +
                  server->url("/slow?ms=300") +
                  "')\n"
                  "xhr:registerScriptHandler(function() answered = true end)\n"
                  "xhr:send()\n"
                  "cc.Director:getInstance():endToLua()"),
              "");
    EXPECT_EQ(stage2d::pendingScriptHttpRequests(), 1);
    stage2d::Director::getInstance()->mainLoop();
    ASSERT_FALSE(stage2d::Director::hasInstance());
    view->release();
    waitForRequests();
    EXPECT_EQ(run("assert(not answered)"), "");
}

// The same with the answer already handed on to the engine thread when the
// game ends: it waited on the ended director's scheduler, which a node the
// script still holds keeps, for a tick that never comes.
TEST_F(Sequences, AnAnswerQueuedBeforeTheEndIsDroppedWithTheDirector) {
    ASSERT_EQ(run("kept = cc.Node:create()\n"
                  "kept:retain()\n"
                  "local xhr = cc.XMLHttpRequest:new()\n"
                  "xhr:open('GET', '" +
                  server->url("/echo") +
                  "')\n"
                  "xhr:registerScriptHandler(function() answered = true end)\n"
                  "xhr:send()"),
              "");
    stage2d::Scheduler* scheduler = stage2d::Director::getInstance()->getScheduler();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (scheduler->pendingEngineThreadFunctionCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(scheduler->pendingEngineThreadFunctionCount(), 1u);
    ASSERT_EQ(run("cc.Director:getInstance():endToLua()"), "");
    stage2d::Director::getInstance()->mainLoop();
    ASSERT_FALSE(stage2d::Director::hasInstance());
    view->release();
    EXPECT_EQ(stage2d::pendingScriptHttpRequests(), 0);
    EXPECT_EQ(run("assert(not answered) kept:release()"), "");
}

// One seed, named by STAGE2D_SEQUENCE_SEED (and STAGE2D_SEQUENCE_FRAMES), run
// alone: how a failing seed is replayed.
TEST_F(Sequences, SeedFromTheEnvironment) {
    const char* seed = std::getenv("STAGE2D_SEQUENCE_SEED");
    if (seed == nullptr) GTEST_SKIP() << "STAGE2D_SEQUENCE_SEED names the seed to replay";
    const char* frames = std::getenv("STAGE2D_SEQUENCE_FRAMES");
    runSeed(std::strtoull(seed, nullptr, 10), frames ? std::atoi(frames) : kFrames);
}

}  // namespace
