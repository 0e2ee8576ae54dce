#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace stage2d::runtime {

class FileServer;
class RuntimeEngine;

// Connects the runtime to the engine's debug console: the console command
// "sendrequest" takes a JSON request from the development tool, which runs on
// the main thread and is answered on the same connection with the byte 0x01,
// the reply's length in decimal, ':' and the reply (compact JSON, members
// "cmd", "seq" when given, "body", "code").
//
// Requests come from outside: text that is not a JSON object, a "cmd" that is
// not a string, or a "path" or "files" entry of the wrong kind is ignored
// (no reply, or a reply without the action), never fatal. "remove" deletes
// only files below the file server's write folder (others are reported 2).
class ConsoleCommand {
public:
    // The process's object, over the process's runtime engine and file server.
    static ConsoleCommand* getInstance();
    // Stops the director's console, removes "sendrequest" from it and deletes
    // the process's object.
    static void purge();

    // An object over the given engine and server (tests).
    ConsoleCommand(RuntimeEngine& engine, FileServer& server);

    // Adds "sendrequest" to the director's console, and makes the console
    // (on the configured console port and bind address) and the file server
    // (on the upload port) listen; the file record is loaded.
    void init();
    // The console's callback (console thread): notes the asking connection
    // and queues the request for the main thread, where it runs; its reply
    // goes back through the console's server, which sends it on that
    // connection without blocking (nowhere when its client left, never to a
    // later client that got the same descriptor number; a client that leaves
    // its replies unread is closed). A request still queued when the object
    // goes is dropped.
    void onSendCommand(int client, const std::string& argument);

    // Runs one request; the reply's JSON text, or nothing when the request
    // gets no reply.
    std::optional<std::string> handleRequest(const std::string& text);
    // How "shutdownapp" ends the process (by default at once, status 0,
    // after ending the programs of the player's tasks).
    void setShutdown(std::function<void()> shutdown) { _shutdown = std::move(shutdown); }

    // 0x01, the length in decimal, ':' and the text.
    static std::string frameReply(const std::string& json);

private:
    RuntimeEngine& _engine;
    FileServer& _server;
    std::function<void()> _shutdown;
    // Expires with the object; queued requests hold a weak reference.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

}  // namespace stage2d::runtime
