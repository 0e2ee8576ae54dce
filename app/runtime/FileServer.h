#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/runtime/FileInfoRecord.h"

namespace stage2d {
class Scheduler;
}

namespace stage2d::runtime {

// Receives the files a development tool pushes over TCP, writes them below
// the write folder (which the runtime engine puts first in the search paths)
// and answers each file with a result; keeps the record of received files
// with their modification times ("fileinfo_debug.json" in the write folder).
//
// Three workers joined by two queues: the receive worker reads frames from
// its one connection (see TransferFrames.h), inflates compressed parts and
// queues them; the write worker writes them; the response worker sends the
// results. Idle workers sleep on their queue's condition.
//
// What comes from the peer is distrusted: a file name that is absolute, holds
// a ".." component or leads through a symbolic link (any, dangling or not) is refused
// (result 3); a part whose content or inflated size passes kMaxPartBytes is
// read past and refused (result 2); the end of the connection or an error on
// it ends the receive worker. stop() shuts the sockets down, so it never
// waits on a blocked accept or read.
//
// Results: 0 written (first parts only), 2 not inflated (zlib status),
// 3 not opened (errno), 4 not written (errno). Once a file failed, its later
// parts are dropped until its next first part.
class FileServer {
public:
    // The largest part content, compressed or inflated, the server takes.
    static constexpr uint64_t kMaxPartBytes = 256ull << 20;

    // The process's server, made on first use with defaultWritePath(); purge
    // stops and destroys it.
    static FileServer* getInstance();
    static void purge();
    // The writable folder, the process name (cut at its first blank) and
    // "/debugruntime/", with '/' separators only.
    static std::string defaultWritePath();

    // A server writing below `writePath` (a '/' is appended when missing); the
    // folder is made when the first file arrives.
    explicit FileServer(std::string writePath);
    // Stops the workers first.
    ~FileServer();
    FileServer(const FileServer&) = delete;
    FileServer& operator=(const FileServer&) = delete;

    // The address to listen on; empty (the default) means 127.0.0.1.
    void setBindAddress(const std::string& address) { _bindAddress = address; }
    // Listens on `port` (0: a port the system picks) and starts the workers;
    // false (the reason on standard error or in the log) when it cannot, or
    // when the server already runs.
    bool listenOnTCP(int port);
    // The port listened on, or -1.
    int getListeningPort() const { return _listeningPort.load(); }
    // Ends the workers and closes the sockets; the server may listen again.
    void stop();

    // Loads the record from the write folder and saves it every 5 seconds on
    // `scheduler` (the director's when null) until the server goes.
    void readResFileFinfo(Scheduler* scheduler = nullptr);
    // The periodic save, also callable directly; false when the write failed.
    bool saveResFileInfo() const;
    void addResFileInfo(const std::string& name, uint64_t modifiedTime) { _fileInfo.add(name, modifiedTime); }
    void removeResFileInfo(const std::string& name) { _fileInfo.remove(name); }
    const FileInfoRecord& getFileInfo() const { return _fileInfo; }
    std::string getFileInfoPath() const { return _writePath + "fileinfo_debug.json"; }

    // The name of the file being written, for the waiting screen.
    std::string getTransingFileName() const;
    void setTransingFileName(const std::string& name);
    const std::string& getWritePath() const { return _writePath; }

    // Queues a result for `socket`; results 1 and 2 mark the name as failed
    // for the receive side, 3 and 4 for the write side.
    void addResponse(int socket, const std::string& name, int result, int errorCode);

private:
    // A part waiting to be written: what the writer needs of its header, and
    // its content (inflated).
    struct ReceivedPart {
        std::string name;
        int partNumber = 0;
        uint64_t modifiedTime = 0;
        std::vector<char> content;
        int socket = -1;
    };
    struct PendingResponse {
        int socket = -1;
        std::string name;
        int result = 0;
        int errorCode = 0;
    };

    void receiveLoop();
    // One frame; false when the connection ended or failed.
    bool receiveFrame(int socket, std::vector<char>& buffer);
    void writeLoop();
    void writePart(const ReceivedPart& part);
    void responseLoop();
    void closeSockets();

    std::string _writePath;
    std::string _bindAddress;
    FileInfoRecord _fileInfo;

    std::atomic<int> _listenSocket{-1};
    std::atomic<int> _connection{-1};
    std::atomic<int> _listeningPort{-1};
    std::atomic<bool> _endRequested{false};
    std::thread _receiveThread;
    std::thread _writeThread;
    std::thread _responseThread;

    std::mutex _receiveQueueLock;
    std::condition_variable _receiveQueueChanged;
    std::deque<ReceivedPart> _receiveQueue;
    uint64_t _receiveQueueBytes = 0;

    std::mutex _responseQueueLock;
    std::condition_variable _responseQueueChanged;
    std::deque<PendingResponse> _responseQueue;

    mutable std::mutex _transferFileNameLock;
    std::string _transferFileName;
    std::mutex _receiveErrorLock;
    std::string _receiveErrorFile;
    std::mutex _writeErrorLock;
    std::string _writeErrorFile;

    Scheduler* _saveScheduler = nullptr;
};

}  // namespace stage2d::runtime
