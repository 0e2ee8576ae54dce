/*
 * Each client is served on its own thread, which cuts the incoming bytes into requests and sends
 * one complete answer for each. The constructor binds and listens before it starts the accepting
 * thread, so clients can connect as soon as it returns. The accepting thread records each
 * connection and its thread under the mutex, and the destructor uses those records to wake and
 * join them all.
 */
#pragma once
// A plain HTTP/1.1 file server on 127.0.0.1 for benchmarks that fetch a great
// many small files: a thread per connection, connections kept alive, GET of
// "/files/<path>" answered with the file below the root (404 otherwise). The
// tests' loopback server answers a few hundred requests a second on a busy
// machine; a hot update of 150,000 assets needs far more. Stops (and joins
// its threads) when it goes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace stage2d::bench {

class BenchFileServer {
public:
    explicit BenchFileServer(std::string root) : _root(std::move(root)) {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0 here, so the system picks a free one; getsockname then reads it back
        // for url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_listener, 128) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        _port = ntohs(address.sin_port);
        _acceptor = std::thread([this] { acceptConnections(); });
    }

    ~BenchFileServer() {
        // Set before the shutdown, because a failed accept only sends the loop back to test this
        // flag.
        _stopping = true;
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _acceptor.join();
        // With the accepting thread joined, neither list can grow any more. The shutdown wakes a
        // recv that waits on an idle kept-alive client; without it the join below could block.
        std::lock_guard<std::mutex> lock(_mutex);
        for (int connection : _connections) {
            ::shutdown(connection, SHUT_RDWR);
        }
        for (std::thread& thread : _threads) {
            thread.join();
        }
    }

    BenchFileServer(const BenchFileServer&) = delete;
    BenchFileServer& operator=(const BenchFileServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

private:
    void acceptConnections() {
        while (!_stopping) {
            const int connection = ::accept(_listener, nullptr, nullptr);
            if (connection < 0) {
                continue;
            }
            std::lock_guard<std::mutex> lock(_mutex);
            _connections.push_back(connection);
            _threads.emplace_back([this, connection] { serve(connection); });
        }
    }

    void serve(int connection) {
        std::string pending;
        char buffer[8192];
        while (!_stopping) {
            // A request may arrive in pieces, or several may arrive at once, so recv runs only
            // when pending holds no complete one.
            const auto end = pending.find("\r\n\r\n");
            if (end == std::string::npos) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                pending.append(buffer, static_cast<size_t>(got));
                continue;
            }
            const std::string request = pending.substr(0, end);
            pending.erase(0, end + 4);
            const auto firstSpace = request.find(' ');
            const auto secondSpace = request.find(' ', firstSpace + 1);
            // In "GET /files/small/7.bin HTTP/1.1" the spaces are at 3 and 22, which gives the 18
            // characters from position 4.
            const std::string path = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);
            std::string body;
            bool found = false;
            if (path.rfind("/files/", 0) == 0 && path.find("..") == std::string::npos) {
                // Dropping 6 characters keeps the slash: "/files/small/7.bin" becomes the root
                // plus "/small/7.bin".
                std::ifstream file(_root + path.substr(6), std::ios::binary);
                if (file) {
                    body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
                    found = true;
                }
            }
            // The connection stays open after the answer, so the length is what tells the client
            // where the body ends; a 404 sends 0.
            const std::string answer = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the process.
            if (::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) {
                break;
            }
        }
        ::close(connection);
    }

    std::string _root;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _acceptor;
    std::mutex _mutex;
    std::vector<int> _connections;
    std::vector<std::thread> _threads;
};

}  // namespace stage2d::bench
