/*
 * Covers the way from script bytes to a running chunk: XXTEA encryption, loading from a buffer,
 * the source of the key and signature, require, and zip archives. Packaged content is the
 * signature in the clear followed by the encrypted script; the helpers build it, and the loader
 * reads it only while both a key and a signature are set. Precompiled Lua runs only from packaged
 * content, while text runs from either. Tests of the loader share a fixture that sets the key and
 * signature first.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "ZipWriter.h"
#include "scripting/lua/ScriptCipherSettings.h"
#include "scripting/lua/Xxtea.h"
#include "support/KeptSearchPaths.h"
#include "support/ScratchFolder.h"

namespace stage2d::test {
namespace {

// The tests' own key and signature (an installation sets its own).
const std::string kKey = "test-key-42";
// Text cases below depend on this value: one plain script starts with its first four letters on
// purpose.
const std::string kSign = "TESTSIGN";

std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Gives the encrypted bytes alone, so that a test can put a signature of its own choice in front.
std::string encrypt(const std::string& plain, const std::string& key = kKey) {
    const std::vector<unsigned char> out =
        xxteaEncrypt(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                     reinterpret_cast<const unsigned char*>(key.data()), key.size());
    return {out.begin(), out.end()};
}

std::string packaged(const std::string& plain) { return kSign + encrypt(plain); }

// A precompiled chunk of `code`.
std::string compiled(lua_State* L, const char* code) {
    // Leaves the compiled function on the stack, where lua_dump reads it without taking it off;
    // hence the pop afterwards.
    EXPECT_EQ(luaL_loadstring(L, code), LUA_OK);
    std::string out;
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* ud) {
            // Lua may hand over the chunk in several pieces, so each is appended. Returning 0
            // tells it to go on.
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &out, 0);
    lua_pop(L, 1);
    return out;
}

TEST(Xxtea, RoundTripsEveryLengthAndPadsShortKeys) {
    const auto key = bytesOf("short");
    auto padded = key;
    // The 5-byte key must act exactly like the same key filled up with zero bytes to 16.
    padded.resize(16, 0);
    for (std::size_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 63u, 1000u}) {
        std::vector<unsigned char> plain(length);
        for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<unsigned char>(i * 37 + 1);
        const auto cipher = xxteaEncrypt(plain.data(), plain.size(), key.data(), key.size());
        // The input is rounded up to 4-byte words and one more word is added. A length of 5 gives
        // 4 * (2 + 1) = 12 bytes, and a length of 8 also gives 12.
        EXPECT_EQ(cipher.size(), 4 * ((length + 3) / 4 + 1)) << length;
        EXPECT_EQ(cipher, xxteaEncrypt(plain.data(), plain.size(), padded.data(), padded.size())) << length;
        // The output is longer than the input for every length here, so this range stays inside
        // it.
        EXPECT_NE(std::vector<unsigned char>(cipher.begin(), cipher.begin() + length), plain) << length;
        std::vector<unsigned char> back;
        ASSERT_TRUE(xxteaDecrypt(cipher.data(), cipher.size(), key.data(), key.size(), back)) << length;
        EXPECT_EQ(back, plain) << length;
        const auto wrong = bytesOf("other key");
        // A wrong key may be noticed or may give other bytes; both are accepted. Only getting the
        // original back would fail the check.
        EXPECT_FALSE(xxteaDecrypt(cipher.data(), cipher.size(), wrong.data(), wrong.size(), back) && back == plain)
            << length;
    }
}

TEST(Xxtea, EmptyInputGivesOneWordThatNeverDecrypts) {
    const auto key = bytesOf(kKey);
    const auto cipher = xxteaEncrypt(nullptr, 0, key.data(), key.size());
    ASSERT_EQ(cipher.size(), 4u);
    // Starts with one byte so that the check below shows a failed decryption empties the output.
    std::vector<unsigned char> back{1};
    EXPECT_FALSE(xxteaDecrypt(cipher.data(), cipher.size(), key.data(), key.size(), back));
    EXPECT_TRUE(back.empty());
    EXPECT_FALSE(xxteaDecrypt(cipher.data(), 0, key.data(), key.size(), back));
}

class ScriptLoaderTest : public EngineTest {
protected:
    void SetUp() override {
        // Has to come first, as it provides the `stack` used on the next line.
        EngineTest::SetUp();
        stack->setXXTEAKeyAndSign(kKey.data(), static_cast<int>(kKey.size()), kSign.data(),
                                  static_cast<int>(kSign.size()));
    }

    // The load status of `bytes`, and the chunk's result when it loaded.
    int load(const std::string& bytes, int* result = nullptr) {
        // On success the compiled chunk is left on the Lua stack, and executeFunction(0) then runs
        // it with no arguments.
        const int status = stack->luaLoadBuffer(L, bytes.data(), static_cast<int>(bytes.size()), "chunk");
        if (status == LUA_OK && result != nullptr) *result = stack->executeFunction(0);
        // Also clears what a failed load, or a chunk that was loaded but not run, leaves behind.
        lua_settop(L, 0);
        return status;
    }
};

// A byte-order mark is skipped both in plain text and inside packaged content, but only when all
// three bytes are there. "TEST = 3 return TEST" shares four letters with the signature and still
// runs as text, so a partial match must not count as packaged.
TEST_F(ScriptLoaderTest, LoadsPackagedAndPlainChunks) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string bytes;
        bool loads;
        int result;
    } cases[] = {
        {"packaged text", packaged("return 5"), true, 5},
        {"packaged text with mark", packaged(bom + "return 6"), true, 6},
        {"plain text", "return 7", true, 7},
        {"plain text with mark", bom + "return 8", true, 8},
        {"two bytes of a mark", "\xEF\xBB return 9", false, 0},
        {"signature only", kSign, false, 0},
        {"signature in part", "TEST = 3 return TEST", true, 3},
        {"packaged under another key", kSign + encrypt("return 1", "another"), false, 0},
        {"packaged precompiled", kSign + encrypt(compiled(L, "return 11")), true, 11},
        // A precompiled chunk without the signature could be anyone's bytes.
        {"plain precompiled", compiled(L, "return 12"), false, 0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a chunk that loaded but was not run would be noticed.
        int result = -1;
        const int status = load(c.bytes, &result);
        EXPECT_EQ(status == LUA_OK, c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(result, c.result) << c.name;
        }
    }
    // The failed cases write to the log; the key must not appear in any of those lines.
    for (const std::string& line : loggedLines()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
    EXPECT_TRUE(logged("load 'chunk' failed"));
}

TEST_F(ScriptLoaderTest, PackagedFilesFailToCompileWhileReadingIsOff) {
    // The fixture's SetUp has switched reading on, so it must be switched off first.
    stack->cleanupXXTEAKeyAndSign();
    EXPECT_FALSE(stack->isPackagedReadingOn());
    EXPECT_NE(load(packaged("return 5")), LUA_OK);
    // A key without a signature is not enough to switch reading on.
    stack->setXXTEAKeyAndSign(kKey.data(), static_cast<int>(kKey.size()), nullptr, 0);
    EXPECT_FALSE(stack->isPackagedReadingOn());
}

// The environment counts only when it gives both key and signature, and then wins over the
// project. Half a pair is ignored as a whole and not completed from the project's values.
TEST_F(ScriptLoaderTest, CipherSettingsComeFromTheEnvironmentOrTheProject) {
    const std::string projectKey = "project-key-7";
    const std::string projectSign = "PROJSIGN";
    // Encrypted with the project's own key and signature, so a successful load also shows which
    // pair was applied.
    const std::string byProject = projectSign + encrypt("return 6", projectKey);
    const struct {
        const char* name;
        const char* envKey;
        const char* envSign;
        std::string projectKey;
        bool on;
        std::string chunk;
        int result;
    } cases[] = {
        {"nothing set", nullptr, nullptr, "", false, "", 0},
        {"key without signature", kKey.c_str(), nullptr, "", false, "", 0},
        {"environment", kKey.c_str(), kSign.c_str(), "", true, packaged("return 5"), 5},
        {"project", nullptr, nullptr, projectKey, true, byProject, 6},
        {"project with half an environment", kKey.c_str(), nullptr, projectKey, true, byProject, 6},
        {"environment over project", kKey.c_str(), kSign.c_str(), projectKey, true, packaged("return 5"), 5},
    };
    for (const auto& c : cases) {
        // Removes the pair from SetUp or the previous case; otherwise a case that should end with
        // reading off could still find it on.
        stack->cleanupXXTEAKeyAndSign();
        c.envKey != nullptr ? setenv(kScriptKeyVariable, c.envKey, 1) : unsetenv(kScriptKeyVariable);
        c.envSign != nullptr ? setenv(kScriptSignVariable, c.envSign, 1) : unsetenv(kScriptSignVariable);
        setProjectScriptCipher(c.projectKey, c.projectKey.empty() ? "" : projectSign);
        EXPECT_EQ(applyScriptCipherSettings(stack), c.on) << c.name;
        // Environment variables belong to the whole process, so they are unset before the
        // `continue` can skip the rest of the loop body.
        unsetenv(kScriptKeyVariable);
        unsetenv(kScriptSignVariable);
        if (!c.on) continue;
        int result = 0;
        EXPECT_EQ(load(c.chunk, &result), LUA_OK) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    // The project's pair is set without naming a stack, so it is cleared here and does not carry
    // over.
    setProjectScriptCipher("", "");
    EXPECT_FALSE(applyScriptCipherSettings(stack));
    for (const std::string& line : loggedLines()) {
        EXPECT_EQ(line.find(kKey), std::string::npos) << line;
        EXPECT_EQ(line.find(projectKey), std::string::npos) << line;
    }
}

TEST_F(ScriptLoaderTest, RequireFindsPrecompiledNamesFirstAlongThePath) {
    ScratchFolder folder;
    folder.write("src/app/main.luac", packaged("return 'packaged'"));
    folder.write("src/app/main.lua", "return 'text'");
    folder.write("src/app/other.lua", "return 'other'");
    folder.write("main.luac", packaged("return 'top'"));
    lua_getglobal(L, "package");
    // The patterns name only .lua files, yet main.luac is found through them and wins over the
    // main.lua beside it.
    lua_pushfstring(L, "./?.lua;%s/src/?.lua;%s/?.lua", folder.path().c_str(), folder.path().c_str());
    lua_setfield(L, -2, "path");
    lua_settop(L, 0);

    // A final ".lua" in a module name is taken as an extension and not as a folder separator:
    // 'main.lua' finds nothing under src/ and then main.luac in the top folder.
    EXPECT_EQ(stack->executeString("first = require 'app.main' second = require 'app.other'"
                                   " third = require 'main.lua'"),
              0);
    EXPECT_EQ(global("first"), "packaged");
    EXPECT_EQ(global("second"), "other");
    EXPECT_EQ(global("third"), "top");

    folder.write("src/broken.lua", "return (");
    // A module that is found but does not compile makes require raise, with the module's name in
    // the message, so a syntax error is not mistaken for a missing file.
    EXPECT_EQ(stack->executeString("ok, message = pcall(require, 'broken')"), 0);
    EXPECT_EQ(global("ok"), "false");
    EXPECT_NE(global("message").find("broken"), std::string::npos);
}

// A module file that is not packaged runs only as text, whichever searcher on
// package.searchers finds it: the engine's (along the file layer's search
// paths) or Lua's own (along package.path, any pattern of it), and whatever
// the reader skips before a chunk (a byte-order mark, a first "#" line).
TEST_F(ScriptLoaderTest, RequireRunsNoPrecompiledModuleFromAPlainFile) {
    KeptSearchPaths keptSearchPaths;
    ScratchFolder folder;
    // This folder is known to the file layer only and is in no package.path entry, so the first
    // way below tests the engine's searcher alone.
    FileUtils::getInstance()->addSearchPath(folder.file("found"));
    const std::string bom = "\xEF\xBB\xBF";
    // `ran` counts executions. Checking it as well as the result catches a chunk that ran before
    // it was refused.
    const char* body = "ran = (ran or 0) + 1 return 'loaded'";
    const struct {
        const char* name;
        std::string prefix;
    } shapes[] = {
        {"raw", ""},
        {"after a mark", bom},
        {"after a # line", "#!/usr/bin/env lua\n"},
        {"after a mark and a # line", bom + "# comment\n"},
    };
    // Where the file lies, the package.path entry that finds it, and whether
    // the engine's searcher (which alone reads packaged files) finds it too.
    const struct {
        const char* name;
        const char* file;
        std::string pathEntry;
        bool engineFinds;
    } ways[] = {
        {"search paths only", "found/mod.lua", "./?.lua", true},
        {"a folder on the path", "onpath/mod.lua", folder.file("onpath") + "/?.lua", true},
        {"a compiled name on the path", "compiled/mod.luac", folder.file("compiled") + "/?.luac", true},
        {"a folder's init file", "init/mod/init.lua", folder.file("init") + "/?/init.lua", false},
        {"another extension", "other/mod.txt", folder.file("other") + "/?.txt", false},
    };
    // Replaces the whole path, so that no entry from an earlier way can find the module.
    const auto setPath = [&](const std::string& path) {
        lua_getglobal(L, "package");
        lua_pushstring(L, path.c_str());
        lua_setfield(L, -2, "path");
        lua_settop(L, 0);
    };
    const auto requireModule = [&]() {
        // Clearing package.loaded.mod forces a new search; otherwise require would return the
        // module loaded by an earlier round.
        stack->executeString("package.loaded.mod = nil ran = nil ok, result = pcall(require, 'mod')");
        return global("ok") == "true" ? global("result") : "refused";
    };
    for (const auto& way : ways) {
        setPath(way.pathEntry);
        for (const auto& shape : shapes) {
            const std::string what = std::string(way.name) + ", " + shape.name;
            folder.write(way.file, shape.prefix + compiled(L, body));
            EXPECT_EQ(requireModule(), "refused") << what;
            EXPECT_EQ(global("ran"), "nil") << what;

            // The same chunk in a packaged file is the game's own.
            if (way.engineFinds && shape.prefix.find('#') == std::string::npos) {
                folder.write(way.file, packaged(shape.prefix + compiled(L, body)));
                EXPECT_EQ(requireModule(), "loaded") << what;
            }
        }
        // Text at the same place must load. This shows that the path does reach the file, so the
        // refusals above came from its content and not from a failed search.
        folder.write(way.file, bom + body);
        EXPECT_EQ(requireModule(), "loaded") << way.name << ", text";
        // A file left behind could answer for a later way: found/mod.lua stays reachable through
        // the search paths whatever package.path says.
        std::filesystem::remove(folder.file(way.file));
    }
    setPath(folder.file("onpath") + "/?.lua");
    folder.write("onpath/mod.lua", "#!/usr/bin/env lua\nreturn 'after a line'");
    EXPECT_EQ(requireModule(), "after a line");
}

TEST_F(ScriptLoaderTest, ArchivesFillThePreloadTable) {
    ScratchFolder folder;
    // The entry name becomes the module name: the extension is dropped and both kinds of slash
    // turn into dots, so "c\\d.luac" becomes 'c.d'. That entry holds plain text, so the .luac
    // ending does not require a precompiled chunk.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"a/b.lua", "return 'ab'"},
        {"c\\d.luac", "return 'cd'"},
        {"broken.lua", "return ("},
        {"empty.lua", ""},
    };
    ASSERT_TRUE(writeZip(folder.file("plain.zip"), entries));
    // Entries that are empty or do not compile are left out of package.preload without making the
    // whole call fail.
    ASSERT_TRUE(stack->loadChunksFromZIP(folder.file("plain.zip").c_str()));
    EXPECT_EQ(stack->executeString("return package.preload['a.b']() == 'ab' and package.preload['c.d']() == 'cd'"
                                   " and package.preload.broken == nil and package.preload.empty == nil"),
              1);

    // The same archive packaged as a whole.
    const std::string zipBytes = readFile(folder.file("plain.zip"));
    folder.write("packaged.zip", packaged(zipBytes));
    // Emptied so that the require below can succeed only if the packaged archive fills the entry
    // again. The earlier check called the preload function directly, so package.loaded holds no
    // 'a.b' either.
    stack->executeString("package.preload['a.b'] = nil");
    ASSERT_TRUE(stack->loadChunksFromZIP(folder.file("packaged.zip").c_str()));
    EXPECT_EQ(stack->executeString("return require('a.b') == 'ab'"), 1);

    // A signature with nothing after it, bytes that are no archive and a missing file all have to
    // give false.
    folder.write("signature.zip", kSign);
    folder.write("text.zip", "not an archive");
    for (const char* name : {"signature.zip", "text.zip", "missing.zip"})
        EXPECT_FALSE(stack->loadChunksFromZIP(folder.file(name).c_str())) << name;
}

}  // namespace
}  // namespace stage2d::test
