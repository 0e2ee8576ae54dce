// 200 small files and one 100 MB file from a server on 127.0.0.1, fetched by
// the downloader (file tasks, default hints: 6 at once) and by the curl
// command (one process, --parallel-max 6 for the small files) in the same run.
// Prints requests/s, MB/s and the ratio of the times (ours / curl's).
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"
#include "network/Downloader.h"
#include "support/LoopbackServer.h"
#include "BenchFolder.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; runCurl passes it on so that curl inherits the
// environment.
extern char** environ;

using namespace stage2d;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSmallCount = 200;
constexpr size_t kSmallSize = 4096;
constexpr size_t kLargeSize = 100u << 20;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs curl to its end and returns its exit status, or -1 if it could not start or did not exit
// normally. The argv entries point into `arguments`, whose first element must be the program name.
int runCurl(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // posix_spawnp finds the end of the list by this null.
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns the seconds from creating the first task until every job has succeeded or failed. The
// downloader is built before the clock starts and destroyed after the time is taken, so neither
// counts. Failures are only printed: the time is returned all the same.
double downloadOurs(Scheduler& scheduler, const std::vector<std::pair<std::string, std::string>>& jobs) {
    network::Downloader downloader;
    size_t done = 0;
    size_t failed = 0;
    downloader.onFileTaskSuccess = [&](const network::DownloadTask&) { ++done; };
    downloader.onTaskError = [&](const network::DownloadTask&, int, int, const std::string& text) {
        // A failure counts as done too, or the loop below would wait for it forever.
        ++done;
        ++failed;
        std::fprintf(stderr, "failed: %s\n", text.c_str());
    };
    const auto start = Clock::now();
    for (const auto& [url, path] : jobs) {
        downloader.createDownloadFileTask(url, path, path);
    }
    while (done < jobs.size()) {
        scheduler.update(0.0f);
        // The pause keeps this thread from spinning, at the price of noticing the end a fraction
        // of a millisecond late.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double elapsed = seconds(start);
    if (failed != 0) {
        std::fprintf(stderr, "%zu downloads failed\n", failed);
    }
    return elapsed;
}

// Fetches all the jobs with one curl process, so its start and exit are part of the time. With -f
// an HTTP error makes curl fail rather than save the error page. 200 parallel jobs give 3 + 3 +
// 600 = 606 arguments.
double downloadCurl(const std::vector<std::pair<std::string, std::string>>& jobs, bool parallel) {
    std::vector<std::string> arguments = {"curl", "-s", "-f"};
    if (parallel) {
        arguments.insert(arguments.end(), {"--parallel", "--parallel-max", "6"});
    }
    for (const auto& [url, path] : jobs) {
        arguments.insert(arguments.end(), {"-o", path, url});
    }
    const auto start = Clock::now();
    if (runCurl(arguments) != 0) {
        std::fprintf(stderr, "curl failed (is it installed? scripts/install-deps.sh --bench)\n");
    }
    return seconds(start);
}

}  // namespace

int main() {
    // The three folders share a name prefix, but mkdtemp makes each one distinct. They are
    // declared before the server, so they are removed only after it has been destroyed.
    const bench::BenchFolder root(bench::BenchFolder::Where::DISK, "download-bench");
    const bench::BenchFolder ours(bench::BenchFolder::Where::DISK, "download-bench");
    const bench::BenchFolder theirs(bench::BenchFolder::Where::DISK, "download-bench");
    std::string small(kSmallSize, 'x');
    for (int i = 0; i < kSmallCount; ++i) {
        root.write("small/" + std::to_string(i) + ".bin", small);
    }
    {
        // The block frees this 100 MB string before anything is measured.
        std::string large(kLargeSize, '\0');
        for (size_t i = 0; i < large.size(); ++i) {
            // Bits 13 to 20 of the product give varied bytes instead of a constant fill: i = 0, 1,
            // 2 yield 0, 187, 119.
            large[i] = static_cast<char>(i * 2654435761u >> 13);
        }
        root.write("large.bin", large);
    }
    test::LoopbackServer server(root.path());
    Scheduler scheduler;
    // This must come before the first downloadOurs, whose loop updates this same scheduler.
    setEngineThreadScheduler(&scheduler);

    // Both sides fetch the same URLs into their own folder, and later rounds reuse the same paths.
    auto jobsFor = [&](const bench::BenchFolder& out) {
        std::vector<std::pair<std::string, std::string>> jobs;
        for (int i = 0; i < kSmallCount; ++i) {
            jobs.emplace_back(server.url("/files/small/" + std::to_string(i) + ".bin"),
                              out.path() + "/" + std::to_string(i) + ".bin");
        }
        return jobs;
    };
    const std::vector<std::pair<std::string, std::string>> largeOurs = {
        {server.url("/files/large.bin"), ours.path() + "/large.bin"}};
    const std::vector<std::pair<std::string, std::string>> largeTheirs = {
        {server.url("/files/large.bin"), theirs.path() + "/large.bin"}};

    // Warm the page cache and the server once.
    downloadCurl(largeTheirs, false);

    const int rounds = 3;
    // The start values lie far above any real time, so the first round replaces them. Each round
    // runs both programs in turn, so a slow spell of the machine is less likely to hit just one of
    // them.
    double smallOurs = 1e9, smallCurl = 1e9, bigOurs = 1e9, bigCurl = 1e9;
    for (int round = 0; round < rounds; ++round) {
        smallOurs = std::min(smallOurs, downloadOurs(scheduler, jobsFor(ours)));
        smallCurl = std::min(smallCurl, downloadCurl(jobsFor(theirs), true));
        bigOurs = std::min(bigOurs, downloadOurs(scheduler, largeOurs));
        bigCurl = std::min(bigCurl, downloadCurl(largeTheirs, false));
    }
    // Cleared while the scheduler still exists, since it is a local of main.
    setEngineThreadScheduler(nullptr);

    const double megabytes = static_cast<double>(kLargeSize) / (1 << 20);
    std::printf("best of %d rounds\n", rounds);
    // A ratio below 1 means the downloader was faster; 200 files in 0.5 s print as 400 requests/s.
    std::printf("%d small files: downloader %.3f s (%.0f requests/s), curl %.3f s (%.0f requests/s), ratio %.2f\n",
                kSmallCount, smallOurs, kSmallCount / smallOurs, smallCurl, kSmallCount / smallCurl,
                smallOurs / smallCurl);
    std::printf("100 MB file: downloader %.3f s (%.0f MB/s), curl %.3f s (%.0f MB/s), ratio %.2f\n", bigOurs,
                megabytes / bigOurs, bigCurl, megabytes / bigCurl, bigOurs / bigCurl);
    return 0;
}
