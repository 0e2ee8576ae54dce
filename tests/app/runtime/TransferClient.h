#pragma once
// The development tool's side of the file push, for the runtime's tests: a
// connection to a file server on 127.0.0.1 that sends parts and reads results.

#include <cstdint>
#include <string>

namespace stage2d::test {

struct TransferResult {
    bool received = false;  // false when the connection ended first
    std::string name;
    int result = -1;
    int errorCode = 0;
};

struct PartOptions {
    int partNumber = 1;
    int partCount = 1;
    bool compress = false;
    uint64_t modifiedTime = 0;
    // Overrides, to send what a correct tool never would.
    int64_t contentSize = -1;
    int64_t uncompressedSize = -1;
};

class TransferClient {
public:
    // Connects at once; reads give up after 30 s so a broken server fails the
    // test instead of hanging it.
    explicit TransferClient(int port);
    ~TransferClient();
    TransferClient(const TransferClient&) = delete;
    TransferClient& operator=(const TransferClient&) = delete;

    bool connected() const { return _socket >= 0; }
    int socket() const { return _socket; }
    // One request frame; `content` is deflated first when options.compress is set.
    bool sendPart(const std::string& name, const std::string& content, const PartOptions& options = {});
    bool sendRaw(const std::string& bytes);
    TransferResult readResult();
    void close();

private:
    int _socket = -1;
};

// zlib's stream of `bytes`.
std::string deflateBytes(const std::string& bytes);

}  // namespace stage2d::test
