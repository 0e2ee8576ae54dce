// The console's server: a listening socket and at most kMaxClients clients
// multiplexed with poll, each ready client's bytes read as they arrive
// (a half-sent line waits for its rest without holding anyone up), log lines
// relayed between commands. Everything sent to a client goes through its own
// bounded output (ConsoleClientOutput), never blocking: a client that does
// not read holds up neither the server nor the others, and is closed once
// its output is full. Every send goes out with MSG_NOSIGNAL, so a client that
// went away never raises a broken-pipe signal.

#include "core/base/Console.h"

#include "core/base/ConsoleClientInput.h"

#include "foundation/base/Log.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace stage2d {

namespace {

constexpr int kPollTimeoutMs = 16;
constexpr std::size_t kLineBufferSize = 512;
const char kUnknownCommand[] = "Unknown command. Type 'help' for options\n";

void sendText(int fd, const char* text) { Console::sendToConsole(fd, text, std::strlen(text)); }

// The console whose server loop runs on this thread.
thread_local Console* t_servingConsole = nullptr;

}  // namespace

bool Console::queueOnServerThread(int fd, const void* data, std::size_t length) {
    Console* console = t_servingConsole;
    if (console == nullptr) return false;
    const auto it = console->_outputs.find(fd);
    if (it == console->_outputs.end()) return false;
    it->second.write(fd, static_cast<const char*>(data), length, kMaxQueuedOutputBytes);
    return true;
}

bool Console::listenOnTCP(int port) {
    const std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    std::string bindAddress;
    {
        std::lock_guard<std::mutex> lock(_serverMutex);
        bindAddress = _bindAddress;
    }
    // Loopback unless a bind address widens it: a debug console must not be
    // reachable from the network by default.
    const char* host = bindAddress.empty() ? "127.0.0.1" : bindAddress.c_str();
    hints.ai_flags |= AI_NUMERICHOST;
    if (const int error = ::getaddrinfo(host, service.c_str(), &hints, &results)) {
        std::fprintf(stderr, "net_listen error for %s: %s", service.c_str(), ::gai_strerror(error));
        return false;
    }
    int listenfd = -1;
    const addrinfo* bound = nullptr;
    for (const addrinfo* r = results; r; r = r->ai_next) {
        listenfd = ::socket(r->ai_family, r->ai_socktype | SOCK_CLOEXEC, r->ai_protocol);
        if (listenfd < 0) continue;
        const int on = 1;
        ::setsockopt(listenfd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (::bind(listenfd, r->ai_addr, r->ai_addrlen) == 0) {
            bound = r;
            break;
        }
        ::close(listenfd);
        listenfd = -1;
    }
    if (!bound) {
        std::perror("net_listen:");
        ::freeaddrinfo(results);
        return false;
    }
    ::listen(listenfd, 50);
    char text[INET6_ADDRSTRLEN] = {};
    if (bound->ai_family == AF_INET) {
        _isIpv6Server = false;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(bound->ai_addr);
        if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof(text))) {
            stage2d::log("Console: IPV4 server is listening on %s:%d", text, ntohs(sin->sin_port));
        } else {
            std::perror("inet_ntop");
        }
    } else {
        _isIpv6Server = true;
        const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(bound->ai_addr);
        if (::inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof(text))) {
            stage2d::log("Console: IPV6 server is listening on [%s]:%d", text, ntohs(sin6->sin6_port));
        } else {
            std::perror("inet_ntop");
        }
    }
    ::freeaddrinfo(results);
    if (!listenOnFileDescriptor(listenfd)) {
        ::close(listenfd);  // not taken over: do not leak it
        return false;
    }
    return true;
}

bool Console::listenOnFileDescriptor(int fd) {
    {
        std::lock_guard<std::mutex> lock(_serverMutex);
        if (_running.load() || _serverThread.joinable()) {
            stage2d::log("Console already started. 'stop' it before calling 'listen' again");
            return false;
        }
        _listenfd = fd;
        _endRequested.store(false);
        _running.store(true);
        _serverThread = std::thread([this] { serverLoop(); });
    }
    // From the first start on, logged lines reach the clients that ask for them.
    startLogRelay();
    return true;
}

void Console::stop() {
    std::thread server;
    {
        std::lock_guard<std::mutex> lock(_serverMutex);
        _endRequested.store(true);
        server = std::move(_serverThread);
    }
    // Joined outside the lock: the server thread takes it (for the upload
    // folder) while it serves a line.
    if (server.joinable()) server.join();
}

void Console::setBindAddress(const std::string& address) {
    std::lock_guard<std::mutex> lock(_serverMutex);
    _bindAddress = address;
}

int Console::getListeningPort() const {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (_listenfd < 0 || ::getsockname(_listenfd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
}

void Console::serverLoop() {
    t_servingConsole = this;
    _clients.clear();
    _inputs.clear();
    _outputs.clear();
    while (!_endRequested.load()) {
        std::vector<pollfd> fds;
        fds.reserve(_clients.size() + 1);
        fds.push_back(pollfd{_listenfd, POLLIN, 0});
        for (int client : _clients) {
            const short events = _outputs[client].hasPending() ? POLLIN | POLLOUT : POLLIN;
            fds.push_back(pollfd{client, events, 0});
        }
        const int ready = ::poll(fds.data(), fds.size(), kPollTimeoutMs);
        if (ready < 0) {
            if (errno != EINTR) stage2d::log("Abnormal error in poll()\n");
            continue;
        }
        if (ready > 0) {
            if (fds[0].revents & POLLIN) acceptClient();
            std::vector<int> toRemove;
            for (std::size_t i = 1; i < fds.size(); ++i) {
                const int client = fds[i].fd;
                if (fds[i].revents == 0) continue;
                if (std::find(_clients.begin(), _clients.end(), client) == _clients.end()) continue;
                if ((fds[i].revents & POLLOUT) && !_outputs[client].flush(client)) {
                    streamEnded(client);
                    toRemove.push_back(client);
                    continue;
                }
                if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[i].revents & POLLIN)) {
                    streamEnded(client);
                    toRemove.push_back(client);
                    continue;
                }
                if ((fds[i].revents & POLLIN) && !readClient(client)) toRemove.push_back(client);
            }
            for (int client : toRemove) closeClient(client);
        }
        sendReplies();
        std::vector<std::string> lines;
        if (tryTakeDebugStrings(lines)) {
            for (const std::string& line : lines) {
                for (int client : _clients) sendToConsole(client, line.data(), line.size());
            }
        }
        closeEndedOutputs();
    }
    _inputs.clear();  // unfinished uploads leave nothing behind
    _outputs.clear();
    for (int client : _clients) ::close(client);
    _clients.clear();
    {
        std::lock_guard<std::mutex> lock(_repliesMutex);
        _connections.clear();
        _replyBytes.clear();
        _overflowedConnections.clear();
    }
    ::close(_listenfd);
    _listenfd = -1;
    _running.store(false);
    t_servingConsole = nullptr;
}

void Console::closeEndedOutputs() {
    std::vector<int> ended;
    for (const auto& [client, output] : _outputs) {
        if (output.ended()) ended.push_back(client);
    }
    for (int client : ended) abortClient(client);
}

Console::ReplyAddress Console::replyAddress(int fd) const {
    std::lock_guard<std::mutex> lock(_repliesMutex);
    const auto it = _connections.find(fd);
    return ReplyAddress{fd, it == _connections.end() ? 0 : it->second};
}

void Console::sendReplyLater(const ReplyAddress& to, std::string text, bool thenPrompt) {
    if (to.connection == 0) return;
    std::lock_guard<std::mutex> lock(_repliesMutex);
    // Bounded before the server takes them too: replies made faster than
    // the server's passes would otherwise pile up here.
    std::size_t& waiting = _replyBytes[to.connection];
    if (waiting >= kMaxQueuedOutputBytes) {
        if (waiting != SIZE_MAX) _overflowedConnections.push_back(to.connection);
        waiting = SIZE_MAX;
        return;
    }
    waiting += text.size();
    _replies.push_back(LaterReply{to, std::move(text), thenPrompt});
}

void Console::sendReplies() {
    std::vector<LaterReply> replies;
    std::vector<std::uint64_t> overflowed;
    std::map<int, std::uint64_t> connections;
    {
        std::lock_guard<std::mutex> lock(_repliesMutex);
        replies.swap(_replies);
        overflowed.swap(_overflowedConnections);
        _replyBytes.clear();
        if (!replies.empty() || !overflowed.empty()) connections = _connections;
    }
    for (const LaterReply& reply : replies) {
        const auto open = connections.find(reply.to.fd);
        if (open == connections.end() || open->second != reply.to.connection) continue;
        sendToConsole(reply.to.fd, reply.text.data(), reply.text.size());
        if (reply.thenPrompt) sendPrompt(reply.to.fd);
    }
    for (const auto& [fd, connection] : connections) {
        if (std::find(overflowed.begin(), overflowed.end(), connection) != overflowed.end()) abortClient(fd);
    }
}

void Console::acceptClient() {
    const int client = ::accept4(_listenfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    if (_clients.size() >= kMaxClients) {
        ::close(client);
        return;
    }
    _clients.push_back(client);
    _inputs[client] = ConsoleClientInput{};
    _outputs[client] = ConsoleClientOutput{};
    {
        std::lock_guard<std::mutex> lock(_repliesMutex);
        _connections[client] = ++_lastConnection;
    }
    sendPrompt(client);
}

void Console::abortClient(int fd) {
    if (std::find(_clients.begin(), _clients.end(), fd) == _clients.end()) return;
    // A reset, not an orderly end: the end would wait behind the bytes the
    // client does not read, and the system would keep them for minutes.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
    _outputs.erase(fd);
    closeClient(fd);
}

void Console::closeClient(int fd) {
    auto it = std::find(_clients.begin(), _clients.end(), fd);
    if (it != _clients.end()) {
        _clients.erase(it);
        _inputs.erase(fd);
        // What the client can still take now goes out ("exit" after a reply);
        // the rest is dropped with the connection.
        const auto output = _outputs.find(fd);
        if (output != _outputs.end()) {
            output->second.flush(fd);
            _outputs.erase(output);
        }
        {
            std::lock_guard<std::mutex> lock(_repliesMutex);
            _connections.erase(fd);
        }
        ::close(fd);
    }
}

bool Console::readClient(int fd) {
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
        // The stream ended or failed: a half line is dropped unrun, an
        // upload's data ends there.
        streamEnded(fd);
        return false;
    }
    for (ssize_t i = 0; i < n; ++i) {
        auto it = _inputs.find(fd);
        if (it == _inputs.end()) return true;  // "exit" closed it
        takeByte(fd, it->second, chunk[i]);
    }
    return true;
}

void Console::streamEnded(int fd) {
    const auto it = _inputs.find(fd);
    if (it == _inputs.end() || !it->second.upload || it->second.upload->readingName()) return;
    // Data ends with a line feed or with the stream: the groups received so
    // far make the file.
    it->second.upload->finish();
    it->second.upload.reset();
}

void Console::takeByte(int fd, ConsoleClientInput& input, char byte) {
    if (input.upload) {
        takeUploadByte(fd, input, byte);
        return;
    }
    if (input.discarding) {
        if (byte == '\n') {
            input.discarding = false;
            sendText(fd, "Line too long!\n");
            sendPrompt(fd);
        }
        return;
    }
    if (input.line == "upload") {
        // The server reads an upload's line itself, as it arrives.
        input.line.clear();
        if (byte == ' ') {
            input.upload = std::make_unique<ConsoleUpload>();
        } else {
            sendText(fd, "upload: invalid args! Type 'help' for options\n");
            sendPrompt(fd);
        }
        return;
    }
    if (byte == '\n') {
        std::string line;
        line.swap(input.line);
        runLine(fd, line);  // may close the client: `input` is not used after it
        return;
    }
    input.line.push_back(byte);
    if (input.line.size() >= kLineBufferSize - 1) {
        // Longer than a line may be: refuse it and drop the rest of it.
        input.line.clear();
        input.discarding = true;
    }
}

void Console::takeUploadByte(int fd, ConsoleClientInput& input, char byte) {
    static const char kForbidden[] = ":/\\?%*<>\"|\r\n\t";
    ConsoleUpload& upload = *input.upload;
    if (upload.readingName()) {
        if (std::memchr(kForbidden, byte, sizeof(kForbidden) - 1) || byte == '\0') {
            // The rest of the line is read as a command.
            input.upload.reset();
            sendText(fd, "upload: invalid file name!\n");
            sendPrompt(fd);
            return;
        }
        if (byte != ' ') upload.name().push_back(byte);
        if (byte != ' ' && upload.name().size() < kLineBufferSize - 1) return;
        std::string folder;
        std::function<std::string()> source;
        {
            std::lock_guard<std::mutex> lock(_serverMutex);
            folder = _uploadFolder;
            if (folder.empty()) source = _uploadFolderSource;
        }
        if (folder.empty() && source) {
            // The first upload fixes the folder; the source runs outside the lock.
            folder = source();
            std::lock_guard<std::mutex> lock(_serverMutex);
            _uploadFolder = folder;
        }
        if (!upload.open(folder, fd)) {
            input.upload.reset();
            sendText(fd, "can't create file!\n");
            sendPrompt(fd);
        }
        return;
    }
    if (byte != '\n') {
        upload.addDataByte(byte, kMaxUploadBytes);
        return;
    }
    if (!upload.finish()) sendText(fd, upload.tooLarge() ? "upload: file too large!\n" : "can't create file!\n");
    input.upload.reset();
    sendPrompt(fd);
}

void Console::runLine(int fd, const std::string& line) {
    std::vector<std::string> pieces = split(line, ' ');
    if (pieces.empty()) {
        sendText(fd, kUnknownCommand);
        sendPrompt(fd);
        return;
    }
    std::string name = pieces[0];
    trim(name);
    Command command;
    if (copyCommand(name, command)) {
        std::string args;
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            if (i > 1) args += ' ';
            args += trim(pieces[i]);
        }
        command.dispatch(fd, args);
    } else {
        sendText(fd, kUnknownCommand);
    }
    if (std::find(_clients.begin(), _clients.end(), fd) != _clients.end()) sendPrompt(fd);
}

void Console::setUploadFolderSource(std::function<std::string()> writableFolder) {
    std::lock_guard<std::mutex> lock(_serverMutex);
    _uploadFolderSource = std::move(writableFolder);
}

}  // namespace stage2d
