#pragma once
// A real HTTP/HTTPS server for tests: tests/support/loopback_server.py (its
// routes are listed there) on 127.0.0.1 and a port the system picks, serving
// a folder under /files/. It stops by itself when the fixture goes (its
// standard input closes), so no server outlives a test.

#include <sys/types.h>
#include <string>

namespace stage2d::test {

// A self-signed certificate for 127.0.0.1 made with the openssl command:
// key and certificate as PEM, and the certificate again as DER.
struct TestCertificate {
    std::string keyPem;
    std::string certPem;
    std::string certDer;
};
TestCertificate makeSelfSignedCertificate(const std::string& folder, const std::string& name);

// With a certificate the server speaks https.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::string& root, const TestCertificate* certificate = nullptr);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return _port; }
    // "http://127.0.0.1:<port>" + path (or https).
    std::string url(const std::string& path) const;

private:
    pid_t _pid = -1;
    int _stdin = -1;
    int _port = 0;
    bool _tls = false;
};

}  // namespace stage2d::test
