#include "network/DownloaderLinux.h"

#include "core/base/EngineThreadQueue.h"
#include "foundation/base/Log.h"
#include "foundation/base/StringUtils.h"
#include "network/CurlGlobal.h"
#include "platform/AtomicFile.h"
#include "platform/PlatformFolders.h"

#include <curl/curl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

namespace stage2d::network {

namespace {

// Byte counts a transfer shares with the main thread; progress deliveries are
// coalesced, so at most one is queued per transfer at any time.
struct Progress {
    std::atomic<int64_t> received{0};
    std::atomic<int64_t> lastReported{0};
    std::atomic<int64_t> expected{0};
    std::atomic<bool> queued{false};
};

// Transfers made and not yet gone: a transfer goes once its finish is queued
// for the main thread, or when its back end cancels it.
std::atomic<int> s_unfinishedTransfers{0};

struct TransferCount {
    TransferCount() { ++s_unfinishedTransfers; }
    ~TransferCount() { --s_unfinishedTransfers; }
    TransferCount(const TransferCount&) = delete;
    TransferCount& operator=(const TransferCount&) = delete;
};

struct Transfer {
    TransferCount counted;
    std::shared_ptr<const DownloadTask> task;
    std::string destination;  // empty for a data task, or a path with no destination
    std::string partialPath;
    std::string validatorPath;  // names the version the partial file holds
    bool isFileTask = false;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::FILE* file = nullptr;
    int64_t resumeOffset = 0;
    std::string resumeValidator;  // of the partial file, sent as If-Range
    std::string range;
    uint64_t maxBytes = 0;
    uint64_t bodyBytes = 0;
    bool sawBody = false;
    bool restartFromZero = false;
    bool staleResume = false;  // the part that came back is of another version
    bool tooLarge = false;
    int writeError = 0;
    long status = 0;
    // Headers of the latest response (a redirect's are replaced).
    std::string etag;
    std::string lastModified;
    std::string contentRange;
    std::vector<unsigned char> data;
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
    char errorText[CURL_ERROR_SIZE] = {};
};

std::string resolveDestination(const std::string& storagePath) {
    if (storagePath.rfind("file://", 0) == 0) {
        return {};  // no meaning is given to such paths: the task ends with -2
    }
    if (!storagePath.empty() && storagePath[0] == '/') {
        return storagePath;
    }
    std::string documents = PlatformFolders::getDocumentsFolder();
    if (!documents.empty() && documents.back() != '/') {
        documents += '/';
    }
    return documents + storagePath;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What names the version of the answer: a strong ETag, else Last-Modified
// (a weak ETag may not be used to join byte ranges).
std::string validatorOf(const Transfer& transfer) {
    if (!transfer.etag.empty() && transfer.etag.rfind("W/", 0) != 0) {
        return transfer.etag;
    }
    return transfer.lastModified;
}

std::string readValidator(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line.find_first_of("\r\n") != std::string::npos) {
        return {};
    }
    return line;
}

void forgetPartial(const Transfer& transfer) {
    std::remove(transfer.partialPath.c_str());
    std::remove(transfer.validatorPath.c_str());
}

}  // namespace

// What a delivery queued for the main thread knows of the back end: its owner,
// or null once the owner is being destroyed. Main thread only.
struct OwnerLink {
    DownloaderLinux* outer = nullptr;
};

struct DownloaderLinux::Shared {
    DownloaderHints hints;
    std::shared_ptr<OwnerLink> link = std::make_shared<OwnerLink>();

    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    bool stopping = false;
    CURLM* multi = nullptr;
    std::thread worker;

    // Worker only.
    std::deque<std::unique_ptr<Transfer>> pending;
    std::list<std::unique_ptr<Transfer>> running;

    void run();
    void start(std::unique_ptr<Transfer> transfer);
    void complete(Transfer* transfer, CURLcode result);
    void reportProgress(Transfer* transfer);
    void reportFinish(const std::shared_ptr<const DownloadTask>& task, int code, int internalCode,
                      const std::string& message, std::vector<unsigned char> data);
    void post(std::function<void()> function);
};

namespace {

size_t readHeader(char* bytes, size_t size, size_t count, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    const std::string line(bytes, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->etag.clear();
        transfer->lastModified.clear();
        transfer->contentRange.clear();
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
        const std::string name = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (strcasecmp(name.c_str(), "ETag") == 0) {
            transfer->etag = value;
        } else if (strcasecmp(name.c_str(), "Last-Modified") == 0) {
            transfer->lastModified = value;
        } else if (strcasecmp(name.c_str(), "Content-Range") == 0) {
            transfer->contentRange = value;
        }
    }
    return size * count;
}

// Opens the partial file for the first body bytes of a successful answer:
// appends a part of the version it holds, or starts it over. False ends the
// transfer.
bool openPartialFile(Transfer* transfer) {
    const bool append = transfer->status == 206 && transfer->resumeOffset > 0;
    if (append) {
        // A server that ignores If-Range sends the asked range of whatever it
        // has now: join it only when it is the same version and the same place.
        const std::string expectedRange = "bytes " + std::to_string(transfer->resumeOffset) + "-";
        if (validatorOf(*transfer) != transfer->resumeValidator ||
            transfer->contentRange.rfind(expectedRange, 0) != 0) {
            transfer->staleResume = true;
            return false;
        }
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(transfer->partialPath).parent_path(), ignored);
    if (!append) {
        // The old validator goes before the old part, and the new one is
        // written after the file was emptied: whatever moment the process
        // ends at, a validator never names bytes of another version.
        std::remove(transfer->validatorPath.c_str());
    }
    transfer->file = std::fopen(transfer->partialPath.c_str(), append ? "ab" : "wb");
    if (transfer->file == nullptr) {
        transfer->writeError = errno;
        return false;
    }
    std::setvbuf(transfer->file, nullptr, _IOFBF, 1 << 20);
    if (!append) {
        transfer->resumeOffset = 0;
        const std::string validator = validatorOf(*transfer);
        if (!validator.empty() && validator.find_first_of("\r\n") == std::string::npos) {
            // Without it (a write that failed) the part is simply not resumed.
            const std::string line = validator + "\n";
            writeFileAtomically(transfer->validatorPath, line.data(), line.size());
        }
    }
    return true;
}

size_t writeBody(char* bytes, size_t size, size_t count, void* userData) {
    auto* transfer = static_cast<Transfer*>(userData);
    const size_t length = size * count;
    if (!transfer->sawBody) {
        transfer->sawBody = true;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &transfer->status);
        if (transfer->isFileTask && transfer->status >= 200 && transfer->status <= 299 &&
            !transfer->destination.empty() && !openPartialFile(transfer)) {
            return 0;
        }
    }
    // Error pages count too: an endless one must end as well.
    const uint64_t total = static_cast<uint64_t>(transfer->resumeOffset) + transfer->bodyBytes;
    if (length > transfer->maxBytes || total > transfer->maxBytes - length) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->bodyBytes += length;
    if (transfer->status < 200 || transfer->status > 299) {
        return length;  // an error page is not kept
    }
    if (!transfer->isFileTask) {
        transfer->data.insert(transfer->data.end(), bytes, bytes + length);
    } else if (transfer->file != nullptr && std::fwrite(bytes, 1, length, transfer->file) != length) {
        transfer->writeError = errno != 0 ? errno : EIO;
        return 0;
    }
    return length;
}

int onTransferProgress(void* userData, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t);

}  // namespace

void DownloaderLinux::Shared::post(std::function<void()> function) {
    // Through the engine-thread queue, never a scheduler kept here: a transfer
    // that ends after the game has ended finds the queue closed.
    postToEngineThread(std::move(function));
}

void DownloaderLinux::Shared::reportFinish(const std::shared_ptr<const DownloadTask>& task, int code, int internalCode,
                                           const std::string& message, std::vector<unsigned char> data) {
    // The delivery asks at run time whether the owner is still there.
    post([link = link, task, code, internalCode, message, data = std::move(data)]() mutable {
        if (link->outer != nullptr && link->outer->onTaskFinish) {
            link->outer->onTaskFinish(*task, code, internalCode, message, data);
        }
    });
}

void DownloaderLinux::Shared::reportProgress(Transfer* transfer) {
    Progress& progress = *transfer->progress;
    if (progress.queued.exchange(true)) {
        return;
    }
    post([link = link, task = transfer->task, state = transfer->progress] {
        state->queued = false;
        const int64_t received = state->received;
        const int64_t step = received - state->lastReported.exchange(received);
        if (link->outer != nullptr && link->outer->onTaskProgress) {
            // A data task's bytes stay with the back end until it finishes.
            IDownloaderImpl::TransferDataToBuffer nothing = [](void*, int64_t) -> int64_t { return 0; };
            link->outer->onTaskProgress(*task, step, received, state->expected, nothing);
        }
    });
}

namespace {

int onTransferProgress(void* userData, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    auto* pair = static_cast<std::pair<DownloaderLinux::Shared*, Transfer*>*>(userData);
    Transfer* transfer = pair->second;
    if (received <= 0 || transfer->status < 200 || transfer->status > 299) {
        return 0;
    }
    const int64_t total = transfer->resumeOffset + received;
    if (total == transfer->progress->received) {
        return 0;
    }
    transfer->progress->received = total;
    transfer->progress->expected = expected > 0 ? transfer->resumeOffset + expected : 0;
    pair->first->reportProgress(transfer);
    return 0;
}

}  // namespace

void DownloaderLinux::Shared::start(std::unique_ptr<Transfer> transfer) {
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        reportFinish(transfer->task, DownloadTask::ERROR_BACK_END, CURLE_FAILED_INIT, "Cannot create a transfer", {});
        return;
    }
    transfer->easy = easy;
    transfer->sawBody = false;
    transfer->staleResume = false;
    transfer->tooLarge = false;
    transfer->status = 0;
    transfer->resumeOffset = 0;
    transfer->resumeValidator.clear();
    transfer->bodyBytes = 0;
    transfer->maxBytes = transfer->isFileTask ? hints.maxFileTaskBytes : hints.maxDataTaskBytes;
    if (transfer->task->maxBytes != 0) {
        transfer->maxBytes = std::min(transfer->maxBytes, transfer->task->maxBytes);
    }
    transfer->progress->received = 0;
    transfer->progress->lastReported = 0;
    if (transfer->isFileTask && !transfer->destination.empty() && !transfer->restartFromZero) {
        struct stat status {};
        if (::stat(transfer->partialPath.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
            static_cast<uint64_t>(status.st_size) < transfer->maxBytes) {
            // A part whose version is unknown cannot be continued safely.
            transfer->resumeValidator = readValidator(transfer->validatorPath);
            if (!transfer->resumeValidator.empty()) {
                transfer->resumeOffset = status.st_size;
            }
        }
    }
    // The callback data lives in the transfer's own private area.
    auto* pair = new std::pair<Shared*, Transfer*>(this, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, pair);
    curl_easy_setopt(easy, CURLOPT_URL, transfer->task->requestURL.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &readHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onTransferProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, pair);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (hints.timeoutInSeconds != 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(hints.timeoutInSeconds));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(hints.timeoutInSeconds));
    }
    if (transfer->resumeOffset > 0) {
        // A plain range (no "resume" in the library's sense), so that a 200
        // answer with the whole file is taken instead of refused.
        transfer->range = std::to_string(transfer->resumeOffset) + "-";
        curl_easy_setopt(easy, CURLOPT_RANGE, transfer->range.c_str());
        // A server that knows the version changed answers with the whole file.
        transfer->headers = curl_slist_append(nullptr, ("If-Range: " + transfer->resumeValidator).c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    } else if (transfer->maxBytes <= static_cast<uint64_t>(std::numeric_limits<curl_off_t>::max())) {
        // An announced length over the limit is refused before any byte.
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer->maxBytes));
    }
    transfer->restartFromZero = false;
    curl_multi_add_handle(multi, easy);
    running.push_back(std::move(transfer));
}

void DownloaderLinux::Shared::complete(Transfer* transfer, CURLcode result) {
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) {
        status = transfer->status;
    }
    if (transfer->file != nullptr) {
        if (std::fclose(transfer->file) != 0 && transfer->writeError == 0) {
            transfer->writeError = errno != 0 ? errno : EIO;
        }
        transfer->file = nullptr;
    }
    const auto& task = transfer->task;
    if (transfer->tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        if (transfer->isFileTask && !transfer->destination.empty()) {
            forgetPartial(*transfer);
        }
        const std::string message =
            StringUtils::format("Downloader: the answer of %s is refused: larger than the limit of %llu bytes",
                                task->requestURL.c_str(), static_cast<unsigned long long>(transfer->maxBytes));
        log("%s", message.c_str());  // refused: the one line that says so
        reportFinish(task, DownloadTask::ERROR_BACK_END, CURLE_FILESIZE_EXCEEDED, message, {});
        return;
    }
    if (transfer->writeError != 0) {
        reportFinish(task, DownloadTask::ERROR_FILE_OPERATION, transfer->writeError,
                     std::strerror(transfer->writeError), {});
        return;
    }
    if (result != CURLE_OK) {
        const std::string text = transfer->errorText[0] != '\0' ? transfer->errorText : curl_easy_strerror(result);
        reportFinish(task, DownloadTask::ERROR_BACK_END, result, text, {});
        return;
    }
    if (status < 200 || status > 299) {
        reportFinish(task, DownloadTask::ERROR_BACK_END, 0,
                     StringUtils::format("Downloader: Failed to download %s with status code (%d)",
                                         task->requestURL.c_str(), static_cast<int>(status)),
                     {});
        return;
    }
    if (!transfer->isFileTask) {
        reportFinish(task, DownloadTask::ERROR_NONE, 0, "", std::move(transfer->data));
        return;
    }
    if (transfer->destination.empty()) {
        reportFinish(task, DownloadTask::ERROR_FILE_OPERATION, 0, "Downloader: no destination for " + task->storagePath,
                     {});
        return;
    }
    if (!transfer->sawBody) {
        // An empty body still makes an (empty) file.
        std::FILE* empty = std::fopen(transfer->partialPath.c_str(), "wb");
        if (empty != nullptr) {
            std::fclose(empty);
        }
    }
    if (std::rename(transfer->partialPath.c_str(), transfer->destination.c_str()) != 0) {
        const int code = errno;
        reportFinish(task, DownloadTask::ERROR_FILE_OPERATION, code, std::strerror(code), {});
        return;
    }
    std::remove(transfer->validatorPath.c_str());
    reportFinish(task, DownloadTask::ERROR_NONE, 0, "", {});
}

void DownloaderLinux::Shared::run() {
    while (true) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                break;
            }
            while (!incoming.empty()) {
                pending.push_back(std::move(incoming.front()));
                incoming.pop_front();
            }
        }
        while (running.size() < std::max<uint32_t>(1, hints.countOfMaxProcessingTasks) && !pending.empty()) {
            auto next = std::move(pending.front());
            pending.pop_front();
            start(std::move(next));
        }
        int stillRunning = 0;
        curl_multi_perform(multi, &stillRunning);
        int queued = 0;
        bool completed = false;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            completed = true;
            for (auto it = running.begin(); it != running.end(); ++it) {
                if ((*it)->easy != easy) {
                    continue;
                }
                Transfer* transfer = it->get();
                void* pair = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &pair);
                curl_multi_remove_handle(multi, easy);
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                // The partial file was complete, or of another version than
                // the server has now: start over once.
                const bool restart =
                    transfer->staleResume || (result == CURLE_OK && status == 416 && transfer->resumeOffset > 0);
                if (!restart) {
                    complete(transfer, result);
                }
                curl_easy_cleanup(easy);
                transfer->easy = nullptr;
                curl_slist_free_all(transfer->headers);
                transfer->headers = nullptr;
                delete static_cast<std::pair<Shared*, Transfer*>*>(pair);
                auto owned = std::move(*it);
                running.erase(it);
                if (restart) {
                    forgetPartial(*owned);
                    owned->restartFromZero = true;
                    pending.push_front(std::move(owned));
                }
                break;
            }
        }
        if (completed) {
            continue;  // fill the freed slots before waiting
        }
        // Sleeps until a socket is ready, a second passes or createBackEndTask
        // or the destructor wakes it.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Cancelled: partial files stay behind for a later resume.
    for (auto& transfer : running) {
        void* pair = nullptr;
        curl_easy_getinfo(transfer->easy, CURLINFO_PRIVATE, &pair);
        curl_multi_remove_handle(multi, transfer->easy);
        curl_easy_cleanup(transfer->easy);
        curl_slist_free_all(transfer->headers);
        delete static_cast<std::pair<Shared*, Transfer*>*>(pair);
        if (transfer->file != nullptr) {
            std::fclose(transfer->file);
        }
    }
    running.clear();
    pending.clear();
}

DownloaderLinux::DownloaderLinux(const DownloaderHints& hints) : _shared(std::make_shared<Shared>()) {
    ensureCurlGlobal();
    _shared->hints = hints;
    _shared->link->outer = this;
    _shared->multi = curl_multi_init();
    if (getEngineThreadScheduler() == nullptr) {
        log("Downloader: the engine-thread queue is closed; results that come before a director (or a program's "
            "own loop) opens it are never delivered");
    }
    _shared->worker = std::thread([shared = _shared.get()] { shared->run(); });
}

DownloaderLinux::~DownloaderLinux() {
    _shared->link->outer = nullptr;
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        _shared->stopping = true;
    }
    curl_multi_wakeup(_shared->multi);
    _shared->worker.join();
    curl_multi_cleanup(_shared->multi);
    _shared->multi = nullptr;
}

int DownloaderLinux::unfinishedTransfers() { return s_unfinishedTransfers.load(); }

IDownloadTask* DownloaderLinux::createBackEndTask(const std::shared_ptr<const DownloadTask>& task) {
    auto transfer = std::make_unique<Transfer>();
    transfer->task = task;
    transfer->isFileTask = !task->storagePath.empty();
    if (transfer->isFileTask) {
        transfer->destination = resolveDestination(task->storagePath);
        if (!transfer->destination.empty()) {
            transfer->partialPath = transfer->destination + _shared->hints.tempFileNameSuffix;
            if (transfer->partialPath == transfer->destination) {
                transfer->partialPath += ".part";
            }
            transfer->validatorPath = transfer->partialPath + ".validator";
        }
    }
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        _shared->incoming.push_back(std::move(transfer));
    }
    curl_multi_wakeup(_shared->multi);
    return new DownloadTaskLinux();
}

}  // namespace stage2d::network
