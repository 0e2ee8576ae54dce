#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace stage2d {
class Scheduler;
}

namespace stage2d::test {

// A fresh folder below the system's temporary folder, removed with everything
// in it when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // Without a trailing "/".
    const std::string& path() const { return _path; }
    // Writes a file below the folder, creating the folders on the way.
    std::string write(const std::string& relative, const std::string& content) const;

private:
    std::string _path;
};

std::string readWholeFile(const std::string& path);
bool pathExists(const std::string& path);

// A self-signed certificate for 127.0.0.1 made with the openssl command:
// key and certificate as PEM, and the certificate again as DER.
struct TestCertificate {
    std::string keyPem;
    std::string certPem;
    std::string certDer;
};
TestCertificate makeSelfSignedCertificate(const std::string& folder, const std::string& name);

// The loopback server of tests/engine/network/loopback_server.py (its routes
// are listed there), on 127.0.0.1 and an ephemeral port, serving `root` under
// /files/. With a certificate it speaks https. It stops when the object goes.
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

// Runs scheduler ticks until the condition holds or the time is up; true when
// it held.
bool pumpUntil(Scheduler& scheduler, const std::function<bool()>& condition, double seconds = 20.0);
// Runs ticks for the given time.
void pumpFor(Scheduler& scheduler, double seconds);

}  // namespace stage2d::test
