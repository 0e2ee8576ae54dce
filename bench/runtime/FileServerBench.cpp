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
#include "bench/support/LoopbackConnect.h"
#include "support/LoopbackServer.h"

// Each round pushes the same generated bytes first through a newly started file server, then
// through curl, and the best time of each phase is kept on its own. Both sides split the work
// alike: the large file plus the first small one, then the remaining small ones. pushOurs hands
// its open socket and its server to main, which frees them after each round but the last; that
// last pair stays alive for the idle measurement.
extern char** environ;

using namespace stage2d;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSmallCount = 200;
constexpr std::size_t kSmallSize = 4096;
constexpr std::size_t kPartSize = 1u << 20;
// Must stay a whole multiple of kPartSize: pushOurs sends kLargeSize / kPartSize full parts, here
// 100, and a remainder would never be sent.
constexpr std::size_t kLargeSize = 100u << 20;

class BenchFolder {
public:
    BenchFolder() {
        // mkdtemp overwrites the trailing XXXXXX in place, so the pattern has to be a writable
        // string; afterwards it holds the real folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "stage2d-file-server-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        _path = pattern;
    }
    ~BenchFolder() {
        // With an error code, remove_all reports file system errors there instead of throwing,
        // since an exception leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    const std::string& path() const { return _path; }
    std::string write(const std::string& relative, const std::string& content) const {
        const std::filesystem::path full = std::filesystem::path(_path) / relative;
        std::filesystem::create_directories(full.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the content
        // is handed over before the path is returned.
        std::ofstream(full, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return full.string();
    }

private:
    std::string _path;
};

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Sums user and system time over all threads of the process, so only the difference between two
// calls is useful. Example: 1 s + 2 s and 600,000 µs + 700,000 µs give 3 + 1.3 = 4.3 s.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Builds one complete request in memory. Parts count from 1, and a file that fits in one frame is
// part 1 of 1.
std::string frame(const std::string& name, int part, int count, const char* data, std::size_t size) {
    ::runtime::FileSendProtos header;
    header.set_file_name(name);
    header.set_part_number(part);
    header.set_part_count(count);
    header.set_content_size(size);
    header.set_compress_type(::runtime::FileSendProtos::COMPRESS_NONE);
    header.set_modified_time(1700000000);
    return stage2d::runtime::makeRequestFrame(header, std::string(data, size));
}

// Reads `count` responses; false when the connection ended first or a
// result was not a success.
bool readResults(int fd, int count) {
    for (int i = 0; i < count; ++i) {
        unsigned char prefix[stage2d::runtime::kResponsePrefixLength];
        if (!stage2d::runtime::receiveExactly(fd, prefix, sizeof(prefix))) return false;
        // The payload length is 16 bits, low byte first: bytes 44 and 1 give 44 + 256 = 300.
        const std::size_t length = prefix[16] | (static_cast<std::size_t>(prefix[17]) << 8);
        std::string payload(length, '\0');
        if (!stage2d::runtime::receiveExactly(fd, payload.data(), length)) return false;
        ::runtime::FileSendComplete result;
        if (!result.ParseFromString(payload) || result.result() != 0) return false;
    }
    return true;
}

struct PushTimes {
    double large = 0;  // the 100 parts and the first small file (written once it is answered)
    double small = 0;  // the other 199 small files
};

// One push over a fresh server, from the first byte sent to the last result read.
PushTimes pushOurs(const std::string& writeFolder, const std::string& large, const std::string& small, int& idleFd,
                   stage2d::runtime::FileServer*& kept) {
    auto* server = new stage2d::runtime::FileServer(writeFolder);
    // Port 0 asks the system for any free port, so the real one is read back for the connection.
    if (!server->listenOnTCP(0)) throw std::runtime_error("the file server does not listen");
    const int fd = connectToLoopback(server->getListeningPort(), "file server");
    const int parts = static_cast<int>(kLargeSize / kPartSize);
    auto sendSmall = [&](int i) {
        const std::string bytes = frame("small/" + std::to_string(i) + ".bin", 1, 1, small.data(), small.size());
        stage2d::runtime::sendExactly(fd, bytes.data(), bytes.size());
    };
    PushTimes times;
    auto start = Clock::now();
    // Answers are drained on a second thread while this one sends, so they don't pile up in the
    // socket. Two are expected: one for the whole of large.bin, not one per part, and one for
    // small file 0.
    std::thread largeReader([&] {
        if (!readResults(fd, 2)) std::fprintf(stderr, "a push failed\n");
    });
    for (int part = 0; part < parts; ++part) {
        // Index 2 becomes part 3, read from offset 2 MiB. Building the frame copies the bytes and
        // counts towards the measured time.
        const std::string bytes = frame("large.bin", part + 1, parts, large.data() + part * kPartSize, kPartSize);
        stage2d::runtime::sendExactly(fd, bytes.data(), bytes.size());
    }
    sendSmall(0);
    // Joining before the clock is read puts the last answer inside the time, and leaves the socket
    // to a single reader in the next phase.
    largeReader.join();
    times.large = seconds(start);

    start = Clock::now();
    std::thread smallReader([&] {
        if (!readResults(fd, kSmallCount - 1)) std::fprintf(stderr, "a push failed\n");
    });
    for (int i = 1; i < kSmallCount; ++i) sendSmall(i);
    smallReader.join();
    times.small = seconds(start);
    idleFd = fd;
    kept = server;
    return times;
}

// Runs curl, found through PATH, and waits for it. Returns its exit code, or -1 when it could not
// be started or did not exit normally. The argument pointers borrow from `arguments`, which
// outlives the call.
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

PushTimes pushCurl(const test::LoopbackServer& server, const std::string& largeFile,
                   const std::vector<std::string>& smallFiles) {
    // No "Expect: 100-continue": the server never sends the interim answer, so
    // curl would wait a second before each large body.
    const std::vector<std::string> base = {"curl", "-s", "-f", "-H", "Expect:"};
    std::vector<std::string> large = base;
    // Every upload needs its own -o, as curl pairs each one with a single URL. Each runCurl starts
    // a new process, so start-up and connecting are part of curl's times.
    large.insert(large.end(), {"-o", "/dev/null", "-T", largeFile, server.url("/status/200")});
    large.insert(large.end(), {"-o", "/dev/null", "-T", smallFiles[0], server.url("/status/200")});
    std::vector<std::string> small = base;
    for (std::size_t i = 1; i < smallFiles.size(); ++i) {
        small.insert(small.end(), {"-o", "/dev/null", "-T", smallFiles[i], server.url("/status/200")});
    }
    PushTimes times;
    auto start = Clock::now();
    if (runCurl(large) != 0) std::fprintf(stderr, "curl failed (is it installed? scripts/install-deps.sh --bench)\n");
    times.large = seconds(start);
    start = Clock::now();
    if (runCurl(small) != 0) std::fprintf(stderr, "curl failed\n");
    times.small = seconds(start);
    return times;
}

}  // namespace

int main() {
    BenchFolder source;
    std::string large(kLargeSize, '\0');
    // Repeatable, varied content: the product is shifted and cut to its low byte. For i = 1,
    // 2654435761 >> 13 is 324027, whose low byte is 187.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 2654435761u >> 13);
    const std::string small(kSmallSize, 'x');
    const std::string largeFile = source.write("large.bin", large);
    std::vector<std::string> smallFiles;
    for (int i = 0; i < kSmallCount; ++i)
        smallFiles.push_back(source.write("small/" + std::to_string(i) + ".bin", small));
    // Declared after `source`, so it is destroyed first and its folder outlives it.
    test::LoopbackServer server(source.path());

    pushCurl(server, largeFile, {smallFiles[0]});  // warm the page cache and the server

    const int rounds = 3;
    // Larger than any real time, so the first round always replaces it.
    PushTimes ours{1e9, 1e9};
    PushTimes curl{1e9, 1e9};
    int idleFd = -1;
    stage2d::runtime::FileServer* idleServer = nullptr;
    for (int round = 0; round < rounds; ++round) {
        // Lives for one round; the pushed files are deleted at its end, outside both timed spans.
        BenchFolder target;
        int fd = -1;
        stage2d::runtime::FileServer* kept = nullptr;
        const PushTimes pushed = pushOurs(target.path() + "/write", large, small, fd, kept);
        // Phases are minimised separately: rounds of 0.20/0.05 s and 0.25/0.03 s give 0.20/0.03 s,
        // so the total may combine two rounds.
        ours = {std::min(ours.large, pushed.large), std::min(ours.small, pushed.small)};
        // Compares the size only, not the content; file_size throws if the file is missing.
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
        const PushTimes uploaded = pushCurl(server, largeFile, smallFiles);
        curl = {std::min(curl.large, uploaded.large), std::min(curl.small, uploaded.small)};
    }

    // The last server stays connected and idle: its three workers wait.
    const double cpuBefore = cpuSeconds();
    const auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // Divides by the measured time, as a sleep may overrun. 0.02 s of CPU over 10 s gives 0.002,
    // printed as 0.2 %.
    const double idleShare = (cpuSeconds() - cpuBefore) / seconds(idleStart);
    ::close(idleFd);
    delete idleServer;

    // The first small file is included because it is sent within the large phase: about 100.004
    // MB.
    const double megabytes = static_cast<double>(kLargeSize + kSmallSize) / (1 << 20);
    const double oursTotal = ours.large + ours.small;
    const double curlTotal = curl.large + curl.small;
    std::printf("best of %d rounds\n", rounds);
    // Ratios are file server time over curl time, so below 1 the file server is faster.
    std::printf(
        "100 MB in 100 parts of 1 MB: file server %.3f s (%.0f MB/s), curl upload %.3f s (%.0f MB/s), ratio %.2f\n",
        ours.large, megabytes / ours.large, curl.large, megabytes / curl.large, ours.large / curl.large);
    std::printf("%d files of 4 KiB: file server %.3f s (%.0f files/s), curl upload %.3f s (%.0f files/s), ratio %.2f\n",
                kSmallCount - 1, ours.small, (kSmallCount - 1) / ours.small, curl.small, (kSmallCount - 1) / curl.small,
                ours.small / curl.small);
    std::printf("together: file server %.3f s, curl upload %.3f s, ratio %.2f\n", oursTotal, curlTotal,
                oursTotal / curlTotal);
    std::printf("idle workers: %.3f %% of a core over 10 s\n", idleShare * 100.0);
    return 0;
}
