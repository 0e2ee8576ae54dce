/*
 * Puts a plain callback interface over a back end that does the transfers. Each create call fills
 * in a task and hands it to the back end, whose two reports come back through lambdas set in the
 * constructor. The finish report is split there into error, file success or data success.
 */
#include "network/Downloader.h"

#include "network/DownloaderLinux.h"

namespace stage2d::network {

// The two byte limits are not named here and keep the defaults of DownloaderHints.
Downloader::Downloader() : Downloader(DownloaderHints{6, 45, ".tmp"}) {}

Downloader::Downloader(const DownloaderHints& hints) : _impl(std::make_unique<DownloaderLinux>(hints)) {
    // The lambdas hold a bare `this`, which stays valid because a Downloader cannot be copied and
    // its destructor ends the back end first.
    _impl->onTaskProgress = [this](const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                                   int64_t totalBytesExpected, IDownloaderImpl::TransferDataToBuffer&) {
        if (onTaskProgress) {
            onTaskProgress(task, bytesReceived, totalBytesReceived, totalBytesExpected);
        }
    };
    _impl->onTaskFinish = [this](const DownloadTask& task, int errorCode, int errorCodeInternal,
                                 const std::string& errorMessage, std::vector<unsigned char>& data) {
        if (errorCode != DownloadTask::ERROR_NONE) {
            if (onTaskError) {
                onTaskError(task, errorCode, errorCodeInternal, errorMessage);
            }
            return;
        }
        // The storage path alone tells the two kinds of task apart, as it does in the back end.
        if (!task.storagePath.empty()) {
            if (onFileTaskSuccess) {
                onFileTaskSuccess(task);
            }
        } else if (onDataTaskSuccess) {
            onDataTaskSuccess(task, data);
        }
    };
}

int Downloader::unfinishedTransfers() { return DownloaderLinux::unfinishedTransfers(); }

Downloader::~Downloader() {
    // The back end goes first, so that nothing reaches the callbacks below.
    _impl.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadDataTask(const std::string& srcUrl,
                                                                       const std::string& identifier,
                                                                       uint64_t maxBytes) {
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->identifier = identifier;
    task->maxBytes = maxBytes;
    if (srcUrl.empty()) {
        if (onTaskError) {
            onTaskError(*task, DownloadTask::ERROR_INVALID_ARGUMENTS, 0, "URL or is empty.");
        }
        return nullptr;
    }
    // The fields must be set before this call: the back end's worker thread may read the URL and
    // the limit as soon as the task is queued.
    task->_backEndTask.reset(_impl->createBackEndTask(task));
    return task;
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier,
                                                                       uint64_t maxBytes) {
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->storagePath = storagePath;
    task->identifier = identifier;
    task->maxBytes = maxBytes;
    // An empty storage path has to stop here, since the back end would run it as a data task.
    if (srcUrl.empty() || storagePath.empty()) {
        if (onTaskError) {
            onTaskError(*task, DownloadTask::ERROR_INVALID_ARGUMENTS, 0, "URL or storage path is empty.");
        }
        return nullptr;
    }
    // The back end holds its own shared reference, so the transfer continues even if the caller
    // drops the returned pointer.
    task->_backEndTask.reset(_impl->createBackEndTask(task));
    return task;
}

}  // namespace stage2d::network
