/*
 * Puts a JSON command channel on the debug console. A request arrives on the console's thread in
 * onSendCommand, which notes who asked and posts the work to the engine thread. There
 * handleRequest parses it, acts through the runtime, the file server or FileUtils and builds the
 * reply, and frameReply wraps that for the console to send. init has to run before requests can
 * come in, and purge takes the command out of the console before the object goes.
 */
#include "app/runtime/ConsoleCommand.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>

#include "app/runtime/FileServer.h"
#include "app/runtime/RuntimeAddress.h"
#include "app/runtime/RuntimeEngine.h"
#include "app/runtime/RuntimeProtocol.h"
#include "app/shell/ConfigParser.h"
#include "app/shell/TaskRunner.h"
#include "core/base/Console.h"
#include "core/base/EngineThreadQueue.h"
#include "foundation/formats/JsonDocument.h"
#include "network/ConfinedPath.h"
#include "platform/FileUtils.h"
#include "scene/director/Director.h"

namespace stage2d::runtime {

namespace {

// Made by the first getInstance and deleted by purge; a getInstance after that makes a new object.
ConsoleCommand* s_instance = nullptr;

using Handler = void (RuntimeProtocol::*)(const rapidjson::Document&, rapidjson::Document&);

// Copies the text into the reply's allocator, so the value may outlive the string it came from,
// such as a temporary or a loop variable. The explicit length keeps zero bytes inside the text.
rapidjson::Value stringValue(const std::string& text, rapidjson::Document::AllocatorType& allocator) {
    return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

// The request's string member, or null when it is absent or not a string.
const rapidjson::Value* stringMember(const rapidjson::Document& request, const char* name) {
    // FindMember needs an object, which handleRequest has checked before it calls this. The result
    // points into the request and lives no longer than it.
    const auto member = request.FindMember(name);
    return member != request.MemberEnd() && member->value.IsString() ? &member->value : nullptr;
}

}  // namespace

ConsoleCommand* ConsoleCommand::getInstance() {
    if (s_instance == nullptr)
        s_instance = new ConsoleCommand(*RuntimeEngine::getInstance(), *FileServer::getInstance());
    return s_instance;
}

void ConsoleCommand::purge() {
    // The director is fetched only when there is one, so the object can also be purged after the
    // director has gone.
    if (Director::hasInstance()) {
        if (Console* console = Director::getInstance()->getConsole()) {
            console->stop();
            // The command calls into the object deleted below.
            console->delCommand("sendrequest");
        }
    }
    delete s_instance;
    s_instance = nullptr;
}

ConsoleCommand::ConsoleCommand(RuntimeEngine& engine, FileServer& server)
    : _engine(engine), _server(server), _shutdown([] {
          // Ends at once, but no task program outlives the player.
          player::TaskRunner::endAllPrograms();
          // _Exit runs no exit handlers or static destructors and need not write out buffered
          // stdio, so the streams are flushed first.
          std::fflush(nullptr);
          std::_Exit(0);
      }) {}

void ConsoleCommand::init() {
    Console* console = Director::getInstance()->getConsole();
    ConfigParser* parser = ConfigParser::getInstance();
    // Added before the console listens, so the first client already finds the command. The
    // director must have its console by now.
    console->addCommand(
        Console::Command("sendrequest", "send command to runtime.Args[json format]",
                         [this](int client, const std::string& argument) { onSendCommand(client, argument); }));
    console->setBindAddress(parser->getBindAddress());
    console->listenOnTCP(parser->getConsolePort());
    // The address has to be set before listenOnTCP, which reads it once when it binds.
    _server.setBindAddress(parser->getBindAddress());
    _server.listenOnTCP(parser->getUploadPort());
    _server.readResFileFinfo();
}

void ConsoleCommand::onSendCommand(int client, const std::string& argument) {
    // Taken here, on the console's thread, where `client` is surely the
    // asking connection: by the time the reply is made the console may have
    // closed that descriptor and a new client may have its number.
    Console* console = Director::getInstance()->getConsole();
    const Console::ReplyAddress asker = console != nullptr ? console->replyAddress(client) : Console::ReplyAddress{};
    // The object is destroyed on the main thread too, so a request that
    // finds it alive there keeps it for the whole request.
    std::weak_ptr<int> alive = _alive;
    // The engine-thread queue, not the director's scheduler read here: a
    // script may give the director another scheduler meanwhile, and the end
    // of the game closes the queue, so nothing lands on a scheduler that went.
    postToEngineThread([this, alive, asker, argument] {
        // Until this test has passed, `this` may point to a deleted object, so nothing of the
        // object may be used above it.
        if (alive.expired()) return;
        const std::optional<std::string> reply = handleRequest(argument);
        // The director is looked up again because it may have gone while the request was queued.
        if (!reply || !Director::hasInstance()) return;
        // The console's server sends it without blocking (this thread never
        // waits for a client that does not read), with no prompt after it.
        if (Console* console = Director::getInstance()->getConsole()) {
            console->sendReplyLater(asker, frameReply(*reply), false);
        }
    });
}

std::string ConsoleCommand::frameReply(const std::string& json) {
    // Example: {"cmd":"getIP"} is 15 bytes long, so the frame is the byte 0x01, then 15:, then the
    // text. The length counts bytes of the JSON alone, not the prefix.
    std::string framed(1, '\x01');
    framed.append(std::to_string(json.size())).append(1, ':').append(json);
    return framed;
}

// Builds the reply in the order cmd, seq, body, code; hasBody and hasCode decide about the last
// two. Example: {"cmd":"getversion","seq":7} is answered with "cmd" and "seq":7 as sent, a "body"
// holding "version", and "code":0.
std::optional<std::string> ConsoleCommand::handleRequest(const std::string& text) {
    rapidjson::Document request;
    formats::readJsonDocument(request, text);
    if (!request.IsObject()) return std::nullopt;
    const rapidjson::Value* commandValue = stringMember(request, "cmd");
    if (commandValue == nullptr) return std::nullopt;
    const std::string command(commandValue->GetString(), commandValue->GetStringLength());

    rapidjson::Document reply;
    reply.SetObject();
    auto& allocator = reply.GetAllocator();
    reply.AddMember("cmd", stringValue(command, allocator), allocator);
    const auto seq = request.FindMember("seq");
    // Copied with the reply's allocator and whatever its JSON type, so a number comes back as a
    // number and a string as a string.
    if (seq != request.MemberEnd()) reply.AddMember("seq", rapidjson::Value(seq->value, allocator), allocator);

    rapidjson::Value body(rapidjson::kObjectType);
    bool hasBody = false;
    bool hasCode = true;
    const rapidjson::Value* path = stringMember(request, "path");

    // Commands passed on to RuntimeProtocol through member pointers. A further one needs a row
    // here and a handler with the same signature.
    static const std::pair<const char*, Handler> kRuntimeCommands[] = {
        {"start-logic", &RuntimeProtocol::onStartLogic},
        {"clearcompile", &RuntimeProtocol::onClearCompile},
        {"precompile", &RuntimeProtocol::onPrecompile},
        {"reload", &RuntimeProtocol::onReload},
    };
    bool runtimeCommand = false;
    for (const auto& [name, handler] : kRuntimeCommands) {
        if (command != name) continue;
        runtimeCommand = true;
        // The handler is given the reply itself, so no body or code is added to it below.
        hasCode = false;
        RuntimeProtocol* runtime = _engine.getRuntime();
        // Such a command may come before a runtime was set up, so one is made on demand. If there
        // is still none, the reply holds just cmd and seq.
        if (runtime == nullptr) {
            _engine.setupRuntime();
            runtime = _engine.getRuntime();
        }
        if (runtime != nullptr) (runtime->*handler)(request, reply);
    }
    if (runtimeCommand) {
        // Handled above.
    } else if (command == "getversion") {
        body.AddMember("version", stringValue(RuntimeEngine::getRuntimeVersion(), allocator), allocator);
        hasBody = true;
    } else if (command == "getfileinfo") {
        // entries() returns a copy, so the record's lock is free while the body is built and the
        // write worker can go on adding.
        for (const auto& [name, time] : _server.getFileInfo().entries()) {
            body.AddMember(stringValue(name, allocator), stringValue(time, allocator), allocator);
        }
        hasBody = true;
    } else if (command == "getEntryfile") {
        body.AddMember("entryfile", stringValue(ConfigParser::getInstance()->getEntryFile(), allocator), allocator);
        hasBody = true;
    } else if (command == "getIP") {
        body.AddMember("IP", stringValue(getIPAddress(), allocator), allocator);
        hasBody = true;
    } else if (command == "remove") {
        const auto files = request.FindMember("files");
        // The body lists only names that were not deleted: 1 for a file that is not there, 2 for
        // one refused or not removable. Example: if "a.lua" is deleted and "b.lua" is missing, the
        // body is {"b.lua":1}; an empty body means nothing went wrong.
        if (files != request.MemberEnd() && files->value.IsArray()) {
            hasBody = true;
            FileUtils* fileUtils = FileUtils::getInstance();
            for (const rapidjson::Value& entry : files->value.GetArray()) {
                if (!entry.IsString()) continue;
                const std::string name(entry.GetString(), entry.GetStringLength());
                // Tells a runtime that exists already; a removal does not set one up.
                if (RuntimeProtocol* runtime = _engine.getRuntime()) runtime->onRemove(name);
                const std::string fullPath = _server.getWritePath() + name;
                // The first test judges the name by itself, the second the joined path against the
                // write folder. Both must pass before the disk is touched.
                if (!network::isConfinedRelativePath(name) ||
                    !network::staysInsideFolder(_server.getWritePath(), fullPath)) {
                    body.AddMember(stringValue(name, allocator), rapidjson::Value(2), allocator);
                    continue;
                }
                if (fileUtils->isFileExist(fullPath)) {
                    if (!fileUtils->removeFile(fullPath))
                        body.AddMember(stringValue(name, allocator), rapidjson::Value(2), allocator);
                } else {
                    body.AddMember(stringValue(name, allocator), rapidjson::Value(1), allocator);
                }
                // Asked again after the attempt: the record loses the name when the file was
                // deleted or was missing already, and keeps it when the deletion failed.
                if (!fileUtils->isFileExist(fullPath)) _server.removeResFileInfo(name);
            }
        }
    } else if (command == "shutdownapp") {
        // The default function does not return. The empty result matters for one given to
        // setShutdown that does.
        _shutdown();
        return std::nullopt;
    } else if (command == "getplatform") {
        body.AddMember("platform", "MAC", allocator);
        hasBody = true;
    } else if (command == "usewritablepath") {
        // Nothing to do: the write folder is always searched first.
    } else if (command == "workdir" || command == "writablePath") {
        if (path != nullptr) {
            const std::string folder(path->GetString(), path->GetStringLength());
            if (command == "workdir") {
                FileUtils::getInstance()->setDefaultResourceRootPath(folder);
            } else {
                FileUtils::getInstance()->setWritablePath(folder);
            }
            body.AddMember("path", stringValue(folder, allocator), allocator);
            hasBody = true;
        }
    } else {
        // An unknown command is still answered, with cmd and seq but no code.
        hasCode = false;
    }
    // AddMember moves the value and leaves `body` null, so it must be complete by now.
    if (hasBody) reply.AddMember("body", body, allocator);
    if (hasCode) reply.AddMember("code", 0, allocator);

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    reply.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace stage2d::runtime
