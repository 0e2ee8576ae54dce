#pragma once

#include "network/Downloader.h"

#include <memory>

namespace stage2d::network {

// The download back end on libcurl's multi interface. One worker thread runs
// every transfer; results travel to the main thread through the engine-thread
// queue (core/base/EngineThreadQueue.h), where the two callbacks run; those of transfers
// that end after the queue closed never run.
//
// Start rule: at most countOfMaxProcessingTasks transfers run at once, and
// tasks start in the order they were created (a task never overtakes one that
// waits). Data tasks gather their body in memory; file tasks write to
// storagePath + tempFileNameSuffix and, once the server has answered with a
// status of 200-299 and the body is complete, rename that file to storagePath.
// An interrupted transfer leaves the partial file behind, and beside it (in
// the partial file's name + ".validator", written atomically) the validator
// of the version it holds: the answer's strong ETag, else its Last-Modified.
// A later task for the same path asks for the rest with a Range request and
// If-Range, and appends only when the part that comes back carries the same
// validator and starts where the partial file ends; otherwise, or without a
// validator, it starts over, so parts of two versions are never joined. A
// relative storage path lies in the documents folder.
class DownloaderLinux : public IDownloaderImpl {
public:
    explicit DownloaderLinux(const DownloaderHints& hints);
    // Cancels every transfer and waits for the worker; reports nothing more.
    ~DownloaderLinux() override;

    IDownloadTask* createBackEndTask(const std::shared_ptr<const DownloadTask>& task) override;

    // See Downloader::unfinishedTransfers.
    static int unfinishedTransfers();

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

// The record the back end keeps in each task.
class DownloadTaskLinux : public IDownloadTask {};

}  // namespace stage2d::network
