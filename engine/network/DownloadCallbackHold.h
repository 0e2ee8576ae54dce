#pragma once
// Keeps an updater, and the downloader whose callback may be running, until
// the updater's handler returns: a handler it calls (a script's delegate or
// event listener) may drop the updater's last reference, and the updater's
// destruction would otherwise free the downloader, and the closure being run,
// under the running callback. The updater is let go first; the downloader
// goes after it, once nothing of the updater runs. Main thread only.

#include "foundation/base/Ref.h"

#include <memory>
#include <utility>

namespace stage2d::network {

class Downloader;

class DownloadCallbackHold {
public:
    DownloadCallbackHold(Ref* updater, std::shared_ptr<Downloader> downloader)
        : _downloader(std::move(downloader)), _updater(updater) {
        _updater->retain();
    }
    ~DownloadCallbackHold() { _updater->release(); }
    DownloadCallbackHold(const DownloadCallbackHold&) = delete;
    DownloadCallbackHold& operator=(const DownloadCallbackHold&) = delete;

private:
    std::shared_ptr<Downloader> _downloader;  // destroyed after the release
    Ref* _updater;
};

}  // namespace stage2d::network
