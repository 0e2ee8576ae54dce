// The progress record's writes of AssetsManagerEx. The record of a large
// manifest takes tens of megabytes: its text is brought up to date a slice
// per frame (state changes patch it in place), and handed to the task pool's
// file worker, which writes it atomically, one write at a time. The first
// write takes the text itself, the next ones a copy into the string the
// worker gave back. A write that marks files downloaded which the last one
// did not first flushes the file system that holds them: the record never
// vouches for bytes that a power loss could still take.
#include "network/AssetsManagerEx.h"

#include "core/base/AsyncTaskPool.h"
#include "core/base/EngineThreadQueue.h"
#include "foundation/base/Log.h"
#include "network/DiskSync.h"
#include "platform/AtomicFile.h"

#include <utility>

namespace stage2d::extension {

namespace {

// Asset objects serialised between two looks at the slice's time.
constexpr size_t kSerialisedPerStep = 512;

}  // namespace

void AssetsManagerEx::progressRecordWritten(bool) {}

// `after` runs once a write that holds every change made so far has ended.
void AssetsManagerEx::saveProgressRecord(AfterRecordWrite after) {
    if (after != AfterRecordWrite::NOTHING) {
        _afterRecordWrite = after;
    }
    _recordSaveWanted = true;
    if (!_recordWriteRunning && _slices != Slices::SERIALISE_RECORD) {
        serialiseRecordSlice();
    }
}

void AssetsManagerEx::serialiseRecordSlice() {
    Manifest::RecordStep step = Manifest::RecordStep::TOO_LARGE;
    if (_tempManifest != nullptr) {
        do {
            step = _tempManifest->prepareRecord(kSerialisedPerStep);
        } while (step == Manifest::RecordStep::UNFINISHED && sliceTimeLeft());
    }
    if (step == Manifest::RecordStep::UNFINISHED) {
        _slices = Slices::SERIALISE_RECORD;
        if (!_slicePosted) {
            postSlice();
        }
        return;
    }
    if (_slices == Slices::SERIALISE_RECORD) {
        _slices = Slices::NONE;
    }
    if (step == Manifest::RecordStep::TOO_LARGE) {
        // Refused when the manifest was read; a record never grows past it.
        _recordSaveWanted = false;
        _recordWriteRunning = true;
        recordWriteEnded(false, true);
        return;
    }
    writeRecordText();
}

void AssetsManagerEx::writeRecordText() {
    _recordSaveWanted = false;
    _recordWriteRunning = true;
    _tempManifest->handOverRecordText(_recordBytes.get());
    const std::string path = _tempManifestPath;
    const std::string folder = _tempStoragePath;
    const bool flushFirst = std::exchange(_downloadedSinceRecordWrite, false);
    const auto write = [flushFirst, folder, path](const std::string& bytes, bool* flushed) {
        *flushed = !flushFirst || network::syncFileSystemHolding(folder);
        return *flushed && writeFileAtomically(path, bytes.data(), bytes.size());
    };
    if (getEngineThreadScheduler() == nullptr) {
        bool flushed = false;
        const bool written = write(*_recordBytes, &flushed);
        recordWriteEnded(written, flushed);
        return;
    }
    std::weak_ptr<bool> alive = _alive;
    // The write holds the storage folder until it lands, even when the
    // manager goes first: another manager's record must not come before it.
    const bool queued = AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::TASK_IO, nullptr, nullptr, [alive, this, bytes = _recordBytes, write, claim = _claim] {
            bool flushed = false;
            const bool written = write(*bytes, &flushed);
            postToEngineThread([alive, this, written, flushed] {
                const auto token = alive.lock();
                if (!token || !*token) {
                    return;
                }
                const Hold hold(this);
                recordWriteEnded(written, flushed);
            });
        });
    if (!queued) {
        recordWriteEnded(false, !flushFirst);
    }
}

void AssetsManagerEx::recordWriteEnded(bool written, bool flushed) {
    _recordWriteRunning = false;
    if (!flushed) {
        // The next write tries the flush again before it marks them.
        _downloadedSinceRecordWrite = true;
    }
    if (!written) {
        log("AssetsManagerEx: the progress record %s was not written%s", _tempManifestPath.c_str(),
            flushed ? "" : ": the downloaded files could not be flushed to the disk");
    }
    progressRecordWritten(written);
    if (_recordSaveWanted) {
        serialiseRecordSlice();  // what waits runs after that write
        return;
    }
    switch (std::exchange(_afterRecordWrite, AfterRecordWrite::NOTHING)) {
        case AfterRecordWrite::START_BATCH:
            startBatch();
            break;
        case AfterRecordWrite::INSTALL:
            finishUpdate();
            break;
        case AfterRecordWrite::NOTHING:
            break;
    }
}

}  // namespace stage2d::extension
