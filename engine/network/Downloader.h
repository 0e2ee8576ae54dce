#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stage2d::network {

// Body bytes a data task keeps at most: the same limit as a script request's
// answer, so that an endless answer cannot fill the memory.
constexpr uint64_t kDefaultMaxDataTaskBytes = uint64_t{64} << 20;
// Bytes a file task writes at most (a resumed part included), so that an
// endless answer cannot fill the disk.
constexpr uint64_t kDefaultMaxFileTaskBytes = uint64_t{1} << 30;

// How a back end runs its transfers.
struct DownloaderHints {
    // Transfers running at once; further tasks wait in creation order.
    uint32_t countOfMaxProcessingTasks = 6;
    // Seconds to connect and the longest silence while transferring; 0 keeps
    // the library's defaults.
    uint32_t timeoutInSeconds = 45;
    // Appended to a file task's storage path to name the partial download
    // that a later task for the same path resumes from.
    std::string tempFileNameSuffix = ".tmp";
    // A task whose answer is longer than its limit fails (-3); a file task
    // then leaves no partial file behind.
    uint64_t maxDataTaskBytes = kDefaultMaxDataTaskBytes;
    uint64_t maxFileTaskBytes = kDefaultMaxFileTaskBytes;
};

// The back end's record of one transfer.
class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
};

// One transfer, shared (const) between the caller, the back end and the
// callbacks. An empty storage path makes it a data task (body into memory).
class DownloadTask {
public:
    static constexpr int ERROR_NONE = 0;
    static constexpr int ERROR_INVALID_ARGUMENTS = -1;
    static constexpr int ERROR_FILE_OPERATION = -2;
    static constexpr int ERROR_BACK_END = -3;

    DownloadTask() = default;
    virtual ~DownloadTask() = default;

    std::string identifier;
    std::string requestURL;
    std::string storagePath;
    // The most bytes this task takes, below the hints' limit for its kind;
    // 0 leaves that limit.
    uint64_t maxBytes = 0;

private:
    friend class Downloader;
    std::unique_ptr<IDownloadTask> _backEndTask;
};

// The interface of a download back end. Both callbacks run on the main
// thread; every task gets exactly one finish report unless the back end is
// destroyed first.
class IDownloaderImpl {
public:
    using TransferDataToBuffer = std::function<int64_t(void* buffer, int64_t length)>;
    virtual ~IDownloaderImpl() = default;

    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected, TransferDataToBuffer& transferDataToBuffer)>
        onTaskProgress;
    // data: the whole body of a successful data task, empty otherwise.
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorMessage,
                       std::vector<unsigned char>& data)>
        onTaskFinish;

    // Starts or queues the transfer; the task owns the result.
    virtual IDownloadTask* createBackEndTask(const std::shared_ptr<const DownloadTask>& task) = 0;
};

// Fetches URLs into memory or into files and reports through four callbacks,
// all on the main thread. Results: 0 success, -1 invalid arguments (reported
// at once, before create returns), -2 the file could not be put in place, -3
// the transfer failed, the answer was longer than the hints allow, or the
// server answered with a status outside 200-299.
//
// Main thread only. Destroying it cancels every transfer; file tasks leave
// their partial download at storagePath + tempFileNameSuffix, and a later
// task for the same storage path continues from it when the server still
// serves the same version of the file. No callback runs after the destructor
// has begun.
class Downloader {
public:
    Downloader();
    explicit Downloader(const DownloaderHints& hints);
    ~Downloader();

    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    std::function<void(const DownloadTask& task, std::vector<unsigned char>& data)> onDataTaskSuccess;
    std::function<void(const DownloadTask& task)> onFileTaskSuccess;
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        onTaskProgress;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorMessage)>
        onTaskError;

    // maxBytes: a bound of this task's own (0: the hints' limit), for an
    // answer that is known to be small; it never raises the hints' limit.
    std::shared_ptr<const DownloadTask> createDownloadDataTask(const std::string& srcUrl,
                                                               const std::string& identifier = "",
                                                               uint64_t maxBytes = 0);
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "",
                                                               uint64_t maxBytes = 0);

    // Transfers of every downloader whose finish is not queued for the main
    // thread yet (any thread): once it is 0, every result and progress report
    // of the transfers made so far waits on the engine thread (a replay waits
    // for that, so that each runs at the same tick in every run).
    static int unfinishedTransfers();

private:
    std::unique_ptr<IDownloaderImpl> _impl;
};

}  // namespace stage2d::network
