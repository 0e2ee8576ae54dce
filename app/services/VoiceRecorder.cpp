/*
 * Records from a capture source into an encoded file in a private temporary folder. record rewinds
 * the file and starts a worker thread, which pumps samples from the source to the writer until
 * stop is called, the length limit is reached or a write fails. The worker finishes the file
 * itself; recordedBytes then reads it back. One file descriptor serves all recordings of the
 * object, and the destructor removes file and folder.
 */
#include "app/services/VoiceRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/services/AacFileWriter.h"

namespace stage2d {
namespace {

// A folder only this process's user can enter, below the temporary folder.
std::string makePrivateFolder() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "stage2d-voice-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

}  // namespace

std::unique_ptr<VoiceRecorder> VoiceRecorder::create(std::unique_ptr<VoiceSource> source, int sampleRate,
                                                     int longestSeconds) {
    if (!source || sampleRate <= 0 || longestSeconds <= 0) return nullptr;
    // The limit is counted in frames: 60 seconds at 16000 Hz allow 960000.
    std::unique_ptr<VoiceRecorder> recorder(new VoiceRecorder(
        std::move(source), sampleRate, static_cast<size_t>(sampleRate) * static_cast<size_t>(longestSeconds)));
    recorder->_folder = makePrivateFolder();
    if (recorder->_folder.empty()) return nullptr;
    recorder->_filePath = recorder->_folder + "/RecordedFile";
    // O_EXCL makes the call fail if the name already exists, so an existing file is not reused.
    recorder->_fd =
        ::open(recorder->_filePath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (recorder->_fd < 0) return nullptr;  // the destructor removes the folder
    return recorder;
}

VoiceRecorder::VoiceRecorder(std::unique_ptr<VoiceSource> source, int sampleRate, size_t longestFrames)
    : _source(std::move(source)), _sampleRate(sampleRate), _longestFrames(longestFrames) {}

VoiceRecorder::~VoiceRecorder() {
    // The worker uses the source and the descriptor, so it must be joined before either goes. The
    // file is unlinked before rmdir, which removes only empty folders.
    stop();
    _source.reset();
    if (_fd >= 0) {
        ::close(_fd);
        ::unlink(_filePath.c_str());
    }
    if (!_folder.empty()) ::rmdir(_folder.c_str());
}

bool VoiceRecorder::record() {
    // Joins an earlier worker first; until the new thread starts, the fields below belong to this
    // thread alone.
    stop();
    _complete = false;
    _frames = 0;
    if (::ftruncate(_fd, 0) != 0 || ::lseek(_fd, 0, SEEK_SET) != 0) return false;
    _writer = std::make_unique<AacFileWriter>();
    if (!_writer->open(_fd, _sampleRate) || !_source->start()) {
        _writer.reset();
        return false;
    }
    _stopRequested = false;
    _recording.store(true, std::memory_order_release);
    _worker = std::thread([this] { run(); });
    return true;
}

void VoiceRecorder::stop() {
    // Also joins a worker that ended by itself at the limit; a second call finds nothing to join.
    if (!_worker.joinable()) return;
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the worker's
        // test and its wait.
        std::lock_guard<std::mutex> lock(_mutex);
        _stopRequested = true;
    }
    _wake.notify_one();
    _worker.join();
}

// Moves what the source has ready to the writer; true means the recording must end, at the limit
// or after a failed write.
bool VoiceRecorder::pump() {
    int16_t chunk[1024];
    bool ok = true;
    while (ok && _frames < _longestFrames) {
        // Stops exactly at the limit: with 959500 of 960000 frames taken, at most 500 are read.
        const size_t want = std::min(sizeof chunk / sizeof chunk[0], _longestFrames - _frames);
        const size_t got = _source->read(chunk, want);
        if (got == 0) break;
        ok = _writer->write(chunk, got);
        _frames += got;
    }
    return !ok || _frames >= _longestFrames;
}

void VoiceRecorder::run() {
    std::unique_lock<std::mutex> lock(_mutex);
    bool full = false;
    while (!_stopRequested && !full) {
        // Released while pumping, so that stop does not wait for reading and encoding to set its
        // flag.
        lock.unlock();
        full = pump();
        lock.lock();
        // Gives the source up to 100 ms to gather samples; a stop request ends the wait at once.
        if (!full) _wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return _stopRequested; });
    }
    lock.unlock();
    _source->stop();
    if (!full) pump();  // what the device captured before it stopped
    _complete = _writer->finish();
    _writer.reset();
    // Stored last with release order, so a thread that acquires the false value also sees the
    // final _complete.
    _recording.store(false, std::memory_order_release);
}

std::optional<std::vector<unsigned char>> VoiceRecorder::recordedBytes() const {
    if (_worker.joinable() && isRecording()) return std::nullopt;
    if (!_complete) return std::nullopt;
    struct stat info {};
    if (::fstat(_fd, &info) != 0) return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        // pread leaves the file offset alone and may return less than asked, hence the loop. An
        // end of file before the expected size gives no result instead of a partial one.
        const ssize_t got = ::pread(_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += static_cast<size_t>(got);
    }
    return bytes;
}

}  // namespace stage2d
