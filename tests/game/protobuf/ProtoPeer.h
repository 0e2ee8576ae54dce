// Test helpers around protoc, the independent reference for the
// protocol-buffer module: descriptor sets and wire bytes made by protoc.
#pragma once

#include "game/protobuf/Protobuf.h"

#include <string>
#include <vector>

namespace protobuf_test {

// Folder of the .proto fixtures.
std::string fixtureDir();

// Descriptor set of a fixture file with its imports (cached per file).
const std::string& descriptorSet(const std::string& protoFile);

// protoc --encode / --decode / --decode_raw over the fixtures.
std::string encode(const std::string& protoFile, const std::string& type, const std::string& text);
std::string decode(const std::string& protoFile, const std::string& type, const std::string& bytes);
std::string decodeRaw(const std::string& bytes);

// The top-level `file` entries of a descriptor set, and a set made of entries.
std::vector<std::string> setFiles(const std::string& set);
std::string makeSet(const std::vector<std::string>& files);

inline byte_slice sliceOf(const std::string& s) {
    return byte_slice{const_cast<char*>(s.data()), static_cast<int32_t>(s.size())};
}

// An environment with every fixture file registered; deleted with the object.
struct Env {
    Env();
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
    proto_env* env;
};

}  // namespace protobuf_test
