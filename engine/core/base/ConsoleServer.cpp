// The console's server: a listening socket and its clients multiplexed with
// poll (no descriptor limit), one line per ready client, log lines relayed
// between commands. Every send goes out with MSG_NOSIGNAL, so a client that
// went away never raises a broken-pipe signal.

#include "core/base/Console.h"

#include "foundation/base/Base64.h"
#include "foundation/base/Log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace stage2d {

namespace {

constexpr int kPollTimeoutMs = 16;
constexpr std::size_t kLineBufferSize = 512;
const char kUnknownCommand[] = "Unknown command. Type 'help' for options\n";

void sendText(int fd, const char* text) { Console::sendToConsole(fd, text, std::strlen(text)); }

// One byte; false at the end of the stream or on an error (EINTR retried).
bool readByte(int fd, char* byte, bool* failed) {
    for (;;) {
        const ssize_t n = ::recv(fd, byte, 1, 0);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        *failed = n < 0;
        return false;
    }
}

}  // namespace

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
    _clients.clear();
    while (!_endRequested.load()) {
        std::vector<pollfd> fds;
        fds.reserve(_clients.size() + 1);
        fds.push_back(pollfd{_listenfd, POLLIN, 0});
        for (int client : _clients) fds.push_back(pollfd{client, POLLIN, 0});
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
                int waiting = 0;
                if ((fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[i].revents & POLLIN)) {
                    toRemove.push_back(client);
                    continue;
                }
                if (::ioctl(client, FIONREAD, &waiting) == 0 && waiting == 0) {
                    // Readable with nothing to read: the peer closed.
                    toRemove.push_back(client);
                    continue;
                }
                if (!handleClientLine(client)) toRemove.push_back(client);
            }
            for (int client : toRemove) {
                auto it = std::find(_clients.begin(), _clients.end(), client);
                if (it != _clients.end()) {
                    _clients.erase(it);
                    ::close(client);
                }
            }
        }
        sendReplies();
        std::vector<std::string> lines;
        if (tryTakeDebugStrings(lines)) {
            for (const std::string& line : lines) {
                for (int client : _clients) sendToConsole(client, line.data(), line.size());
            }
        }
    }
    for (int client : _clients) ::close(client);
    _clients.clear();
    ::close(_listenfd);
    _listenfd = -1;
    _running.store(false);
}

void Console::sendReplyLater(int fd, std::string text) {
    std::lock_guard<std::mutex> lock(_repliesMutex);
    _replies.emplace_back(fd, std::move(text));
}

void Console::sendReplies() {
    std::vector<std::pair<int, std::string>> replies;
    {
        std::lock_guard<std::mutex> lock(_repliesMutex);
        replies.swap(_replies);
    }
    for (const auto& [fd, text] : replies) {
        if (std::find(_clients.begin(), _clients.end(), fd) == _clients.end()) continue;
        sendToConsole(fd, text.data(), text.size());
        sendPrompt(fd);
    }
}

void Console::acceptClient() {
    const int client = ::accept4(_listenfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    _clients.push_back(client);
    sendPrompt(client);
}

void Console::closeClient(int fd) {
    auto it = std::find(_clients.begin(), _clients.end(), fd);
    if (it != _clients.end()) {
        _clients.erase(it);
        ::close(fd);
    }
}

ssize_t Console::readPrefix(int fd, char* buffer, std::size_t maxBytes, bool* more) {
    *more = false;
    std::size_t count = 0;
    while (count < maxBytes) {
        char byte = 0;
        bool failed = false;
        if (!readByte(fd, &byte, &failed)) return failed ? -1 : 0;
        buffer[count] = byte;
        if (byte == '\n') return static_cast<ssize_t>(count);
        ++count;
    }
    *more = true;
    return static_cast<ssize_t>(count);
}

ssize_t Console::readLine(int fd, char* buffer, std::size_t size) {
    std::size_t count = 0;
    while (count + 1 < size) {
        char byte = 0;
        bool failed = false;
        if (!readByte(fd, &byte, &failed)) {
            buffer[count] = '\0';
            return failed ? -1 : 0;
        }
        if (byte == '\n') {
            buffer[count] = '\0';
            return static_cast<ssize_t>(count);
        }
        buffer[count++] = byte;
    }
    buffer[count] = '\0';
    return static_cast<ssize_t>(count);
}

bool Console::handleClientLine(int fd) {
    char buffer[kLineBufferSize] = {};
    bool more = false;
    const ssize_t prefix = readPrefix(fd, buffer, 6, &more);
    if (prefix < 0) return false;
    if (prefix == 0 && !more && buffer[0] != '\n') return false;  // the stream ended
    if (more && std::memcmp(buffer, "upload", 6) == 0) {
        char byte = 0;
        bool failed = false;
        if (!readByte(fd, &byte, &failed)) return false;
        if (byte == ' ') {
            commandUpload(fd);
        } else {
            sendText(fd, "upload: invalid args! Type 'help' for options\n");
        }
        sendPrompt(fd);
        return true;
    }
    std::string line;
    if (more) {
        const ssize_t rest = readLine(fd, buffer + 6, kLineBufferSize - 6);
        if (rest < 0) {
            sendPrompt(fd);
            sendText(fd, "Unknown error!\n");
            return false;
        }
        line.assign(buffer, 6 + static_cast<std::size_t>(rest));
        if (static_cast<std::size_t>(rest) + 1 >= kLineBufferSize - 6) {
            // Longer than a line may be: refuse it and drop the rest of it.
            char byte = 0;
            bool failed = false;
            while (readByte(fd, &byte, &failed) && byte != '\n') {}
            sendText(fd, "Line too long!\n");
            sendPrompt(fd);
            return !failed;
        }
    } else {
        line.assign(buffer, static_cast<std::size_t>(prefix));
    }

    std::vector<std::string> pieces = split(line, ' ');
    if (pieces.empty()) {
        sendText(fd, kUnknownCommand);
        sendPrompt(fd);
        return true;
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
    return true;
}

void Console::setUploadFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(_serverMutex);
    _uploadFolder = folder;
}

void Console::commandUpload(int fd) {
    static const char kForbidden[] = ":/\\?%*<>\"|\r\n\t";
    std::string name;
    bool failed = false;
    while (name.size() < kLineBufferSize - 1) {
        char byte = 0;
        if (!readByte(fd, &byte, &failed)) break;
        if (std::memchr(kForbidden, byte, sizeof(kForbidden) - 1) || byte == '\0') {
            sendText(fd, "upload: invalid file name!\n");
            return;
        }
        if (byte == ' ') break;
        name.push_back(byte);
    }
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(_serverMutex);
        folder = _uploadFolder;
    }
    // The name never leaves the folder: no separators (refused above), no
    // "." or "..", and the final open refuses a symbolic link.
    if (folder.empty() || name.empty() || name == "." || name == "..") {
        sendText(fd, "can't create file!\n");
        return;
    }
    const int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        sendText(fd, "can't create file!\n");
        return;
    }
    // The data goes to a temporary file that replaces the target only once
    // the whole line has arrived within the size cap.
    const std::string temporary = "." + name + ".upload-" + std::to_string(::getpid()) + "-" + std::to_string(fd);
    const int out = ::openat(dirfd, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(dirfd);
        sendText(fd, "can't create file!\n");
        return;
    }
    bool complete = false;
    bool tooLarge = false;
    std::size_t written = 0;
    for (;;) {
        char group[4] = {};
        bool more = false;
        const ssize_t n = readPrefix(fd, group, 4, &more);
        if (!more) {
            // A line feed ended the data (its incomplete group is dropped);
            // the end of the stream or an error leaves the upload incomplete.
            complete = n >= 0 && std::memchr(group, '\n', static_cast<std::size_t>(n) + 1) != nullptr;
            break;
        }
        unsigned char* decoded = nullptr;
        const int length = base64Decode(reinterpret_cast<const unsigned char*>(group), 4, &decoded);
        if (length > 0 && !tooLarge) {
            written += static_cast<std::size_t>(length);
            if (written > kMaxUploadBytes) {
                tooLarge = true;
            } else if (::write(out, decoded, static_cast<std::size_t>(length)) != length) {
                tooLarge = true;  // a failed write is as good as a refused one
            }
        }
        std::free(decoded);
    }
    ::close(out);
    if (complete && !tooLarge) {
        // A symbolic link in the target's place is replaced, never followed.
        if (::renameat(dirfd, temporary.c_str(), dirfd, name.c_str()) != 0) {
            ::unlinkat(dirfd, temporary.c_str(), 0);
            sendText(fd, "can't create file!\n");
        }
    } else {
        ::unlinkat(dirfd, temporary.c_str(), 0);
        if (tooLarge) sendText(fd, "upload: file too large!\n");
    }
    ::close(dirfd);
}

}  // namespace stage2d
