/*
 * Runs a Python server as a child process, tied to it by two pipes. The constructor passes the
 * folder and any certificate paths as arguments, then blocks until the child prints its port, from
 * which url() builds addresses. The destructor closes the child's standard input as the signal to
 * stop, then reaps it. For https, makeSelfSignedCertificate() must have written its files first.
 */
#include "support/LoopbackServer.h"

#include "support/Paths.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace stage2d::test {

namespace {

// Waits for a command found through PATH, its output discarded. Gives the exit code, or -1 when it
// could not start or a signal ended it.
int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TestCertificate makeSelfSignedCertificate(const std::string& folder, const std::string& name) {
    TestCertificate certificate{folder + "/" + name + ".key", folder + "/" + name + ".pem",
                                folder + "/" + name + ".der"};
    // The second command converts the certificate that the first one writes, so the order matters.
    if (run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
             "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", certificate.keyPem,
             "-out", certificate.certPem}) != 0 ||
        run({"openssl", "x509", "-in", certificate.certPem, "-outform", "DER", "-out", certificate.certDer}) != 0) {
        throw std::runtime_error("openssl could not make a certificate");
    }
    return certificate;
}

LoopbackServer::LoopbackServer(const std::string& root, const TestCertificate* certificate)
    : _tls(certificate != nullptr) {
    std::vector<std::string> argv = {"/usr/bin/python3", (sourceDir() / "tests/support/loopback_server.py").string(),
                                     root};
    if (certificate != nullptr) {
        argv.push_back(certificate->certPem);
        argv.push_back(certificate->keyPem);
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int input[2];
    int output[2];
    // Close-on-exec keeps these ends out of other children: a stray copy of input[1] would hold
    // the server's standard input open after the destructor closes it.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const int failed = posix_spawn(&_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    _stdin = input[1];
    if (failed != 0) {
        ::close(output[0]);
        throw std::runtime_error("cannot start the loopback server");
    }
    std::string line;
    char c = 0;
    // If the child exits without printing, read() returns 0, as the parent's own copy of output[1]
    // is closed. The line stays empty, atoi gives 0, and that counts as a failed start.
    while (::read(output[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(output[0]);
    _port = std::atoi(line.c_str());
    if (_port <= 0) {
        throw std::runtime_error("the loopback server did not start");
    }
}

LoopbackServer::~LoopbackServer() {
    ::close(_stdin);
    // Allows 100 checks 20 ms apart, about two seconds, for the child to leave by itself before it
    // is killed.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(_pid, SIGKILL);
    ::waitpid(_pid, nullptr, 0);
}

std::string LoopbackServer::url(const std::string& path) const {
    return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port) + path;
}

}  // namespace stage2d::test
