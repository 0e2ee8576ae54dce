/*
 * Receives files over one TCP connection, writes them below the write folder and reports the
 * results to the sender. listenOnTCP starts three workers: receiveLoop reads frames and queues
 * their parts, writeLoop puts the parts on disk, and responseLoop sends the results that the other
 * two queue. Each queue has its own lock and condition, and _endRequested makes the workers leave
 * their loops. stop() wakes and joins them before it closes the sockets. The record of received
 * files is saved by a scheduler callback that readResFileFinfo sets up.
 */
#include "app/runtime/FileServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "FileTransfer.pb.h"
#include "app/runtime/ConfinedFile.h"
#include "app/runtime/DirectoryPath.h"
#include "app/runtime/SocketTransfer.h"
#include "app/runtime/TransferFrames.h"
#include "app/shell/AppController.h"
#include "core/base/Scheduler.h"
#include "foundation/base/Log.h"
#include "network/ConfinedPath.h"
#include "platform/FileUtils.h"
#include "scene/director/Director.h"

namespace stage2d::runtime {

namespace {

FileServer* s_instance = nullptr;

// How much inflated content may wait for the writer: the receiver pauses
// beyond it, so a fast peer cannot fill the memory with queued parts.
constexpr uint64_t kMaxQueuedBytes = 64ull << 20;

constexpr const char* kSaveKey = "fileinfo";

// The exchange leaves -1, meaning no socket, so a second call cannot close a descriptor number
// that has since been given to something else.
void closeSocket(std::atomic<int>& socket) {
    const int fd = socket.exchange(-1);
    if (fd >= 0) ::close(fd);
}

}  // namespace

FileServer* FileServer::getInstance() {
    if (s_instance == nullptr) s_instance = new FileServer(defaultWritePath());
    return s_instance;
}

// The destructor joins the workers, so this may wait for a write in progress.
void FileServer::purge() {
    delete s_instance;
    s_instance = nullptr;
}

std::string FileServer::defaultWritePath() {
    std::string path =
        FileUtils::getInstance()->getWritablePath() + AppController::getAppProcessName() + "/debugruntime/";
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

// File names are appended directly to this path, so it must end in '/'. Example: "data\run"
// becomes "data/run/".
FileServer::FileServer(std::string writePath) : _writePath(std::move(writePath)) {
    for (char& c : _writePath) {
        if (c == '\\') c = '/';
    }
    if (_writePath.empty() || _writePath.back() != '/') _writePath.push_back('/');
}

FileServer::~FileServer() {
    // The workers use this object's members, so they must have ended before anything is torn down.
    stop();
    if (_saveScheduler != nullptr) {
        // The scheduled callback holds `this` and must not run after the object has gone.
        _saveScheduler->unschedule(kSaveKey, this);
        _saveScheduler->release();
    }
}

bool FileServer::listenOnTCP(int port) {
    // A server that is already listening is left as it is; stop() has to come before another
    // listen.
    if (_listenSocket.load() >= 0) return false;
    const std::string portText = std::to_string(port);
    const std::string host = _bindAddress.empty() ? "127.0.0.1" : _bindAddress;
    addrinfo hints{};
    // Host and port are taken as numbers only, so no name lookup can block here, and a host name
    // is refused.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const int resolved = ::getaddrinfo(host.c_str(), portText.c_str(), &hints, &addresses);
    if (resolved != 0) {
        std::fprintf(stderr, "net_listen error for %s: %s\n", portText.c_str(), ::gai_strerror(resolved));
        return false;
    }
    int listenSocket = -1;
    addrinfo* bound = nullptr;
    for (addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (::bind(fd, address->ai_addr, address->ai_addrlen) == 0) {
            listenSocket = fd;
            // Points into the address list, which is therefore freed only after the address has
            // been logged.
            bound = address;
            break;
        }
        ::close(fd);
    }
    if (listenSocket < 0) {
        std::fprintf(stderr, "net_listen: %s\n", std::strerror(errno));
        ::freeaddrinfo(addresses);
        return false;
    }
    ::listen(listenSocket, 1);
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = bound->ai_family == AF_INET6
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(bound->ai_addr)->sin6_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(bound->ai_addr)->sin_addr);
    sockaddr_storage local{};
    socklen_t localLength = sizeof(local);
    int actualPort = port;
    // Reads back the port really bound: with port 0 the system picks one, and _listeningPort then
    // holds that number.
    if (::getsockname(listenSocket, reinterpret_cast<sockaddr*>(&local), &localLength) == 0) {
        actualPort = local.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                                 : ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    }
    if (::inet_ntop(bound->ai_family, raw, text, sizeof(text)) != nullptr) {
        log("Console: listening on  %s : %d", text, actualPort);
    } else {
        log("inet_ntop: %s", std::strerror(errno));
    }
    ::freeaddrinfo(addresses);

    // Flag and socket are set before the threads start, because the workers read both at once.
    _endRequested.store(false);
    _listenSocket.store(listenSocket);
    _listeningPort.store(actualPort);
    _receiveThread = std::thread(&FileServer::receiveLoop, this);
    _writeThread = std::thread(&FileServer::writeLoop, this);
    _responseThread = std::thread(&FileServer::responseLoop, this);
    return true;
}

// May be called again, or without a listen before it: sockets at -1 and threads not joinable are
// passed over.
void FileServer::stop() {
    _endRequested.store(true);
    // Shutting the sockets down wakes a worker blocked in accept or recv; they
    // are closed only once no worker can use them any more.
    const int listenSocket = _listenSocket.load();
    if (listenSocket >= 0) ::shutdown(listenSocket, SHUT_RDWR);
    const int connection = _connection.load();
    if (connection >= 0) ::shutdown(connection, SHUT_RDWR);
    {
        // The flag was set without this lock. Taking it before notifying means a worker that has
        // just tested the flag is already waiting, so it cannot miss the wake-up.
        std::lock_guard<std::mutex> guard(_receiveQueueLock);
        _receiveQueueChanged.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(_responseQueueLock);
        _responseQueueChanged.notify_all();
    }
    if (_receiveThread.joinable()) _receiveThread.join();
    if (_writeThread.joinable()) _writeThread.join();
    if (_responseThread.joinable()) _responseThread.join();
    // Closed after the joins: a descriptor closed earlier could be reused elsewhere while a worker
    // still reads from or sends on its number.
    closeSockets();
    _listeningPort.store(-1);
    // Parts and results still queued are dropped, so a later listen starts with empty queues.
    std::lock_guard<std::mutex> receiveGuard(_receiveQueueLock);
    _receiveQueue.clear();
    _receiveQueueBytes = 0;
    std::lock_guard<std::mutex> responseGuard(_responseQueueLock);
    _responseQueue.clear();
}

void FileServer::closeSockets() {
    closeSocket(_connection);
    closeSocket(_listenSocket);
}

// Accepts a single connection and serves it until it fails or the server stops. An accept
// interrupted by a signal is tried again.
void FileServer::receiveLoop() {
    int connection = -1;
    do {
        connection = ::accept4(_listenSocket.load(), nullptr, nullptr, SOCK_CLOEXEC);
    } while (connection < 0 && errno == EINTR && !_endRequested.load());
    if (connection < 0) return;
    // Published before the end flag is read again: either stop() sees the
    // connection and shuts it down, or this worker sees the flag.
    _connection.store(connection);
    std::vector<char> buffer;
    while (!_endRequested.load()) {
        if (!receiveFrame(connection, buffer)) break;
    }
}

// Reads one frame: start flag, four length bytes, header, content. False ends the connection; true
// means the stream stands where the next flag is expected, even if this file failed.
bool FileServer::receiveFrame(int socket, std::vector<char>& buffer) {
    char flag[kStartFlagLength];
    if (!receiveExactly(socket, flag, sizeof(flag))) return false;
    if (std::memcmp(flag, kStartFlag, kStartFlagLength) != 0) return true;  // the next twelve bytes are tried
    unsigned char lengths[4];
    if (!receiveExactly(socket, lengths, sizeof(lengths))) return false;
    // The last two bytes hold the header length, low byte first: 0x10, 0x01 gives 0x0110, 272
    // bytes. It can be at most 65535.
    const std::size_t headerLength = lengths[2] | (static_cast<std::size_t>(lengths[3]) << 8);
    buffer.resize(headerLength);
    if (!receiveExactly(socket, buffer.data(), headerLength)) return false;
    ::runtime::FileSendProtos header;
    header.ParsePartialFromArray(buffer.data(), static_cast<int>(headerLength));  // used with the fields it has

    const std::string& name = header.file_name();
    const uint64_t contentSize = header.content_size();
    {
        std::lock_guard<std::mutex> guard(_receiveErrorLock);
        // Part 1 starts a file afresh, so a file that failed before can be sent again.
        if (header.part_number() == 1) {
            _receiveErrorFile.clear();
        } else if (name == _receiveErrorFile) {
            return discardExactly(socket, contentSize);  // the failed file's later parts leave the stream unread
        }
    }

    ReceivedPart part;
    part.name = name;
    part.partNumber = header.part_number();
    part.modifiedTime = header.modified_time();
    part.socket = socket;
    if (contentSize > 0) {
        const bool compressed = header.compress_type() == ::runtime::FileSendProtos::COMPRESS_ZLIB;
        // For content sent as it is both sizes are the same, so one test below covers both cases.
        const uint64_t inflatedSize = compressed ? header.uncompressed_size() : contentSize;
        std::vector<char> bytes;
        // Both sizes come from the peer, so they are limited before memory is reserved for them.
        bool allocated = contentSize <= kMaxPartBytes && inflatedSize <= kMaxPartBytes;
        if (allocated) {
            try {
                bytes.resize(static_cast<std::size_t>(contentSize));
            } catch (const std::bad_alloc&) {
                allocated = false;
            }
        }
        if (!allocated) {
            // The refused content is still read off the socket; otherwise its bytes would be taken
            // for the next frame.
            if (!discardExactly(socket, contentSize)) return false;
            addResponse(socket, name, ::runtime::FileSendComplete::UNCOMPRESS_ERROR, Z_MEM_ERROR);
            return true;
        }
        if (!receiveExactly(socket, bytes.data(), bytes.size())) return false;
        if (compressed) {
            std::vector<char> inflated;
            int status = Z_MEM_ERROR;
            try {
                inflated.resize(static_cast<std::size_t>(inflatedSize));
                // On input the room available, on output the bytes really produced. More data than
                // announced makes uncompress fail; less shortens the buffer below.
                uLongf length = static_cast<uLongf>(inflated.size());
                status = ::uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                                      reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
                inflated.resize(length);
            } catch (const std::bad_alloc&) {
                status = Z_MEM_ERROR;
            }
            // The content has been read in full by now, so the connection goes on with the next
            // frame.
            if (status != Z_OK) {
                addResponse(socket, name, ::runtime::FileSendComplete::UNCOMPRESS_ERROR, status);
                return true;
            }
            bytes.swap(inflated);
        }
        part.content.swap(bytes);
    }

    // A part without content is queued too, so that an empty file is still created.
    std::unique_lock<std::mutex> guard(_receiveQueueLock);
    // Tested before this part is added, so the total may pass the limit by one part. The end flag
    // also ends the wait, since the writer may already have left.
    _receiveQueueChanged.wait(guard, [this] { return _receiveQueueBytes < kMaxQueuedBytes || _endRequested.load(); });
    _receiveQueueBytes += part.content.size();
    _receiveQueue.push_back(std::move(part));
    _receiveQueueChanged.notify_all();
    return true;
}

void FileServer::writeLoop() {
    while (true) {
        ReceivedPart part;
        {
            std::unique_lock<std::mutex> guard(_receiveQueueLock);
            _receiveQueueChanged.wait(guard, [this] { return !_receiveQueue.empty() || _endRequested.load(); });
            // The end wins over waiting parts: what is still queued is not written.
            if (_endRequested.load()) return;
            part = std::move(_receiveQueue.front());
            _receiveQueue.pop_front();
            _receiveQueueBytes -= part.content.size();
            // Receiver and writer wait on the same condition, one for room and one for parts, so
            // taking a part has to wake the receiver.
            _receiveQueueChanged.notify_all();
        }
        // Runs without the queue lock, so receiving goes on during the disk work.
        writePart(part);
    }
}

// Writes one part: part 1 starts the file, later parts are appended in the order they were queued.
// A failure is answered once, and the later parts of that file are then skipped.
void FileServer::writePart(const ReceivedPart& part) {
    const std::string fullPath = _writePath + part.name;
    setTransingFileName(part.name);
    if (part.partNumber == 1) {
        std::lock_guard<std::mutex> guard(_writeErrorLock);
        _writeErrorFile.clear();
    } else {
        std::lock_guard<std::mutex> guard(_writeErrorLock);
        // The failure was answered when it happened, so nothing more is sent for this part.
        if (part.name == _writeErrorFile) return;
    }
    // Only names below the write folder are written: not absolute, no "..",
    // never through a link (see openConfinedFile), and within the system's
    // path length.
    if (fullPath.size() > kMaxRuntimePathLength) {
        addResponse(part.socket, part.name, ::runtime::FileSendComplete::OPEN_ERROR, ENAMETOOLONG);
        return;
    }
    if (!network::isConfinedRelativePath(part.name)) {
        addResponse(part.socket, part.name, ::runtime::FileSendComplete::OPEN_ERROR, EACCES);
        return;
    }
    int openError = 0;
    const int fd = openConfinedFile(_writePath, part.name, part.partNumber != 1, openError);
    // fdopen does not empty a file, even with "wb", so dropping old content is up to
    // openConfinedFile, which is told whether this is a later part.
    std::FILE* file = fd >= 0 ? ::fdopen(fd, part.partNumber == 1 ? "wb" : "ab") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) {
            // Saved before the close, which may change errno.
            openError = errno;
            ::close(fd);
        }
        addResponse(part.socket, part.name, ::runtime::FileSendComplete::OPEN_ERROR, openError);
        return;
    }
    // A short write, or one the close reports, leaves the file incomplete: a
    // failure, not a success.
    errno = 0;
    // An empty part counts as written; opening the file was all it needed.
    const bool written =
        part.content.empty() || std::fwrite(part.content.data(), 1, part.content.size(), file) == part.content.size();
    const int writeError = errno;
    // fclose writes out what is still buffered, so a full disk may show up only here. It must run
    // even when the write failed, to release the descriptor.
    const bool closed = std::fclose(file) == 0;
    // The error of the write comes first, then that of the close; EIO stands in when neither set
    // errno, so a failure never carries code 0.
    if (!written || !closed) {
        addResponse(part.socket, part.name, ::runtime::FileSendComplete::WRITE_ERROR,
                    writeError != 0 ? writeError : (errno != 0 ? errno : EIO));
        return;
    }
    // Record and success reply are made once per file, after its first part; later parts that
    // succeed add neither.
    if (part.partNumber == 1) {
        addResFileInfo(part.name, part.modifiedTime);
        addResponse(part.socket, part.name, ::runtime::FileSendComplete::SUCCESS, 0);
    }
}

// Sends results from a thread of its own, so a peer that is slow to read holds up neither
// receiving nor writing.
void FileServer::responseLoop() {
    while (true) {
        PendingResponse response;
        {
            std::unique_lock<std::mutex> guard(_responseQueueLock);
            _responseQueueChanged.wait(guard, [this] { return !_responseQueue.empty() || _endRequested.load(); });
            if (_endRequested.load()) return;
            response = std::move(_responseQueue.front());
            _responseQueue.pop_front();
        }
        ::runtime::FileSendComplete message;
        message.set_file_name(response.name);
        message.set_result(static_cast<::runtime::FileSendComplete::RESULTTYPE>(response.result));
        message.set_error_code(response.errorCode);
        const std::string frame = makeResponseFrame(message);
        // A dead connection drops the result; the receive worker ends on it.
        if (!frame.empty()) sendExactly(response.socket, frame.data(), frame.size());
        log("responseFile:%s,result:%d", response.name.c_str(), response.result);
    }
}

// Queues a result and, for a failure, remembers the file's name so that its later parts are
// skipped: open and write errors on the writer's side, receive and uncompress errors on the
// receiver's. It takes those error locks itself, so a caller must not hold them.
void FileServer::addResponse(int socket, const std::string& name, int result, int errorCode) {
    if (result == ::runtime::FileSendComplete::OPEN_ERROR || result == ::runtime::FileSendComplete::WRITE_ERROR) {
        std::lock_guard<std::mutex> guard(_writeErrorLock);
        _writeErrorFile = name;
    } else if (result == ::runtime::FileSendComplete::RECEIVE_ERROR ||
               result == ::runtime::FileSendComplete::UNCOMPRESS_ERROR) {
        std::lock_guard<std::mutex> guard(_receiveErrorLock);
        _receiveErrorFile = name;
    }
    std::lock_guard<std::mutex> guard(_responseQueueLock);
    _responseQueue.push_back(PendingResponse{socket, name, result, errorCode});
    _responseQueueChanged.notify_all();
}

// Returns a copy made under the lock, because the write worker changes the name while other
// threads may ask for it.
std::string FileServer::getTransingFileName() const {
    std::lock_guard<std::mutex> guard(_transferFileNameLock);
    return _transferFileName;
}

void FileServer::setTransingFileName(const std::string& name) {
    std::lock_guard<std::mutex> guard(_transferFileNameLock);
    _transferFileName = name;
}

// Loads the saved record and has it saved regularly through the given scheduler, or the director's
// when none is given. A second call first takes the callback off the scheduler used before.
void FileServer::readResFileFinfo(Scheduler* scheduler) {
    _fileInfo.load(getFileInfoPath());
    if (scheduler == nullptr) scheduler = Director::getInstance()->getScheduler();
    if (_saveScheduler != nullptr) {
        _saveScheduler->unschedule(kSaveKey, this);
        _saveScheduler->release();
    }
    _saveScheduler = scheduler;
    // Keeps the scheduler alive until the destructor, or another call of this method, has
    // unscheduled the callback.
    _saveScheduler->retain();
    _saveScheduler->schedule([this](float) { saveResFileInfo(); }, this, 5.0f, false, kSaveKey);
}

// The folder is made first because it may not exist before the first file arrives. The result
// tells whether the record was written.
bool FileServer::saveResFileInfo() const {
    createDirectoryPath(_writePath);
    return _fileInfo.save(getFileInfoPath());
}

}  // namespace stage2d::runtime
