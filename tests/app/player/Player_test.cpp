// The player as users start it: a project folder written by the test, the
// real program under the test display, its exit status and its log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PlayerRun.h"
#include "effects/skeleton/runtime/Atlas.h"
#include "effects/skeleton/runtime/AttachmentLoader.h"
#include "effects/skeleton/runtime/SkeletonBinaryWriter.h"
#include "effects/skeleton/runtime/SkeletonJson.h"
#include "renderer/image/Image.h"
#include "scripting/lua/Xxtea.h"
#include "support/ScratchFolder.h"

namespace {

using Outcome = stage2d::test::PlayerOutcome;

// A picture the player wrote, read back; pixels counted from its bottom-left corner.
class WrittenPicture {
public:
    WrittenPicture() = default;
    WrittenPicture(const WrittenPicture&) = delete;
    WrittenPicture& operator=(const WrittenPicture&) = delete;
    ~WrittenPicture() { _image->release(); }

    bool read(const std::string& path) { return _image->initWithImageFile(path); }
    int width() const { return _image->getWidth(); }
    int height() const { return _image->getHeight(); }
    // Red, green and blue; alpha too with `withAlpha` (255 when the picture has none).
    std::vector<int> pixel(int x, int yFromBottom, bool withAlpha = false) const {
        const int channels = _image->hasAlpha() ? 4 : 3;
        const std::size_t row = static_cast<std::size_t>(height() - 1 - yFromBottom);
        const unsigned char* at = _image->getData() + (row * static_cast<std::size_t>(width()) + x) * channels;
        std::vector<int> out{at[0], at[1], at[2]};
        if (withAlpha) out.push_back(channels == 4 ? at[3] : 255);
        return out;
    }

private:
    stage2d::Image* _image = new stage2d::Image();
};

// Writes 8-bit RGBA pixels, rows from the top, as the PNG file `path`.
bool writePng(const std::string& path, const std::vector<unsigned char>& rgba, int width, int height) {
    auto* image = new stage2d::Image();
    const bool written = image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, height, 8) &&
                         image->saveToFile(path, false);
    image->release();
    return written;
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { project = scratch.makeFolder("project"); }

    void writeMain(const std::string& text) { scratch.write("project/src/main.lua", text); }

    // `envOptions` go to env(1) first (such as "-u DISPLAY").
    Outcome run(const std::string& arguments, const std::string& language = "en_GB.UTF-8",
                const std::string& folder = ".", const std::string& envOptions = "") {
        return stage2d::test::runPlayer(scratch, arguments, language, folder, envOptions);
    }

    stage2d::test::ScratchFolder scratch;
    std::string project;
};

// What the entry script sees of the start-up, one line each; then a scene
// runs for three frames, the window is measured and the program ends.
constexpr const char* kReportingMain = R"lua(
local director = cc.Director:getInstance()
local function say(...) release_print(table.concat({...}, " ")) end
say("interval", string.format("%.6f", director:getAnimationInterval()))
say("suffix", cc.UserDefault:getInstance():getStringForKey("com.quimbleford.language.suffix"))
say("modules", type(Xiangqi), type(EloRate), type(luaproc), type(skynet), type(OSNative),
    type(package.preload.cjson), type(Settings_getUTF8LocaleString), type(MessageBox))
say("helper", require("helper"))
local size = director:getWinSize()
say("size", size.width, size.height)
for _, path in ipairs(cc.FileUtils:getInstance():getSearchPaths()) do say("path", path) end

local scene = cc.Scene:new()
director:runWithScene(scene)
local frames = 0
local entry
entry = director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames < 3 then return end
  director:getScheduler():unscheduleScriptEntry(entry)
  say("running", tostring(director:getRunningScene() == scene))
  local view = director:getOpenGLView()
  say("view", view:getViewName(), view:getFrameZoomFactor())
  -- The real window of this process, as the display server has it.
  local pid = io.open("/proc/self/stat"):read("n")
  local geometry = io.popen("xdotool search --all --pid " .. pid .. " --name '^AppTitle$' getwindowgeometry 2>&1"):read("a")
  say("window", geometry:match("Geometry: (%d+x%d+)") or geometry)
  director:endToLua()
end, 0, false)
)lua";

TEST_F(PlayerTest, RunsTheProjectsMainAndEndsWithZero) {
    writeMain(kReportingMain);
    scratch.write("project/src/helper.lua", "return 'found in src'");
    scratch.write("project/config.json", R"({"init_cfg": {"width": 960, "height": 640, "isLandscape": false}})");

    const Outcome r = run("'" + project + "'");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] interval 0.016667\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] suffix _EN\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] modules table table table table table function function function\n"),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("[LUA-print] helper found in src\n"), std::string::npos) << r.log;
    // config.json's portrait orientation.
    EXPECT_NE(r.log.find("[LUA-print] size 640.0 960.0\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] running true\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] view AppTitle 1.0\n"), std::string::npos) << r.log;
    // Windowed at the configured size: never switched to full screen.
    EXPECT_NE(r.log.find("[LUA-print] window 640x960\n"), std::string::npos) << r.log;

    // The project folder first; "src" and "res" after it, added last.
    const std::string first = "[LUA-print] path " + project + "/\n";
    const std::size_t projectAt = r.log.find(first);
    const std::size_t srcAt = r.log.find("[LUA-print] path " + project + "/src/\n");
    const std::size_t resAt = r.log.find("[LUA-print] path " + project + "/res/\n");
    ASSERT_NE(projectAt, std::string::npos) << r.log;
    ASSERT_NE(srcAt, std::string::npos) << r.log;
    ASSERT_NE(resAt, std::string::npos) << r.log;
    EXPECT_LT(projectAt, srcAt);
    EXPECT_LT(srcAt, resAt);
    EXPECT_EQ(r.log.find("[LUA-print] path /\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("/../../../"), std::string::npos) << r.log;
}

// Text drawn with a system font leaves the font map and fontconfig's patterns
// behind unless the player lets go of them at the end: a leak check of the
// player without the test suites' suppression for fontconfig finds nothing.
TEST_F(PlayerTest, SystemFontTextLeavesNothingForTheLeakCheck) {
    writeMain(R"lua(
local director = cc.Director:getInstance()
local scene = cc.Scene:create()
local label = cc.Label:createWithSystemFont("system font 系统字体", "sans", 24)
label:setPosition(160, 120)
scene:addChild(label)
director:runWithScene(scene)
local frames = 0
scene:scheduleUpdateWithPriorityLua(function()
  frames = frames + 1
  if frames == 3 then
    release_print("drawn " .. math.tointeger(label:getContentSize().width // 1))
    director:endToLua()
  end
end, 0)
)lua");
    scratch.write("project/config.json", R"({"init_cfg": {"width": 320, "height": 240}})");
    // The suites' suppressions less fontconfig's line (the GL driver and X
    // stay suppressed: they are not ours).
    std::string suppressions;
    for (const char* line : {"leak:libGLX", "leak:libGL.so", "leak:dri", "leak:libX11"})
        suppressions += std::string(line) + "\n";
    scratch.write("lsan.supp", suppressions);

    const Outcome r =
        run("'" + project + "'", "en_GB.UTF-8", ".", "LSAN_OPTIONS=suppressions='" + scratch.file("lsan.supp") + "'");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] drawn "), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("LeakSanitizer"), std::string::npos) << r.log;
}

TEST_F(PlayerTest, TheCommandLineWinsAndTheLanguageSetsTheSuffix) {
    writeMain(kReportingMain);
    scratch.write("project/src/helper.lua", "return 'x'");
    scratch.write("project/config.json", R"({"init_cfg": {"isLandscape": false}})");
    const Outcome r = run("'" + project + "' -resolution 800x600 -scale 0.5", "zh_CN.UTF-8");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] size 800.0 600.0\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] window 400x300\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] suffix _CN\n"), std::string::npos) << r.log;
}

TEST_F(PlayerTest, ARelativeProjectFolderIsFoundFromTheWorkingFolder) {
    writeMain(
        "release_print('ran ' .. cc.FileUtils:getInstance():getSearchPaths()[1])\n"
        "cc.Director:getInstance():endToLua()");
    const Outcome r = run("project", "en_GB.UTF-8", scratch.path().string());
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] ran " + project + "/\n"), std::string::npos) << r.log;
}

// The engine's own pictures come with the program: a project that makes a
// colour picker gets its sheet from "Resources" beside the player, searched
// after the project's folders so that a project's own copy would win.
TEST_F(PlayerTest, AColourPickerFindsTheSheetThatComesWithThePlayer) {
    writeMain(R"lua(
local picker = cc.ControlColourPicker:create()
local background = picker and picker:getBackground()
release_print("picker " .. tostring(background ~= nil) .. " " ..
              (background and string.format("%.0f", background:getContentSize().width) or "-"))
for _, path in ipairs(cc.FileUtils:getInstance():getSearchPaths()) do release_print("path " .. path) end
cc.Director:getInstance():endToLua()
)lua");
    const Outcome r = run("'" + project + "'");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] picker true "), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("[LUA-print] picker true 0\n"), std::string::npos) << r.log;
    const std::string player = STAGE2D_PLAYER;
    const std::string bundle = player.substr(0, player.rfind('/')) + "/Resources/";
    const std::size_t resAt = r.log.find("[LUA-print] path " + project + "/res/\n");
    const std::size_t bundleAt = r.log.find("[LUA-print] path " + bundle + "\n");
    ASSERT_NE(resAt, std::string::npos) << r.log;
    ASSERT_NE(bundleAt, std::string::npos) << r.log;
    EXPECT_LT(resAt, bundleAt);
}

// An entry script that cannot run fails the program visibly: the reason in
// the log and a non-zero status, never a window running nothing.
TEST_F(PlayerTest, AnEntryScriptThatCannotRunEndsWithOne) {
    struct Case {
        const char* name;
        const char* main;  // null: no main.lua at all
        const char* expected;
    };
    const Case cases[] = {
        {"missing", nullptr, "[LUA ERROR] cannot read script file 'main.lua'"},
        {"syntax error", "local x = = 1", "unexpected symbol near '='"},
        {"raises", "local t = nil\nrelease_print('before')\nreturn t.field",
         ":3: attempt to index a nil value (local 't')"},
        {"returns true", "return true", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.main != nullptr) writeMain(c.main);
        const Outcome r = run("'" + project + "'");
        EXPECT_EQ(r.status, 1) << r.log;
        if (c.expected != nullptr) {
            EXPECT_NE(r.log.find(c.expected), std::string::npos) << r.log;
        }
    }
}

// Without main.lua the player names the folder it looked in, and says where
// a project folder goes: a folder named after an option is no project folder,
// and the folder the player came with is searched instead.
TEST_F(PlayerTest, AMissingEntryScriptNamesTheFolderSearchedAndWhereTheFolderGoes) {
    const std::string player = STAGE2D_PLAYER;
    const std::string bundle = player.substr(0, player.rfind('/')) + "/Resources";
    const std::string rule =
        "; the project folder is the first argument, before any option: stage2d-player PROJECT_FOLDER [OPTIONS...]\n";
    struct Case {
        const char* name;
        std::string arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"a folder without main.lua", "'" + project + "'",
         "no main.lua in the project folder '" + project + "/' (nor in its src or res folder)"},
        {"no such folder", "'" + project + "/nowhere'", "the project folder '" + project + "/nowhere/' does not exist"},
        // The project has its main.lua by then.
        {"the folder after an option", "-resolution 640x480 '" + project + "'",
         "no main.lua in the project folder '" + bundle + "' (nor in its src or res folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c == &cases[2]) writeMain("cc.Director:getInstance():endToLua()");
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.status, 1) << r.log;
        EXPECT_NE(r.log.find("[LUA ERROR] cannot read script file 'main.lua'\n[LUA ERROR] " + c.expected + rule),
                  std::string::npos)
            << r.log;
    }
}

// Packaged scripts are deciphered with the key the project's configuration
// names; the program itself holds none.
TEST_F(PlayerTest, PackagedScriptsUseTheProjectsKey) {
    const std::string key = "project key 42";
    const std::string sign = "PKGSIGN";
    const std::string plain = "release_print('deciphered ' .. require('helper'))\ncc.Director:getInstance():endToLua()";
    const std::vector<unsigned char> cipher =
        stage2d::xxteaEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                              reinterpret_cast<const unsigned char*>(key.data()), key.size());
    std::vector<unsigned char> file(sign.begin(), sign.end());
    file.insert(file.end(), cipher.begin(), cipher.end());
    scratch.write("project/src/main.lua", file);
    scratch.write("project/src/helper.lua", "return 'with its helper'");

    const Outcome without = run("'" + project + "'");
    EXPECT_EQ(without.status, 1) << without.log;
    EXPECT_EQ(without.log.find("deciphered"), std::string::npos) << without.log;

    scratch.write("project/config.json", R"({"script_cipher": {"key": ")" + key + R"(", "sign": ")" + sign + R"("}})");
    const Outcome with = run("'" + project + "'");
    EXPECT_EQ(with.status, 0) << with.log;
    EXPECT_NE(with.log.find("[LUA-print] deciphered with its helper\n"), std::string::npos) << with.log;
    EXPECT_EQ(with.log.find(key), std::string::npos) << "the key was logged";
}

// A script clips a polygon of a draw node by a stencil draw node into a render
// texture and saves it: the picture holds the polygon's left half only.
TEST_F(PlayerTest, AScriptSavesAClippedDrawingFromARenderTexture) {
    writeMain(R"lua(
local director = cc.Director:getInstance()
director:runWithScene(cc.Scene:create())
local frames, entry, rt = 0, nil, nil
entry = director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames == 1 then
    rt = cc.RenderTexture:create(16, 16, 2, 35056) -- RGBA8888, depth 24 and stencil 8
    rt:retain()
    local stencil = cc.DrawNode:create()
    stencil:drawSolidRect({x = 0, y = 0}, {x = 8, y = 16}, {r = 1, g = 1, b = 1, a = 1})
    local clip = cc.ClippingNode:create(stencil)
    local polygon = cc.DrawNode:create()
    polygon:drawPolygon({{x = 0, y = 0}, {x = 16, y = 0}, {x = 0, y = 16}}, 3,
                        {r = 0, g = 1, b = 0, a = 1}, 0, {r = 0, g = 0, b = 0, a = 0})
    clip:addChild(polygon)
    rt:beginWithClear(0, 0, 0, 1)
    clip:visit()
    rt:endToLua()
    release_print("saving", tostring(rt:saveToFile("clipped.png", true)))
  elseif frames == 3 then
    director:getScheduler():unscheduleScriptEntry(entry)
    rt:release()
    director:endToLua()
  end
end, 0, false)
)lua");
    const std::string writable = scratch.makeFolder("writable");
    const Outcome r = run("'" + project + "' -writable-path '" + writable + "/'");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] saving\ttrue\n"), std::string::npos) << r.log;

    WrittenPicture image;
    ASSERT_TRUE(image.read(writable + "/clipped.png")) << r.log;
    ASSERT_EQ(image.width(), 16);
    ASSERT_EQ(image.height(), 16);
    // Rows top first: row 13 is 2 above the bottom edge.
    const auto pixel = [&image](int x, int row) { return image.pixel(x, 15 - row, true); };
    const std::vector<int> green{0, 255, 0, 255};
    const std::vector<int> black{0, 0, 0, 255};
    EXPECT_EQ(pixel(2, 13), green) << "inside the polygon and the stencil";
    EXPECT_EQ(pixel(5, 8), green);
    EXPECT_EQ(pixel(12, 13), black) << "inside the polygon, outside the stencil";
    EXPECT_EQ(pixel(6, 3), black) << "inside the stencil, outside the polygon";
    EXPECT_EQ(pixel(14, 1), black);
}

// Particles as a game shows them: a fire preset on the left and, in one batch
// node, two systems from property lists sharing the batch's texture on the
// right. The frame the player draws is captured and its pixels read back.
constexpr const char* kParticlesMain = R"lua(
local director = cc.Director:getInstance()
local scene = cc.Scene:create()
local fire = cc.ParticleFire:create()
fire:setPosition(80, 60)
fire:setPosVar({x = 8, y = 8})
scene:addChild(fire)

local batch = cc.ParticleBatchNode:create("spot.png")
for _, name in ipairs({"upper.plist", "lower.plist"}) do
  local system = cc.ParticleSystemQuad:create(name)
  assert(system and system:getTexture() == batch:getTexture(), name)
  system:setEmissionRate(100)
  batch:addChild(system)
end
scene:addChild(batch)
director:runWithScene(scene)

local frames = 0
local entry
entry = director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames == 20 then
    release_print("systems " .. #cc.ParticleSystem:getAllParticleSystems())
    cc.utils:captureScreen(function(ok, path)
      release_print("captured " .. tostring(ok))
      director:getScheduler():unscheduleScriptEntry(entry)
      director:endToLua()
    end, CAPTURE)
  end
end, 0, false)
)lua";

// A long-lived white square of 30 points at (x, y), as a property list.
std::string squareList(int x, int y) {
    std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n";
    const std::pair<const char*, std::string> keys[] = {
        {"maxParticles", "<integer>1</integer>"},
        {"emitterType", "<integer>0</integer>"},
        {"duration", "<real>-1</real>"},
        {"particleLifespan", "<real>1000</real>"},
        {"startParticleSize", "<real>30</real>"},
        {"finishParticleSize", "<real>-1</real>"},
        {"startColorRed", "<real>1</real>"},
        {"startColorGreen", "<real>1</real>"},
        {"startColorBlue", "<real>1</real>"},
        {"startColorAlpha", "<real>1</real>"},
        {"finishColorRed", "<real>1</real>"},
        {"finishColorGreen", "<real>1</real>"},
        {"finishColorBlue", "<real>1</real>"},
        {"finishColorAlpha", "<real>1</real>"},
        {"blendFuncSource", "<integer>1</integer>"},
        {"blendFuncDestination", "<integer>771</integer>"},
        {"sourcePositionx", "<real>" + std::to_string(x) + "</real>"},
        {"sourcePositiony", "<real>" + std::to_string(y) + "</real>"},
        {"textureFileName", "<string>spot.png</string>"},
    };
    for (const auto& [key, value] : keys) list += "<key>" + std::string(key) + "</key>" + value + "\n";
    return list + "</dict></plist>\n";
}

TEST_F(PlayerTest, ShowsAFirePresetAndABatchOfTwoPropertyListSystems) {
    const std::string capture = scratch.file("frame.png");
    writeMain("CAPTURE = '" + capture + "'\n" + kParticlesMain);
    scratch.write("project/config.json", R"({"init_cfg": {"width": 320, "height": 240, "isLandscape": true}})");
    scratch.write("project/res/upper.plist", squareList(240, 180));
    scratch.write("project/res/lower.plist", squareList(240, 60));
    std::vector<unsigned char> white(4 * 4 * 4, 255);
    ASSERT_TRUE(writePng(scratch.file("project/res/spot.png"), white, 4, 4));

    const Outcome r = run("'" + project + "'");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] systems 3\n"), std::string::npos) << r.log;
    ASSERT_NE(r.log.find("[LUA-print] captured true\n"), std::string::npos) << r.log;

    WrittenPicture frame;
    ASSERT_TRUE(frame.read(capture)) << r.log;
    ASSERT_EQ(frame.width(), 320);
    ASSERT_EQ(frame.height(), 240);
    auto pixel = [&frame](int x, int yFromBottom) { return frame.pixel(x, yFromBottom); };
    // The two batched squares are white at their centres, dark between them.
    EXPECT_EQ(pixel(240, 180), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(pixel(240, 60), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(pixel(240, 120), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(pixel(300, 20), (std::vector<int>{0, 0, 0}));
    // The fire glows orange around and above its emitter.
    int brightestRed = 0;
    for (int y = 50; y < 120; ++y) {
        for (int x = 60; x < 100; ++x) {
            const std::vector<int> p = pixel(x, y);
            if (p[0] > p[2]) brightestRed = std::max(brightestRed, p[0]);
        }
    }
    EXPECT_GT(brightestRed, 100);
}

void putLE(std::vector<unsigned char>& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
}

// A run-length TGA of one colour, 32 bits a pixel: a few hundred kilobytes
// for a large picture.
std::vector<unsigned char> runLengthTga(int side) {
    std::vector<unsigned char> tga(18, 0);
    tga[2] = 10;
    putLE(tga, 12, uint32_t(side), 2);
    putLE(tga, 14, uint32_t(side), 2);
    tga[16] = 32;
    for (int64_t left = int64_t(side) * side; left > 0; left -= 128) {
        const int run = left < 128 ? int(left) : 128;
        tga.insert(tga.end(), {static_cast<unsigned char>(0x80 | (run - 1)), 40, 80, 120, 255});
    }
    return tga;
}

// DXT1 blocks of one colour in a DDS container.
std::vector<unsigned char> dxt1Dds(int side) {
    std::vector<unsigned char> dds(128, 0);
    dds[0] = 'D', dds[1] = 'D', dds[2] = 'S', dds[3] = ' ';
    putLE(dds, 12, uint32_t(side), 4);
    putLE(dds, 16, uint32_t(side), 4);
    putLE(dds, 28, 1, 4);
    putLE(dds, 84, 0x31545844, 4);  // "DXT1"
    for (int i = 0; i < (side / 4) * (side / 4); ++i) dds.insert(dds.end(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
    return dds;
}

// Textures as large as the GPU takes (not a fixed 1,024), and DXT data kept
// compressed on a GPU that offers S3TC (pixel format 15, S3TC_DXT1).
TEST_F(PlayerTest, LoadsA2048AtlasAndKeepsDxtCompressed) {
    scratch.write("project/res/atlas.tga", runLengthTga(2048));
    scratch.write("project/res/blocks.dds", dxt1Dds(64));
    writeMain(R"lua(
local cache = cc.Director:getInstance():getTextureCache()
local atlas = cache:addImage("atlas.tga")
release_print("atlas " .. (atlas and string.format("%d x %d", atlas:getPixelsWide(), atlas:getPixelsHigh()) or "refused"))
local sprite = cc.Sprite:createWithTexture(atlas, {x = 1024, y = 1024, width = 1024, height = 1024})
release_print("sprite " .. sprite:getContentSize().width)
local blocks = cache:addImage("blocks.dds")
release_print("dds " .. (blocks and string.format("%d", blocks:getPixelFormat()) or "refused"))
cc.Director:getInstance():endToLua()
)lua");
    const Outcome r = run("'" + project + "'");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] atlas 2048 x 2048\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] sprite 1024.0\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] dds 15\n"), std::string::npos) << r.log;
}

// A window larger than the display (which the X server would answer with an
// error that ends the process) is refused as a window that cannot be made.
TEST_F(PlayerTest, WindowSizesBeyondTheDisplayAreRefused) {
    writeMain("release_print('ran')\ncc.Director:getInstance():endToLua()");
    struct Case {
        const char* name;
        const char* arguments;
        const char* config;
    } cases[] = {
        {"-resolution", " -resolution 100000x100000", nullptr},
        {"config.json", "", R"({"init_cfg": {"width": 100000, "height": 100000}})"},
        {"-scale", " -scale 1000", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch.write("project/config.json", c.config != nullptr ? c.config : "{}");
        const Outcome r = run("'" + project + "'" + c.arguments);
        EXPECT_EQ(r.status, 1) << r.log;
        EXPECT_NE(r.log.find("Can't create window\nMore info: \na window of "), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("is larger than the display"), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("[LUA-print] ran"), std::string::npos) << r.log;
    }
}

// Without a display the message says what is missing.
TEST_F(PlayerTest, WithoutADisplayTheMessageNamesIt) {
    writeMain("release_print('ran')");
    const Outcome r = run("'" + project + "'", "en_GB.UTF-8", ".", "-u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("Can't create window\nMore info: \n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("The DISPLAY environment variable is missing"), std::string::npos) << r.log;
}

// Scripts change the window while it runs: a zoom of 0 is refused (the window
// stays), and ending the view stops the drawing and the program in order.
TEST_F(PlayerTest, ScriptsCannotBreakTheWindow) {
    writeMain(R"lua(
local director = cc.Director:getInstance()
local view = director:getOpenGLView()
view:setFrameZoomFactor(0)
release_print("zoom " .. view:getFrameZoomFactor())
director:runWithScene(cc.Scene:create())
local frames = 0
director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames == 3 then
    release_print("ending the view")
    view:endToLua()
  elseif frames > 3 then
    release_print("frame after the end")
  end
end, 0, false)
)lua");
    const Outcome r = run("'" + project + "'");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] zoom 1.0\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("frame zoom factor of 0 is refused"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] ending the view\n"), std::string::npos) << r.log;
}

// A script runs every transition that animates its scenes, one after the
// other, each starting once the previous one handed its scene over; the
// director ends on the last incoming scene with events on again.
TEST_F(PlayerTest, AScriptRunsEveryTransitionAndEndsOnTheLastIncomingScene) {
    writeMain(R"lua(
local director = cc.Director:getInstance()
local makers = {
  function(d, s) return cc.TransitionRotoZoom:create(d, s) end,
  function(d, s) return cc.TransitionJumpZoom:create(d, s) end,
  function(d, s) return cc.TransitionMoveInL:create(d, s) end,
  function(d, s) return cc.TransitionMoveInR:create(d, s) end,
  function(d, s) return cc.TransitionMoveInT:create(d, s) end,
  function(d, s) return cc.TransitionMoveInB:create(d, s) end,
  function(d, s) return cc.TransitionSlideInL:create(d, s) end,
  function(d, s) return cc.TransitionSlideInR:create(d, s) end,
  function(d, s) return cc.TransitionSlideInB:create(d, s) end,
  function(d, s) return cc.TransitionSlideInT:create(d, s) end,
  function(d, s) return cc.TransitionShrinkGrow:create(d, s) end,
  function(d, s) return cc.TransitionFlipX:create(d, s) end,
  function(d, s) return cc.TransitionFlipY:create(d, s, 1) end,
  function(d, s) return cc.TransitionFlipAngular:create(d, s) end,
  function(d, s) return cc.TransitionZoomFlipX:create(d, s, 0) end,
  function(d, s) return cc.TransitionZoomFlipY:create(d, s) end,
  function(d, s) return cc.TransitionZoomFlipAngular:create(d, s) end,
  function(d, s) return cc.TransitionFade:create(d, s, {r = 255, g = 0, b = 0}) end,
  function(d, s) return cc.TransitionCrossFade:create(d, s) end,
  function(d, s) return cc.TransitionTurnOffTiles:create(d, s) end,
  function(d, s) return cc.TransitionSplitCols:create(d, s) end,
  function(d, s) return cc.TransitionSplitRows:create(d, s) end,
  function(d, s) return cc.TransitionFadeTR:create(d, s) end,
  function(d, s) return cc.TransitionFadeBL:create(d, s) end,
  function(d, s) return cc.TransitionFadeUp:create(d, s) end,
  function(d, s) return cc.TransitionFadeDown:create(d, s) end,
  function(d, s) return cc.TransitionPageTurn:create(d, s, false) end,
  function(d, s) return cc.TransitionPageTurn:create(d, s, true) end,
  function(d, s) return cc.TransitionProgressRadialCCW:create(d, s) end,
  function(d, s) return cc.TransitionProgressRadialCW:create(d, s) end,
  function(d, s) return cc.TransitionProgressHorizontal:create(d, s) end,
  function(d, s) return cc.TransitionProgressVertical:create(d, s) end,
  function(d, s) return cc.TransitionProgressInOut:create(d, s) end,
  function(d, s) return cc.TransitionProgressOutIn:create(d, s) end,
}
local function scene(i)
  local s = cc.Scene:create()
  s:addChild(cc.LayerColor:create({r = i * 7 % 256, g = 80, b = 160, a = 255}))
  s:setName("scene" .. i)
  return s
end
director:runWithScene(scene(0))
local index, expected, entry = 0, nil, nil
entry = director:getScheduler():scheduleScriptFunc(function()
  local running = director:getRunningScene()
  if expected and running ~= expected then return end
  if index == #makers then
    director:getScheduler():unscheduleScriptEntry(entry)
    release_print("ended on", running:getName(), tostring(director:getEventDispatcher():isEnabled()))
    director:endToLua()
    return
  end
  index = index + 1
  if expected then expected:release() end
  expected = scene(index)
  expected:retain()
  director:replaceScene(makers[index](0.05, expected))
end, 0, false)
)lua");
    const Outcome r = run("'" + project + "'");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] ended on\tscene34\ttrue\n"), std::string::npos) << r.log;
}

// A tile map written by the test, shown through both script modules: the
// classic map on the left, the fast map on the right; above them two animated
// skeletons of module "sp", one read from JSON, one from the binary encoding
// in its red skin. Each skeleton is posed half-way through its slide and then
// held (time scale 0), so the frame does not depend on the frame rate.
constexpr const char* kTileMapMain = R"lua(
local director = cc.Director:getInstance()
local scene = cc.Scene:create()
local classic = cc.TMXTiledMap:create("map.tmx")
local fast = ccexp.TMXTiledMap:create("map.tmx")
assert(tolua.type(classic) == "cc.TMXTiledMap" and tolua.type(fast) == "ccexp.TMXTiledMap")
fast:setPosition(160, 0)
scene:addChild(classic)
scene:addChild(fast)
local gid, flags = fast:getLayer("ground"):getTileGIDAt({x = 3, y = 1}, 0)
release_print("fast cell " .. gid .. " " .. flags)

local fromJson = sp.SkeletonAnimation:create("hero.json", "parts.json")
local fromBinary = sp.SkeletonAnimation:createWithBinaryFile("hero.skel", "parts.json")
assert(fromBinary:setSkin("red"))
fromBinary:setSlotsToSetupPose()
fromJson:setPosition(80, 200)
fromBinary:setPosition(80, 120)
for _, skeleton in ipairs({fromJson, fromBinary}) do
  skeleton:setAnimation(0, "slide", true)
  skeleton:update(0.5)
  skeleton:setTimeScale(0)
  scene:addChild(skeleton)
end
director:runWithScene(scene)

local frames = 0
local entry
entry = director:getScheduler():scheduleScriptFunc(function()
  frames = frames + 1
  if frames == 5 then
    cc.utils:captureScreen(function(ok, path)
      release_print("captured " .. tostring(ok))
      director:getScheduler():unscheduleScriptEntry(entry)
      director:endToLua()
    end, CAPTURE)
  end
end, 0, false)
)lua";

// One bone, one 30 x 30 slot showing region "body" (white) or, in skin "red",
// "head" (red); "slide" moves the bone 120 to the right over a second.
constexpr const char* kHeroSkeleton = R"({"bones": [{"name": "root"}],
  "slots": [{"name": "torso", "bone": "root", "attachment": "body"}],
  "skins": [{"name": "default", "attachments": [{"slot": "torso", "name": "body", "width": 30, "height": 30}]},
            {"name": "red", "attachments": [{"slot": "torso", "name": "body", "path": "head", "width": 30, "height": 30}]}],
  "animations": [{"name": "slide", "bones": [{"bone": "root", "translate": [[0, 0, 0], [1, 120, 0]]}]}]})";

// A 64 x 32 page: "body" the white left half, "head" the red right half.
constexpr const char* kHeroAtlas = R"({"pages": [{"file": "parts.png", "width": 64, "height": 32,
    "regions": [{"name": "body", "x": 0, "y": 0, "width": 32, "height": 32},
                {"name": "head", "x": 32, "y": 0, "width": 32, "height": 32}]}]})";

void writeHeroFiles(const stage2d::test::ScratchFolder& scratch) {
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const unsigned char other = x < 32 ? 255 : 0;
            rgba.insert(rgba.end(), {255, other, other, 255});
        }
    }
    ASSERT_TRUE(writePng(scratch.file("project/res/parts.png"), rgba, 64, 32));
    scratch.write("project/res/parts.json", kHeroAtlas);
    scratch.write("project/res/hero.json", kHeroSkeleton);
    // The binary file is the same skeleton, written through the runtime.
    std::string error;
    const auto atlas = stage2d::skeleton::Atlas::createFromJson(kHeroAtlas, "", {}, &error);
    ASSERT_TRUE(atlas) << error;
    stage2d::skeleton::AtlasAttachmentLoader loader(atlas.get());
    stage2d::skeleton::SkeletonJson reader(loader);
    const auto data = reader.readSkeletonData(kHeroSkeleton);
    ASSERT_TRUE(data) << reader.error();
    scratch.write("project/res/hero.skel", stage2d::skeleton::writeSkeletonBinary(*data));
}

TEST_F(PlayerTest, ShowsATileMapThroughBothScriptModulesAndAnimatedSkeletons) {
    const std::string capture = scratch.file("frame.png");
    writeMain("CAPTURE = '" + capture + "'\n" + kTileMapMain);
    scratch.write("project/config.json", R"({"init_cfg": {"width": 320, "height": 240, "isLandscape": true}})");
    scratch.makeFolder("project/res");
    writeHeroFiles(scratch);
    // Four 16-pixel tiles in a row: red, green, blue, white.
    const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x)
            rgba.insert(rgba.end(), {colours[x / 16][0], colours[x / 16][1], colours[x / 16][2], 255});
    }
    ASSERT_TRUE(writePng(scratch.file("project/res/tiles.png"), rgba, 64, 16));
    const int cells[8] = {1, 2, 3, 4, 4, 0, 2, 3};
    std::string csv;
    for (int i = 0; i < 8; ++i) {
        if (i) csv += ',';
        csv += std::to_string(cells[i]);
    }
    scratch.write("project/res/map.tmx",
                  "<?xml version=\"1.0\"?><map version=\"1.2\" orientation=\"orthogonal\" width=\"4\" height=\"2\" "
                  "tilewidth=\"16\" tileheight=\"16\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"16\" "
                  "tileheight=\"16\"><image source=\"tiles.png\"/></tileset><layer name=\"ground\" width=\"4\" "
                  "height=\"2\"><data encoding=\"csv\">" +
                      csv + "</data></layer></map>");

    const Outcome r = run("'" + project + "'");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("[LUA-print] fast cell 3 0\n"), std::string::npos) << r.log;
    ASSERT_NE(r.log.find("[LUA-print] captured true\n"), std::string::npos) << r.log;

    WrittenPicture frame;
    ASSERT_TRUE(frame.read(capture)) << r.log;
    ASSERT_EQ(frame.width(), 320);
    ASSERT_EQ(frame.height(), 240);
    auto pixel = [&frame](int x, int yFromBottom) { return frame.pixel(x, yFromBottom); };
    // Row 0 of the map is its top row; each cell's centre shows its tile's colour.
    for (int left : {0, 160}) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int gid = cells[y * 4 + x];
                const std::vector<int> expected =
                    gid == 0 ? std::vector<int>{0, 0, 0}
                             : std::vector<int>{colours[gid - 1][0], colours[gid - 1][1], colours[gid - 1][2]};
                EXPECT_EQ(pixel(left + x * 16 + 8, (1 - y) * 16 + 8), expected) << left << " " << x << "," << y;
            }
        }
    }
    // Each skeleton's square has slid 60 to the right of its node: lit there,
    // dark where it started.
    EXPECT_EQ(pixel(140, 200), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(pixel(140, 120), (std::vector<int>{255, 0, 0}));
    for (int y : {200, 120}) {
        EXPECT_EQ(pixel(80, y), (std::vector<int>{0, 0, 0})) << y;
        EXPECT_EQ(pixel(200, y), (std::vector<int>{0, 0, 0})) << y;
    }
}

}  // namespace
