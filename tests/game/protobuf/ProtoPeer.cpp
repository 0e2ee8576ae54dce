/*
 * Drives protoc through the shell, feeding text or wire bytes from a scratch file and reading the
 * result back from another. Descriptor sets are built once per fixture and cached, and an
 * environment registers the two fixture sets from that cache. Sets are split and rebuilt at the
 * wire level with the varint and atom functions of the module under test.
 */
#include "game/protobuf/ProtoPeer.h"

#include "support/Paths.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace protobuf_test {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// A scratch folder for protoc's files, removed when the tests end.
fs::path scratchDir() {
    static const stage2d::test::ScratchFolder dir;
    return dir.path();
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

// Runs protoc over the fixtures with stdin and stdout redirected to files.
std::string runProtoc(const std::string& args, const std::string& input) {
    static int counter = 0;
    const fs::path in = scratchDir() / ("in" + std::to_string(counter));
    const fs::path out = scratchDir() / ("out" + std::to_string(counter++));
    writeFile(in, input);
    const std::string command = quote(STAGE2D_PROTOC) + " --proto_path=" + quote(fixtureDir()) + " " + args + " < " +
                                quote(in.string()) + " > " + quote(out.string());
    const int status = std::system(command.c_str());
    std::string result = stage2d::test::readFile(out);
    // Both files go before the status is checked, so a failed run leaves neither behind when it
    // throws.
    fs::remove(in);
    fs::remove(out);
    if (status != 0) throw std::runtime_error("protoc failed: " + command);
    return result;
}

}  // namespace

std::string fixtureDir() { return (stage2d::test::sourceDir() / "tests/game/protobuf/fixtures").string(); }

const std::string& descriptorSet(const std::string& protoFile) {
    static std::map<std::string, std::string> cache;
    auto it = cache.find(protoFile);
    if (it != cache.end()) return it->second;
    const fs::path out = scratchDir() / (protoFile + ".pb");
    runProtoc("--include_imports --descriptor_set_out=" + quote(out.string()) + " " + protoFile, "");
    // A map keeps its nodes in place, so the returned reference stays valid when later calls add
    // entries. A failed run throws earlier and caches nothing.
    return cache[protoFile] = stage2d::test::readFile(out);
}

std::string encode(const std::string& protoFile, const std::string& type, const std::string& text) {
    return runProtoc("--encode=" + type + " " + protoFile, text);
}

std::string decode(const std::string& protoFile, const std::string& type, const std::string& bytes) {
    return runProtoc("--decode=" + type + " " + protoFile, bytes);
}

std::string decodeRaw(const std::string& bytes) { return runProtoc("--decode_raw", bytes); }

std::vector<std::string> setFiles(const std::string& set) {
    std::vector<std::string> files;
    decode_context context;
    const int count = decode_context_open(&context, set.data(), static_cast<int32_t>(set.size()));
    for (int i = 0; i < count; ++i) {
        const wire_atom& atom = context.atoms[i];
        // 1 << 3 | 2 is 10: field 1 with a length-delimited payload. The two numbers are then the
        // payload's start and end offsets, so key and length bytes are left out. A negative count
        // skips the loop and gives an empty list.
        if (atom.wire_key == (1 << 3 | 2)) files.emplace_back(set.substr(atom.first, atom.second - atom.first));
    }
    decode_context_close(&context);
    return files;
}

std::string makeSet(const std::vector<std::string>& files) {
    std::string set;
    for (const std::string& file : files) {
        uint8_t scratch[10];
        // The same key 10 that setFiles looks for; the length follows as a varint, so a 300-byte
        // entry starts 0a ac 02.
        set += '\x0a';
        set.append(reinterpret_cast<const char*>(scratch),
                   varint_encode32(static_cast<uint32_t>(file.size()), scratch));
        set += file;
    }
    return set;
}

Env::Env() : env(proto_env_new()) {
    for (const char* file : {"test_messages.proto", "derived.proto"}) {
        const std::string& set = descriptorSet(file);
        EXPECT_EQ(0, register_file_set(env, sliceOf(set))) << file << ": " << env->last_error;
    }
}

Env::~Env() { proto_env_delete(env); }

}  // namespace protobuf_test
