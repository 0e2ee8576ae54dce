/*
 * Exercises the script interface of the two audio engines with real OpenAL playback of two
 * generated WAV files. A test runs Lua chunks, compares the returned error text ("" for success),
 * and reads Lua globals back into C++ to check the engine behind the proxies. Loading and
 * finishing are delivered by the director's scheduler, which moves only when a test ticks it, so
 * whatever depends on them has to wait in tickUntil(). The finish-callback tests repeat the set-up
 * on a second Lua state, the one owned by the script engine. Teardown ends the audio engines
 * before the states that hold their handlers.
 */
#include <AL/al.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "BindingFixture.h"
#include "audio/AudioEngine.h"
#include "audio/DesktopSimpleAudioEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "core/base/Scheduler.h"
#include "foundation/base/AutoreleasePool.h"
#include "foundation/script/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scene/director/Director.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "support/ProgramHooks.h"

namespace {

using stage2d::experimental::AudioEngine;

// Writes a mono 16-bit WAV holding a sine tone, and returns false if the file can't be opened or
// closed properly. The length is seconds times the rate: 0.2 s gives 4410 samples and 3.0 s gives
// 66150. A phase step of 0.1 radian per sample is about 351 Hz at this rate, and the peak of 8000
// stays well inside the range of a short.
bool writeTone(const std::string& path, double seconds) {
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<short> samples(static_cast<size_t>(seconds * info.samplerate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(8000 * std::sin(0.1 * static_cast<double>(i)));
    // The count is in frames, not single values; with one channel the two are equal.
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Closing also completes the WAV header, so its result is part of whether the file is usable.
    return sf_close(file) == 0;
}

// Both audio classes registered as the script stack registers the optional
// modules, with the program's hooks: the audio engine and worker results
// (preload completions, through the engine-thread queue) come on the
// director's scheduler, ticked by hand.
class AudioBindingTest : public BindingTest {
protected:
    void SetUp() override {
        // Selects OpenAL Soft's null output, so no sound device is needed. This has to come before
        // the first device is opened. The last argument, 0, leaves a value already set in the
        // environment in force.
        setenv("ALSOFT_DRIVERS", "null", 0);
        BindingTest::SetUp();
        register_optional_modules(L);
        stage2d::Director* director = stage2d::Director::getInstance();
        hooks.directorMade();
        scheduler = director->getScheduler();
        // The scratch folder and `root` come from BindingTest::SetUp(), so the paths can be built
        // only after it has run.
        shortSound = (root / "scratch" / "short.wav").string();
        longSound = (root / "scratch" / "long.wav").string();
        ASSERT_TRUE(writeTone(shortSound, 0.2));
        ASSERT_TRUE(writeTone(longSound, 3.0));
        lua_pushstring(L, shortSound.c_str());
        lua_setglobal(L, "short");
        lua_pushstring(L, longSound.c_str());
        lua_setglobal(L, "long");
    }
    void TearDown() override {
        // The engines go before the script state their callbacks would call.
        AudioEngine::end();
        // The limit is set through a static function and tests lower it to 1, so it is put back
        // for the next test even when a chunk stopped before restoring it.
        AudioEngine::setMaxAudioInstance(AudioEngine::kMaxAudioInstances);
        StageAudio::SimpleAudioEngine::end();
        stage2d::Director::getInstance()->release();
        // Objects still waiting in the autorelease pool go here, while the Lua state, a member of
        // the fixture, is still open.
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        BindingTest::TearDown();
    }
    // Ticks the scheduler until the condition holds, or returns false after 5 seconds of real
    // time. The condition is tested first, so one that already holds costs no tick. The sleep
    // matters as much as the update: worker threads and OpenAL advance in real time, not by the
    // delta passed in. Waiting for the 0.2 s sound therefore takes about 40 rounds of 5 ms.
    bool tickUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            scheduler->update(0.005f);
        }
        return true;
    }
    // Evaluates a Lua expression on L and returns it as a number, leaving the stack as it was. A
    // syntax error is reported as well: luaL_loadstring leaves its message on the stack, and
    // calling that string fails in lua_pcall. A value that is not a number, such as an undefined
    // global, reads as 0 without a failure.
    double number(const char* expression) {
        const std::string code = std::string("return ") + expression;
        luaL_loadstring(L, code.c_str());
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            return -999;
        }
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    // Made with the fixture, before the director.
    stage2d::test::ProgramHooks hooks;
    // Borrowed from the director, so it is not to be used once TearDown() has released the
    // director.
    stage2d::Scheduler* scheduler = nullptr;
    // Lasts 0.2 s, short enough for a test to wait for its end.
    std::string shortSound;
    // Lasts 3 s, so it is still playing while a test checks states, pauses or seeks.
    std::string longSound;
};

TEST_F(AudioBindingTest, SimpleAudioEngineTable) {
    // Volumes are clamped to 0..1: 1.7 reads back as 1 and -1 as 0. Setters and stopMusic return
    // the receiver itself. A missing file yields 0xFEEDBAB, which is why a real effect is compared
    // with that value. `once` and `looping` are deliberately globals, because the C++ checks below
    // read them after the chunk has ended.
    EXPECT_EQ(
        run("local e = cc.SimpleAudioEngine:getInstance()\n"
            "assert(tolua.type(e) == 'cc.SimpleAudioEngine')\n"
            "assert(rawequal(e, cc.SimpleAudioEngine:getInstance()))\n"
            "assert(rawequal(e:setMusicVolume(1.7), e) and e:getMusicVolume() == 1)\n"
            "e:setEffectsVolume(-1) assert(e:getEffectsVolume() == 0) e:setEffectsVolume(1)\n"
            "assert(rawequal(e:stopMusic(), e) and rawequal(e:stopMusic(false), e) and rawequal(e:stopMusic(nil), e))\n"
            "assert(e:willPlayMusic() == true and e:isMusicPlaying() == false)\n"
            "once = e:playEffect(short)\n"
            "looping = e:playEffect(short, true, 2)\n"
            "assert(math.type(once) == 'float' and once ~= 0xFEEDBAB and looping ~= once)\n"
            "assert(e:playEffect(scratch .. '/missing.wav') == 0xFEEDBAB)\n"
            "e:playMusic(long) assert(e:isMusicPlaying()) e:pauseMusic() assert(not e:isMusicPlaying())\n"
            "e:resumeMusic() assert(e:isMusicPlaying()) e:rewindMusic() e:pauseEffect(looping)\n"
            "e:resumeEffect(looping) e:pauseAllEffects() e:resumeAllEffects() e:preloadEffect(long)\n"
            "e:preloadMusic(long) e:unloadEffect(long)"),
        "");
    // Goes past the script layer to the OpenAL source, to show that the loop flag and the pitch of
    // 2 given to playEffect arrived there. The effect id is a Lua float, and a double holds every
    // 32-bit value exactly, so the cast back loses nothing.
    auto* desktop = stage2d::DesktopSimpleAudioEngine::sharedEngine();
    const uint32_t looping = desktop->sourceForEffect(static_cast<uint32_t>(number("looping")));
    ASSERT_NE(looping, 0u);
    ALfloat pitch = 0;
    ALint loops = 0;
    alGetSourcef(looping, AL_PITCH, &pitch);
    alGetSourcei(looping, AL_LOOPING, &loops);
    EXPECT_EQ(pitch, 2.0f);
    EXPECT_EQ(loops, AL_TRUE);
    // The effect played with the path alone must get the defaults, pitch 1 and no loop. `pitch`
    // and `loops` still hold 2 and AL_TRUE from the other source, so a query that wrote nothing
    // would fail the checks.
    const uint32_t once = desktop->sourceForEffect(static_cast<uint32_t>(number("once")));
    alGetSourcef(once, AL_PITCH, &pitch);
    alGetSourcei(once, AL_LOOPING, &loops);
    EXPECT_EQ(pitch, 1.0f);
    EXPECT_EQ(loops, AL_FALSE);
    EXPECT_EQ(run("cc.SimpleAudioEngine:getInstance():stopEffect(looping)"), "");
    // A looping source does not reach AL_STOPPED by itself, so this state can only come from
    // stopEffect. The starting 0 is not a valid state and can't pass for it.
    ALint state = 0;
    alGetSourcei(looping, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);

    // The messages are compared whole, trailing blanks and line breaks included; run() removes
    // only the position. The count leaves out the receiver, hence 6 here. Methods called on an
    // instance end in a space and then a newline, static ones in a newline and then a space.
    EXPECT_EQ(run("local e = cc.SimpleAudioEngine:getInstance() e:playEffect(short, false, 1, 0, 1, 1)"),
              "cc.SimpleAudioEngine:playEffect has wrong number of arguments: 6, was expecting 1 \n");
    // The short script names share the functions of the longer ones, so the message names
    // stopBackgroundMusic although the script called stopMusic.
    EXPECT_EQ(run("cc.SimpleAudioEngine:getInstance():stopMusic(true, 1)"),
              "cc.SimpleAudioEngine:stopBackgroundMusic has wrong number of arguments: 2, was expecting 0 \n");
    EXPECT_EQ(run("cc.SimpleAudioEngine:getInstance():setMusicVolume({})"),
              "invalid arguments in function 'lua_stage2d_stageaudio_SimpleAudioEngine_setBackgroundMusicVolume'");
    EXPECT_EQ(run("cc.SimpleAudioEngine:getInstance():playEffect({})"),
              "invalid arguments in function 'lua_stage2d_stageaudio_SimpleAudioEngine_playEffect'");
    EXPECT_EQ(run("cc.SimpleAudioEngine:getInstance(1)"),
              "cc.SimpleAudioEngine:getInstance has wrong number of arguments: 1, was expecting 0\n ");
    EXPECT_EQ(run("cc.SimpleAudioEngine:destroyInstance(1)"),
              "cc.SimpleAudioEngine:end has wrong number of arguments: 1, was expecting 0\n ");

    // After destroyInstance the old proxy refers to nothing (an error, not freed
    // memory) and getInstance makes a new facade.
    EXPECT_EQ(run("old = cc.SimpleAudioEngine:getInstance()\n"
                  "assert(rawequal(cc.SimpleAudioEngine:destroyInstance(), cc.SimpleAudioEngine))\n"
                  "local e = cc.SimpleAudioEngine:getInstance()\n"
                  "assert(not rawequal(e, old))\n"
                  "assert(e:playEffect(short) ~= 0xFEEDBAB)"),
              "");
    EXPECT_NE(run("old:playEffect(short)"), "");
}

TEST_F(AudioBindingTest, AudioEngineTable) {
    // No tick happens during this chunk, so the sound is still loading: state 0 and duration -1.
    // An unknown id such as 42 gets neutral answers instead of an error. Limits of 0 and 25 are
    // refused and leave 24 in force. The volume 0.5 is exact in binary, so it can be compared with
    // ==.
    EXPECT_EQ(run("local A = ccexp.AudioEngine\n"
                  "assert(A:lazyInit() == true)\n"
                  "assert(A:play2d(scratch .. '/missing.wav') == -1)\n"
                  "id = A:play2d(long, false, 1, nil)\n"
                  "assert(id == 0 and A:getState(id) == 0 and A:getDuration(id) == -1)\n"
                  "assert(A:getState(42) == -1 and A:getVolume(42) == 0 and A:isLoop(42) == false)\n"
                  "assert(A:getCurrentTime(42) == 0 and A:setCurrentTime(42, 1) == false)\n"
                  "assert(A:setMaxAudioInstance(0) == false and A:setMaxAudioInstance(25) == false)\n"
                  "assert(A:setMaxAudioInstance(24) == true and A:getMaxAudioInstance() == 24)\n"
                  "assert(rawequal(A:setVolume(id, 0.5), A) and A:getVolume(id) == 0.5)\n"
                  "assert(rawequal(A:setLoop(id, true), A) and A:isLoop(id) == true)\n"
                  "assert(A:getPlayingAudioCount() == 1 and A:isEnabled() == true)"),
              "");
    const int id = static_cast<int>(number("id"));
    // The load completes on a worker and is reported through the scheduler, so the checks that
    // need a playing sound wait here and the test stops if it never plays.
    ASSERT_TRUE(tickUntil([id] { return AudioEngine::getState(id) == AudioEngine::AudioState::PLAYING; }));
    // The duration is known now: 66150 samples at 22050 per second make 3 s. The position is
    // checked with >= because playback goes on between the two calls. A stopped id is forgotten
    // and reads -1. With a limit of 1 the second play2d is refused, and stopAll clears the first
    // sound before the limit goes back up.
    EXPECT_EQ(run("local A = ccexp.AudioEngine\n"
                  "assert(A:getState(id) == 1 and math.abs(A:getDuration(id) - 3) < 1e-4)\n"
                  "assert(A:setCurrentTime(id, 1) == true and A:getCurrentTime(id) >= 1)\n"
                  "A:pause(id) assert(A:getState(id) == 2) A:resume(id) assert(A:getState(id) == 1)\n"
                  "A:pauseAll() A:resumeAll()\n"
                  "assert(rawequal(A:stop(id), A) and A:getState(id) == -1)\n"
                  "assert(A:setMaxAudioInstance(1))\n"
                  "assert(A:play2d(long, true) >= 0 and A:play2d(long, true) == -1)\n"
                  "A:stopAll() A:setMaxAudioInstance(24)\n"
                  "A:setEnabled(false) assert(A:play2d(long) == -1) A:setEnabled(true)\n"
                  "A:uncache(long) A:uncacheAll()"),
              "");
    // An empty table is not a profile and is refused, while the nil passed for the same argument
    // above counts as no profile.
    EXPECT_EQ(run("ccexp.AudioEngine:play2d(long, false, 1, {})"),
              "invalid arguments in function 'lua_stage2d_audioengine_AudioEngine_play2d'");
    EXPECT_EQ(run("ccexp.AudioEngine:stop()"),
              "ccexp.AudioEngine:stop has wrong number of arguments: 0, was expecting 1\n ");
    EXPECT_EQ(run("ccexp.AudioEngine:preload(long, 1, 2)"),
              "ccexp.AudioEngine:preload has wrong number of arguments: 3, was expecting 1");
    // For this function an argument of the wrong type ends in the message about the count, so it
    // reads 1 where 1 was expected.
    EXPECT_EQ(run("ccexp.AudioEngine:getProfile({})"),
              "ccexp.AudioEngine:getProfile has wrong number of arguments: 1, was expecting 1");
    EXPECT_EQ(run("ccexp.AudioEngine:endToLua(1)"),
              "ccexp.AudioEngine:end has wrong number of arguments: 1, was expecting 0\n ");
    // TearDown() calls AudioEngine::end() again after this, so ending an engine that has already
    // ended has to work.
    EXPECT_EQ(run("assert(rawequal(ccexp.AudioEngine:endToLua(), ccexp.AudioEngine))"), "");
}

TEST_F(AudioBindingTest, ProfilesFromScripts) {
    // Field writes convert instead of raising: -1 wraps to 4294967295 in the unsigned 32-bit
    // field, 2.9 is cut to 2, and text that is no number gives 0. The second 'limited' sound is
    // refused by maxInstances = 1, the second 'delayed' one by coming within 0.5 s of the first.
    // The last statement raises on purpose, so the expected message appears only if every
    // assertion before it held.
    EXPECT_EQ(run("local p = ccexp.AudioProfile:new()\n"
                  "assert(tolua.type(p) == 'ccexp.AudioProfile')\n"
                  "assert(p.name == '' and p.maxInstances == 0 and p.minDelay == 0)\n"
                  "p.name = 5 assert(p.name == '5')\n"
                  "p.maxInstances = -1 assert(p.maxInstances == 4294967295)\n"
                  "p.maxInstances = 2.9 assert(p.maxInstances == 2)\n"
                  "p.maxInstances = 'x' assert(p.maxInstances == 0)\n"
                  "p.minDelay = 'x' assert(p.minDelay == 0)\n"
                  "p.name = 'limited' p.maxInstances = 1\n"
                  "local A = ccexp.AudioEngine\n"
                  "assert(A:play2d(long, true, 1, p) >= 0)\n"
                  "assert(A:play2d(long, true, 1, p) == -1)\n"
                  "local kept = A:getProfile('limited')\n"
                  "assert(kept.name == 'limited' and kept.maxInstances == 1 and not rawequal(kept, p))\n"
                  "assert(A:getProfile(5) == nil and A:getProfile('none') == nil)\n"
                  "delayed = ccexp.AudioProfile:new() delayed.name = 'delayed' delayed.minDelay = 0.5\n"
                  "assert(A:play2d(short, false, 1, delayed) >= 0)\n"
                  "assert(A:play2d(short, false, 1, delayed) == -1)\n"
                  "local d = A:getDefaultProfile()\n"
                  "assert(tolua.type(d) == 'ccexp.AudioProfile' and d.name == '')\n"
                  "d.maxInstances = 1\n"
                  "assert(A:getDefaultProfile().maxInstances == 1)\n"
                  "assert(A:play2d(short) >= 0 and A:play2d(short) == -1)\n"
                  "assert(ccexp.AudioProfile:new(1) == nil)"),
              "ccexp.AudioProfile:AudioProfile has wrong number of arguments: 1, was expecting 0 \n");
    // Read through the C++ interface, this shows that the script changed the engine's own default
    // profile and not a copy.
    EXPECT_EQ(AudioEngine::getDefaultProfile()->maxInstances, 1u);
}

// The default profile belongs to the engine: once the engine ends, a kept proxy
// raises instead of reading the freed profile; profiles made by scripts live on.
TEST_F(AudioBindingTest, TheDefaultProfileNoLongerExistsOnceTheEngineEnds) {
    // `default` and `mine` are globals so that the later chunks can still reach both proxies after
    // the engine has ended.
    EXPECT_EQ(run("local A = ccexp.AudioEngine\n"
                  "default = A:getDefaultProfile()\n"
                  "default.name = 'before'\n"
                  "mine = ccexp.AudioProfile:new() mine.name = 'mine'\n"
                  "A:endToLua()"),
              "");
    EXPECT_EQ(run("return default.name"),
              "invalid 'self' in function 'lua_stage2d_audioengine_AudioProfile_getName': the object no longer exists");
    EXPECT_EQ(run("default.maxInstances = 2"),
              "invalid 'self' in function 'lua_stage2d_audioengine_AudioProfile_setMaxInstances': the object no longer "
              "exists");
    // A default profile requested after the end belongs to a newly started engine, so its name is
    // empty again and not 'before'.
    EXPECT_EQ(run("assert(mine.name == 'mine')\n"
                  "local fresh = ccexp.AudioEngine:getDefaultProfile()\n"
                  "assert(not rawequal(fresh, default) and fresh.name == '')"),
              "");
}

// Finish handlers run on the script engine's own stack, so this fixture
// runs its scripts there.
class AudioFinishCallbackTest : public AudioBindingTest {
protected:
    // The base class prepares its own state L; this adds the script engine's state E beside it.
    // The registrations are set before the engine is first requested, so that E gets the same
    // modules as L.
    void SetUp() override {
        AudioBindingTest::SetUp();
        stage2d::setScriptRegistrations([](lua_State* state) {
            stage2d::registerScriptInterface(state);
            register_optional_modules(state);
        });
        engine = stage2d::LuaEngine::getInstance();
        stage2d::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        stage2d::PoolManager::getInstance()->getCurrentPool()->clear();
        E = engine->getLuaStack()->getState();
        // Globals set in L are not visible in E, a separate state, so the two paths are stored
        // again.
        for (const auto& [name, path] : {std::pair{"short", shortSound}, std::pair{"long", longSound}}) {
            lua_pushstring(E, path.c_str());
            lua_setglobal(E, name);
        }
    }
    // The audio engine goes first because it may still hold handlers that live in the script
    // engine's state. The registrations are reset so that later fixtures don't inherit them. The
    // base class then ends the audio engine a second time.
    void TearDown() override {
        AudioEngine::end();
        stage2d::ScriptEngineManager::destroyInstance();
        stage2d::ScriptHandlerMgr::destroyInstance();
        stage2d::setScriptRegistrations(nullptr);
        AudioBindingTest::TearDown();
    }
    // The counterpart of run() for E: returns "" or the error message. Unlike run(), it strips the
    // position from failed assertions too.
    std::string runOnEngine(const std::string& code) {
        std::string error;
        if (luaL_dostring(E, code.c_str()) != LUA_OK)
            error = stage2d::test::ScriptHarness::withoutPosition(lua_tostring(E, -1));
        // Drops the chunk's results or its error message. The text has been copied into `error` by
        // now, since the pointer from lua_tostring is good only while the value is on the stack.
        lua_settop(E, 0);
        return error;
    }

    stage2d::LuaEngine* engine = nullptr;
    // Borrowed from the engine's stack, so it is not used after TearDown() destroys the script
    // engine.
    lua_State* E = nullptr;
};

// Follows three sounds: `ends` has its handler replaced before it finishes, `stopped` is stopped
// by the script, and `ignored` is given a table in place of a function. Only the second handler of
// `ends` may run. A handler set for the id 'x' is ignored without an error.
TEST_F(AudioFinishCallbackTest, OnlyASoundThatEndsByItselfCallsItsHandlerAndDroppedHandlersAreReleased) {
    // Each handler holds a marker whose collector records that the engine let
    // the function go.
    EXPECT_EQ(runOnEngine(
                  "calls, released = {}, {}\n"
                  "local function handler(name, f)\n"
                  "  local marker = setmetatable({}, {__gc = function() released[#released + 1] = name end})\n"
                  "  return function(...) local _ = marker return f(...) end\n"
                  "end\n"
                  "local A = ccexp.AudioEngine\n"
                  "ends = A:play2d(short)\n"
                  "stopped = A:play2d(long)\n"
                  "ignored = A:play2d(short)\n"
                  "A:setFinishCallback(ends, handler('replaced', function() calls[#calls + 1] = 'replaced' end))\n"
                  "A:setFinishCallback(ends, handler('ends', function(id, path) calls[#calls + 1] = {id, path} end))\n"
                  "A:setFinishCallback(stopped, handler('stopped', function() calls[#calls + 1] = 'stopped' end))\n"
                  "A:setFinishCallback(ignored, {})\n"
                  "A:setFinishCallback('x', function() calls[#calls + 1] = 'x' end)\n"
                  "A:stop(stopped)"),
              "");
    EXPECT_EQ(runOnEngine("ccexp.AudioEngine:setFinishCallback(1)"),
              "ccexp.AudioEngine:setFinishCallback has wrong number of arguments: 1, was expecting 2\n ");
    // `stopped` is already gone, so this waits for the two short sounds to play out.
    ASSERT_TRUE(tickUntil([] { return AudioEngine::getPlayingAudioCount() == 0; }));
    // The handler receives the id as a Lua integer, and the path as it was given to play2d.
    // Finalizers may run in any order, so the names are sorted before comparing; the joined text
    // also shows that each handler was let go exactly once.
    EXPECT_EQ(
        runOnEngine("assert(#calls == 1, #calls)\n"
                    "assert(calls[1][1] == ends and math.type(calls[1][1]) == 'integer')\n"
                    "assert(calls[1][2] == short)\n"
                    "collectgarbage() collectgarbage()\n"
                    "table.sort(released)\n"
                    "assert(table.concat(released, ' ') == 'ends replaced stopped', table.concat(released, ' '))"),
        "");
}

// A finish handler that ends the audio engine deletes every player, the
// implementation and its update with them: the update that called it uses
// none of them afterwards. Looping sounds played before and after the short
// one are still in the update's pass when the handler runs.
TEST_F(AudioFinishCallbackTest, AFinishHandlerMayEndTheEngine) {
    EXPECT_EQ(runOnEngine("local A = ccexp.AudioEngine\n"
                          "ended = 0\n"
                          "A:play2d(long, true)\n"
                          "local id = A:play2d(short)\n"
                          "A:play2d(long, true)\n"
                          "A:setFinishCallback(id, function() ended = ended + 1 A:endToLua() end)"),
              "");
    // The two looping sounds never finish by themselves, so the count reaches 0 only because the
    // handler ended the engine.
    ASSERT_TRUE(tickUntil([] { return AudioEngine::getPlayingAudioCount() == 0; }));
    // Further ticks after the end would reach an update still scheduled for the deleted engine, or
    // call the handler a second time.
    for (int i = 0; i < 20; ++i) scheduler->update(0.01f);
    // The handler ran once, and playing again after the end starts a working engine.
    EXPECT_EQ(runOnEngine("assert(ended == 1, ended)\n"
                          "assert(ccexp.AudioEngine:play2d(short) >= 0)"),
              "");
}

}  // namespace
