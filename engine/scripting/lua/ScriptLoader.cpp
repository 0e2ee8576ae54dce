// Script bytes to chunks: packaged (signature word + XXTEA) and plain files,
// the module loader of require, and archives of scripts.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/Log.h"
#include "foundation/formats/ZipFile.h"
#include "platform/FileUtils.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/Xxtea.h"

namespace stage2d {

namespace {

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// An empty prefix never matches, otherwise every file would count as signed. The length is tested
// before memcmp so that a short file is not read past its end.
bool beginsWith(const unsigned char* bytes, std::size_t length, const std::vector<unsigned char>& prefix) {
    return !prefix.empty() && length >= prefix.size() && std::memcmp(bytes, prefix.data(), prefix.size()) == 0;
}

// Loads text (or, when `mode` allows it, a precompiled chunk) after an
// optional byte-order mark.
int loadBytes(lua_State* L, const unsigned char* bytes, std::size_t length, const char* chunkName, const char* mode) {
    // luaL_loadbufferx does not skip a mark itself and would report a syntax error at the first
    // character.
    if (length >= 3 && std::memcmp(bytes, kByteOrderMark, 3) == 0) {
        bytes += 3;
        length -= 3;
    }
    return luaL_loadbufferx(L, reinterpret_cast<const char*>(bytes), length, chunkName, mode);
}

// "ui/Main.luac" becomes "ui.Main", the name a script requires. The extension goes before the
// slashes turn into dots: in the other order "ui/lua" would become "ui.lua" and then lose its last
// part. Other extensions stay, so "a/b.txt" gives "a.b.txt".
std::string moduleNameOfEntry(std::string name) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string extension = name.substr(dot);
        if (extension == ".lua" || extension == ".luac") name.erase(dot);
    }
    for (char& c : name)
        if (c == '/' || c == '\\') c = '.';
    return name;
}

// package.preload[name] = chunk, in the protected call of the stack: the
// game's package table may have metamethods that raise. Arguments: the name
// and the chunk.
int storePreloaded(lua_State* L) {
    lua_getglobal(L, "package");    /* name chunk package */
    lua_getfield(L, -1, "preload"); /* name chunk package preload */
    // lua_setfield takes this copy off the stack. Argument 1 stays in place, which keeps the
    // name's pointer valid during the call.
    lua_pushvalue(L, 2);
    lua_setfield(L, -2, lua_tostring(L, 1));
    return 0;
}

}  // namespace

std::string stripScriptExtension(const std::string& name) {
    const std::size_t compiled = name.rfind(".luac");
    if (compiled != std::string::npos) return name.substr(0, compiled);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".lua") == 0) return name.substr(0, name.size() - 4);
    return name;
}

// Coroutines share the registry of their main state, so L may be one. A missing field reads as
// nil, for which lua_touserdata gives null.
LuaStack* stackOfState(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kStackRegistryKey); /* stack|nil */
    auto* stack = static_cast<LuaStack*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return stack;
}

int LuaStack::luaLoadBuffer(lua_State* L, const char* chunk, int chunkSize, const char* chunkName) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk);
    // A negative size would turn into a huge unsigned length, so it counts as 0 and loads as an
    // empty chunk.
    const std::size_t length = chunkSize > 0 ? static_cast<std::size_t>(chunkSize) : 0;
    int status = LUA_OK;
    if (_xxteaEnabled && beginsWith(bytes, length, _xxteaSign)) {
        std::vector<unsigned char> plaintext;
        const std::size_t signLength = _xxteaSign.size();
        // The signature word is not part of the ciphertext: with a word of 4 bytes, a file of 100
        // bytes has 96 to decipher.
        if (!xxteaDecrypt(bytes + signLength, length - signLength, _xxteaKey.data(), _xxteaKey.size(), plaintext)) {
            // Leaves one message on the stack with an error status, just as a failed load does, so
            // callers need only one error path.
            lua_pushfstring(L, "cannot decipher '%s'", chunkName);
            status = LUA_ERRSYNTAX;
        } else {
            // Inside a packaged file a precompiled chunk is the game's own.
            status = loadBytes(L, plaintext.data(), plaintext.size(), chunkName, "bt");
        }
    } else {
        // Unsigned bytes load as text only: a precompiled chunk can break the
        // interpreter's memory safety, so it must come ciphered with the key.
        status = loadBytes(L, bytes, length, chunkName, "t");
    }
    // Logging leaves the message on the stack; the caller has to pop it or pass it on.
    if (status != LUA_OK) log("[LUA ERROR] load '%s' failed: %s", chunkName, lua_tostring(L, -1));
    return status;
}

// Returning 0 means "not found here" and lets require go on to its next searcher.
int packagedScriptLoader(lua_State* L) {
    size_t nameLength = 0;
    const char* requested = luaL_checklstring(L, 1, &nameLength);
    LuaStack* stack = stackOfState(L);
    if (stack == nullptr) return 0;

    // The extension is dropped before dots become slashes, or "main.lua" would turn into
    // "main/lua".
    std::string name = stripScriptExtension(std::string(requested, nameLength));
    for (char& c : name)
        if (c == '.') c = '/';

    lua_getglobal(L, "package"); /* name package */
    lua_getfield(L, -1, "path"); /* name package path */
    // Copied before the pop, since Lua may collect the string once it has left the stack. A nil
    // path counts as empty.
    const std::string searchPath = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "";
    lua_pop(L, 2);

    FileUtils* files = FileUtils::getInstance();
    std::string found;
    std::size_t begin = 0;
    // With the path "./src/?.lua;res/?.lua", the module "ui.Main" is tried as src/ui/Main.luac,
    // src/ui/Main.lua, res/ui/Main.luac and res/ui/Main.lua. The first hit ends the search, so an
    // earlier entry's .lua wins over a later entry's .luac.
    while (found.empty() && begin < searchPath.size()) {
        std::size_t end = searchPath.find(';', begin);
        if (end == std::string::npos) end = searchPath.size();
        std::string entry = searchPath.substr(begin, end - begin);
        // After the last entry this lies past the end of the path and stops the loop.
        begin = end + 1;
        if (entry.rfind("./", 0) == 0) entry.erase(0, 2);
        const std::size_t mark = entry.find("?.lua");
        // An entry without the mark is used whole as the prefix, so "lib/" also works; an empty
        // entry tries the bare module name.
        const std::string prefix = mark != std::string::npos ? entry.substr(0, mark) : entry;
        for (const char* extension : {".luac", ".lua"}) {
            const std::string candidate = prefix + name + extension;
            if (files->isFileExist(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    if (found.empty()) return 0;

    const Data data = files->getDataFromFile(files->fullPathForFilename(found));
    if (data.getBytes() == nullptr || data.getSize() <= 0) return 0;
    // The status needs no test, as one value is pushed either way: require runs a function as the
    // module and adds a message to its own error text.
    stack->luaLoadBuffer(L, reinterpret_cast<const char*>(data.getBytes()), static_cast<int>(data.getSize()),
                         found.c_str());
    return 1;
}

bool LuaStack::loadChunksFromZIP(const char* zipFilePath) {
    lua_State* L = _state;
    // Drops whatever the current call had on the stack, so a caller must have read its arguments
    // before.
    lua_settop(L, 0);
    FileUtils* files = FileUtils::getInstance();
    const Data data = files->getDataFromFile(files->fullPathForFilename(zipFilePath != nullptr ? zipFilePath : ""));
    if (data.getBytes() == nullptr || data.getSize() <= 0) {
        log("[LUA ERROR] cannot read script archive '%s'", zipFilePath);
        return false;
    }
    const unsigned char* bytes = data.getBytes();
    std::size_t length = static_cast<std::size_t>(data.getSize());
    std::vector<unsigned char> plaintext;
    // This deciphers the archive as a whole. luaLoadBuffer checks each entry for the signature
    // again, so a precompiled entry needs its own even inside a ciphered archive.
    if (_xxteaEnabled && beginsWith(bytes, length, _xxteaSign)) {
        const std::size_t signLength = _xxteaSign.size();
        if (!xxteaDecrypt(bytes + signLength, length - signLength, _xxteaKey.data(), _xxteaKey.size(), plaintext)) {
            log("[LUA ERROR] cannot decipher script archive '%s'", zipFilePath);
            return false;
        }
        // The bytes now belong to plaintext, which is declared outside this block so that they
        // last while the archive is read.
        bytes = plaintext.data();
        length = plaintext.size();
    }
    std::unique_ptr<ZipFile> zip(ZipFile::createWithBuffer(bytes, length));
    if (!zip) {
        log("[LUA ERROR] '%s' is no script archive", zipFilePath);
        return false;
    }

    for (std::string entry = zip->getFirstFilename(); !entry.empty(); entry = zip->getNextFilename()) {
        ssize_t size = 0;
        std::unique_ptr<unsigned char, void (*)(void*)> entryBytes(zip->getFileData(entry, &size), std::free);
        // Entries without bytes have nothing to load and are passed over.
        if (!entryBytes || size <= 0) continue;
        const std::string moduleName = moduleNameOfEntry(entry);
        // The module name doubles as the chunk name, so script errors refer to it.
        if (luaLoadBuffer(L, reinterpret_cast<const char*>(entryBytes.get()), static_cast<int>(size),
                          moduleName.c_str()) == LUA_OK) { /* chunk */
            lua_pushstring(L, moduleName.c_str());
            // storePreloaded expects the name below the chunk. The chunk is only stored here; it
            // runs when a script first requires it.
            lua_insert(L, -2); /* name chunk */
            executeInProtectedCall(storePreloaded, 2);
        } else {
            // A bad entry costs only itself: luaLoadBuffer has logged the message, and the walk
            // goes on.
            lua_pop(L, 1); /* message */
        }
    }
    // True means the archive could be opened and walked, not that each entry loaded.
    return true;
}

}  // namespace stage2d
