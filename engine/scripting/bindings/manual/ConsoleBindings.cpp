#include "scripting/bindings/manual/ConsoleBindings.h"

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/base/Console.h"
#include "foundation/base/Value.h"
#include "scene/director/Director.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/tolua/CollectorPause.h"

namespace stage2d::bindings {

namespace {

// Count message 4 of the hand-written functions.
int wrongCount(lua_State* L, const char* scriptName, int argc, int expected) {
    return luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d", scriptName, argc, expected);
}

// @script cc.Console:wait
//   obj:wait(seconds: integer)
//   Blocks the program for that many seconds (the frames stop meanwhile).
// Blocks the calling thread (normally the engine's) for that many seconds;
// zero, a negative count or a value that is no number returns at once.
int consoleWait(lua_State* L) {
    receiver<Console>(L, "cc.Console", "lua_stage2d_Console_wait");
    const int argc = lua_gettop(L) - 1;
    if (argc != 1) return wrongCount(L, "cc.Console:wait", argc, 1);
    int seconds = 0;
    if (luaval_to_int32(L, 2, &seconds, "cc.Console:wait") && seconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    return 0;
}

// @script cc.Console:send
//   obj:send(fd: integer, text: string)
//   Writes the text to the console client of that socket (the fd a command handler receives).
// Writes the text to a client's socket; a closed peer never raises SIGPIPE,
// and the outcome is not reported.
int consoleSend(lua_State* L) {
    receiver<Console>(L, "cc.Console", "lua_stage2d_Console_send");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) return wrongCount(L, "cc.Console:send", argc, 2);
    int fd = -1;
    size_t length = 0;
    const char* text = lua_isstring(L, 3) ? lua_tolstring(L, 3, &length) : nullptr;
    if (luaval_to_int32(L, 2, &fd, "cc.Console:send") && text != nullptr && fd >= 0) {
        static_cast<void>(::send(fd, text, length, MSG_NOSIGNAL));
    }
    return 0;
}

// The console's server thread runs command callbacks; the script handler
// must run on the engine thread, so the callback queues the call, with copies
// of its arguments, as the built-in commands queue their work: it runs at a
// scheduler tick, and waits while the director is paused or stopped. The
// director stops its console before it goes, so it outlives every callback.
// A client that left before its command ran may have handed its descriptor
// number on to the next one: the handler then gets -1, which send ignores,
// and never writes to a stranger.
Console::Command::Callback scriptCallback(Director* director, Console* console, ScriptHandlerMgr::HandlerType type) {
    return [director, console, type](int fd, const std::string& args) {
        const Console::ReplyAddress client = console->replyAddress(fd);
        director->queueInEngineThread([console, type, client, args](Director*) {
            LuaEngine* engine = LuaEngine::existingInstance();
            ScriptHandlerMgr* registry = ScriptHandlerMgr::existingInstance();
            const int handler = registry != nullptr ? registry->getObjectHandler(console, type) : 0;
            if (engine == nullptr || handler == 0) return;
            const bool present =
                client.connection != 0 && console->replyAddress(client.fd).connection == client.connection;
            LuaStack* stack = engine->getLuaStack();
            const CollectorPause pause(stack->getState());
            stack->pushInt(present ? client.fd : -1);
            stack->pushString(args.c_str(), static_cast<int>(args.size()));
            stack->executeFunctionByHandler(handler, 2);
        });
    };
}

// @script cc.Console:addCommand
//   obj:addCommand(command: {name = string, help = string}, handler: function) -> self
//   calls handler(fd: integer, args: string)
//   A command of the director's console (cc.Director:getInstance():getConsole(), listening after
//   listenOnTCP(port)); the handler runs on the main thread with the client's socket and the rest of the
//   command line, at the next tick of the scheduler (not while the director is paused or stopped). The fd
//   is -1 when the client left before the handler ran. Another console adds nothing.
// addCommand({name = ..., help = ...}, handler): a table that does not
// convert adds nothing. Only the director's console takes script commands:
// their calls travel through its director.
int consoleAddCommand(lua_State* L) {
    auto* self = receiver<Console>(L, "cc.Console", "lua_stage2d_Console_addCommand");
    const int argc = lua_gettop(L) - 1;
    if (argc != 2) return wrongCount(L, "cc.Console:addCommand", argc, 2);
    lua_settop(L, 3); /* self command handler */
    Director* director = Director::hasInstance() ? Director::getInstance() : nullptr;
    if (director == nullptr || director->getConsole() != self) return 1;
    bool raised = false;
    {
        ValueMap command;
        // Reading the table may run a script metamethod: protected, so an
        // error never long-jumps over the map.
        if (protectedConversion(L, 2, raised, [&command](lua_State* S, int i) {
                return luaval_to_ccvaluemap(S, i, &command, "cc.Console:addCommand");
            })) {
            const auto field = [&command](const char* key) {
                const auto found = command.find(key);
                return found != command.end() ? found->second.asString() : std::string();
            };
            const int handler = toluafix_ref_function(L, 3, 0);
            const auto type = ScriptHandlerMgr::getInstance()->addCustomHandler(self, handler);
            self->addCommand(Console::Command(field("name"), field("help"), scriptCallback(director, self, type)));
        }
    }
    if (raised) return lua_error(L); /* the message is on top */
    lua_pushvalue(L, 1);             /* self command handler self */
    return 1;
}

}  // namespace

void storeConsoleFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.Console",
                        {{"wait", consoleWait}, {"send", consoleSend}, {"addCommand", consoleAddCommand}});
}

}  // namespace stage2d::bindings
