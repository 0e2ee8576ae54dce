// The file server under a development tool's push: 100 MB in 1 MB parts and
// 200 files of 4 KiB over one loopback connection (every part written below
// the write folder, every file answered), against the curl command uploading
// the same bytes (one PUT of the 100 MB file, then 200 PUTs of the small files
// on one connection) to the tests' loopback server in the same run. Then the
// CPU time of the idle workers over 10 s, from getrusage.
// Prints the times, MB/s, the ratio (ours / curl's) and the idle CPU share.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FileTransfer.pb.h"
#include "app/runtime/FileServer.h"
#include "app/runtime/SocketTransfer.h"
#include "app/runtime/TransferFrames.h"
#include "support/LoopbackServer.h"

extern char** environ;

using namespace stage2d;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSmallCount = 200;
constexpr std::size_t kSmallSize = 4096;
constexpr std::size_t kPartSize = 1u << 20;
constexpr std::size_t kLargeSize = 100u << 20;

class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stage2d-file-server-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        _path = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    const std::string& path() const { return _path; }
    std::string write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path full = std::filesystem::path(_path) / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return full.string();
    }

private:
    std::string _path;
};

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string frame(const std::string& name, int part, int count, const char* data, std::size_t size) {
    ::runtime::FileSendProtos header;
    header.set_file_name(name);
    header.set_part_number(part);
    header.set_part_count(count);
    header.set_content_size(size);
    header.set_compress_type(::runtime::FileSendProtos::COMPRESS_NONE);
    header.set_modified_time(1700000000);
    return runtime::makeRequestFrame(header, std::string(data, size));
}

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        throw std::runtime_error("cannot connect to the file server");
    }
    return fd;
}

// Reads `count` responses; false when the connection ended first or a
// result was not a success.
bool readResults(int fd, int count) {
    for (int i = 0; i < count; ++i) {
        unsigned char prefix[runtime::kResponsePrefixLength];
        if (!runtime::receiveExactly(fd, prefix, sizeof(prefix))) return false;
        const std::size_t length = prefix[16] | (static_cast<std::size_t>(prefix[17]) << 8);
        std::string payload(length, '\0');
        if (!runtime::receiveExactly(fd, payload.data(), length)) return false;
        ::runtime::FileSendComplete result;
        if (!result.ParseFromString(payload) || result.result() != 0) return false;
    }
    return true;
}

// One push over a fresh server; the time from the first byte sent to the last result read.
double pushOurs(const std::string& writeFolder, const std::string& large, const std::string& small, int& idleFd,
                runtime::FileServer*& kept) {
    auto* server = new runtime::FileServer(writeFolder);
    if (!server->listenOnTCP(0)) throw std::runtime_error("the file server does not listen");
    const int fd = connectTo(server->getListeningPort());
    const int parts = static_cast<int>(kLargeSize / kPartSize);
    const auto start = Clock::now();
    std::thread reader([&] {
        if (!readResults(fd, 1 + kSmallCount)) std::fprintf(stderr, "a push failed\n");
    });
    for (int part = 0; part < parts; ++part) {
        const std::string bytes = frame("large.bin", part + 1, parts, large.data() + part * kPartSize, kPartSize);
        runtime::sendExactly(fd, bytes.data(), bytes.size());
    }
    for (int i = 0; i < kSmallCount; ++i) {
        const std::string bytes = frame("small/" + std::to_string(i) + ".bin", 1, 1, small.data(), small.size());
        runtime::sendExactly(fd, bytes.data(), bytes.size());
    }
    reader.join();
    const double elapsed = seconds(start);
    idleFd = fd;
    kept = server;
    return elapsed;
}

int runCurl(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double pushCurl(const test::LoopbackServer& server, const std::string& largeFile,
                const std::vector<std::string>& smallFiles) {
    std::vector<std::string> arguments = {"curl",      "-s", "-f",      "-o",
                                          "/dev/null", "-T", largeFile, server.url("/status/200")};
    for (const std::string& file : smallFiles) {
        arguments.insert(arguments.end(), {"-o", "/dev/null", "-T", file, server.url("/status/200")});
    }
    const auto start = Clock::now();
    if (runCurl(arguments) != 0)
        std::fprintf(stderr, "curl failed (is it installed? scripts/install-deps.sh --bench)\n");
    return seconds(start);
}

}  // namespace

int main() {
    BenchFolder source;
    std::string large(kLargeSize, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 2654435761u >> 13);
    const std::string small(kSmallSize, 'x');
    const std::string largeFile = source.write("large.bin", large);
    std::vector<std::string> smallFiles;
    for (int i = 0; i < kSmallCount; ++i)
        smallFiles.push_back(source.write("small/" + std::to_string(i) + ".bin", small));
    test::LoopbackServer server(source.path());

    pushCurl(server, largeFile, {});  // warm the page cache and the server

    const int rounds = 3;
    double ours = 1e9;
    double curl = 1e9;
    int idleFd = -1;
    runtime::FileServer* idleServer = nullptr;
    for (int round = 0; round < rounds; ++round) {
        BenchFolder target;
        int fd = -1;
        runtime::FileServer* kept = nullptr;
        ours = std::min(ours, pushOurs(target.path() + "/write", large, small, fd, kept));
        if (std::filesystem::file_size(target.path() + "/write/large.bin") != kLargeSize) {
            std::fprintf(stderr, "the pushed file is incomplete\n");
        }
        if (round + 1 < rounds) {
            ::close(fd);
            delete kept;
        } else {
            idleFd = fd;
            idleServer = kept;
        }
        curl = std::min(curl, pushCurl(server, largeFile, smallFiles));
    }

    // The last server stays connected and idle: its three workers wait.
    const double cpuBefore = cpuSeconds();
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double idleShare = (cpuSeconds() - cpuBefore) / seconds(idleStart);
    ::close(idleFd);
    delete idleServer;

    const double megabytes = static_cast<double>(kLargeSize + kSmallCount * kSmallSize) / (1 << 20);
    std::printf("best of %d rounds, %.1f MB in %d parts of 1 MB and %d files of 4 KiB\n", rounds, megabytes,
                static_cast<int>(kLargeSize / kPartSize), kSmallCount);
    std::printf("file server %.3f s (%.0f MB/s), curl upload %.3f s (%.0f MB/s), ratio %.2f\n", ours, megabytes / ours,
                curl, megabytes / curl, ours / curl);
    std::printf("idle workers: %.3f %% of a core over 10 s\n", idleShare * 100.0);
    return 0;
}
