// console_upload_bench [MEBIBYTES...]
//
// Uploads of 1 and 8 MiB (or the sizes given) through the console's "upload"
// command from a loopback client, three runs each: the time from the first
// byte sent to the prompt that follows the file being put in place, the
// throughput in MiB/s of the file's bytes, and the process's write calls per
// MiB of file (from /proc/self/io, whose count the upload's writes dominate).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/LoopbackConnect.h"
#include "core/base/Console.h"
#include "foundation/base/Base64.h"

using namespace stage2d;
using Clock = std::chrono::steady_clock;

namespace {

long long writeCalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "syscw:") return value;
    }
    return 0;
}

// Reads until the text holds `prompts` prompts; false when the server closed.
bool readPrompts(int fd, int prompts) {
    std::string text;
    int seen = 0;
    while (seen < prompts) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(n));
        seen = 0;
        for (std::size_t at = text.find("> "); at != std::string::npos; at = text.find("> ", at + 2)) ++seen;
    }
    return true;
}

void sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("the console closed the connection");
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1, 8};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("stage2d-upload-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto* console = new Console();
    console->setUploadFolderSource([&folder] { return folder.string() + "/"; });
    if (!console->listenOnTCP(0)) throw std::runtime_error("the console cannot listen");
    const int fd = connectToLoopback(console->getListeningPort(), "console");
    if (!readPrompts(fd, 1)) throw std::runtime_error("no prompt");

    std::printf("%10s %12s %12s %16s\n", "MiB", "best ms", "MiB/s", "writes per MiB");
    for (const int mebibytes : sizes) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(mebibytes) << 20);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
        char* encoded = nullptr;
        base64Encode(bytes.data(), static_cast<unsigned int>(bytes.size()), &encoded);
        const std::string line = "upload bench.bin " + std::string(encoded) + "\n";
        std::free(encoded);
        double best = 1e300;
        long long writes = 0;
        for (int run = 0; run < 3; ++run) {
            const long long writesBefore = writeCalls();
            const auto start = Clock::now();
            sendAll(fd, line);
            if (!readPrompts(fd, 1)) throw std::runtime_error("no prompt after the upload");
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (ms < best) {
                best = ms;
                writes = writeCalls() - writesBefore;
            }
            if (std::filesystem::file_size(folder / "bench.bin") != bytes.size()) {
                throw std::runtime_error("the uploaded file has the wrong size");
            }
        }
        std::printf("%10d %12.1f %12.1f %16.1f\n", mebibytes, best, mebibytes / (best / 1000.0),
                    static_cast<double>(writes) / mebibytes);
    }
    ::close(fd);
    console->stop();
    console->release();
    std::filesystem::remove_all(folder);
    return 0;
}
