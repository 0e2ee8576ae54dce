/*
 * Keeps a console's table of named commands, matches argument text to sub-commands, queues log
 * lines for clients and formats replies. The table methods lock _commandsMutex, and copyCommand
 * and copyCommands hand out copies so that callbacks and listings can run without it. Formatted
 * replies go from printToConsole to sendToConsole, which leaves them to queueOnServerThread when
 * that accepts them and otherwise writes to the socket. Log lines pass from relayLogLine through
 * log into a bounded queue that tryTakeDebugStrings empties. The prompt and the relay target are
 * shared by the whole process.
 */
#include "core/base/Console.h"

#include "foundation/base/Log.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace stage2d {

namespace {

constexpr std::size_t kSendChunk = 512;
constexpr std::size_t kPrintBufferSize = 16386;

// The prompt is shared by every console; read by the server thread, set by
// scripts, hence the lock.
std::mutex g_promptMutex;
std::string g_prompt = "> ";

std::atomic<Console*> g_relayConsole{nullptr};

// The cast matters: isspace is undefined for negative values, which bytes above 0x7F become where
// char is signed.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// --- Command ---------------------------------------------------------------

Console::Command::Command(const std::string& name, const std::string& help) : _name(name), _help(help) {}

Console::Command::Command(const std::string& name, const std::string& help, const Callback& callback)
    : _name(name), _help(help), _callback(callback) {}

void Console::Command::addSubCommand(const Command& subCommand) { _subCommands[subCommand._name] = subCommand; }

Console::Command* Console::Command::getSubCommand(const std::string& name) {
    auto it = _subCommands.find(name);
    return it == _subCommands.end() ? nullptr : &it->second;
}

const Console::Command* Console::Command::getSubCommand(const std::string& name) const {
    auto it = _subCommands.find(name);
    return it == _subCommands.end() ? nullptr : &it->second;
}

void Console::Command::delSubCommand(const std::string& name) { _subCommands.erase(name); }

void Console::Command::sendHelp(int fd, const std::string& /*args*/) const {
    if (!_help.empty()) printToConsole(fd, "%s\n", _help.c_str());
    if (!_subCommands.empty()) sendCommandList(fd, _subCommands, "");
}

void Console::Command::dispatch(int fd, const std::string& args) const {
    // The key is the first word; a text that starts with a space (or has
    // none) is its own key, so it matches no sub-command by accident.
    std::string key = args;
    std::size_t space = args.find(' ');
    if (space != std::string::npos && space != 0) key = args.substr(0, space);

    if (key == "help" || key == "-h") {
        sendHelp(fd, args);
        return;
    }
    // For "add 5" the key is "add", and that sub-command's callback receives "add 5" whole. Its
    // callback is called directly, not through dispatch, so "add help" also goes to the callback
    // and deeper sub-commands are not looked up. A sub-command without a callback does nothing;
    // the parent's callback does not step in.
    if (const Command* sub = getSubCommand(key)) {
        if (sub->_callback) sub->_callback(fd, args);
        return;
    }
    if (_callback) _callback(fd, args);
}

// --- Console -----------------------------------------------------------------

Console::Console() {
    // The callback captures this, so a copy of the record must not be run once the console is
    // gone.
    addCommand(Command("exit", "Close connection to the console. Args: [-h | help | ]",
                       [this](int fd, const std::string&) { closeClient(fd); }));
    addCommand(Command("help", "Print this message. Args: [ ]", [this](int fd, const std::string&) {
        // Lists a copy, so the table lock is not held while the text is sent.
        sendCommandList(fd, copyCommands(), "\nAvailable commands:\n");
    }));
    // The server reads upload lines itself; this entry serves the help listing.
    addCommand(Command("upload", "upload file. Args: [filename base64_encoded_data]", [](int, const std::string&) {}));
}

Console::~Console() {
    stop();
    // Must finish before the members are destroyed, since another thread may be inside log on this
    // console until the relay is removed.
    stopLogRelay();
}

void Console::addCommand(const Command& command) {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    _commands[command.getName()] = command;
}

void Console::addSubCommand(const std::string& commandName, const Command& subCommand) {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    auto it = _commands.find(commandName);
    if (it != _commands.end()) it->second.addSubCommand(subCommand);
}

void Console::addSubCommand(Command& command, const Command& subCommand) {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    command.addSubCommand(subCommand);
}

// The lock covers the lookup only, not later use of the pointer. To run a record while other
// threads may change the table, take it with copyCommand.
Console::Command* Console::getCommand(const std::string& name) {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    auto it = _commands.find(name);
    return it == _commands.end() ? nullptr : &it->second;
}

Console::Command* Console::getSubCommand(const std::string& commandName, const std::string& subCommandName) {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    auto it = _commands.find(commandName);
    return it == _commands.end() ? nullptr : it->second.getSubCommand(subCommandName);
}

Console::Command* Console::getSubCommand(Command& command, const std::string& subCommandName) {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    return command.getSubCommand(subCommandName);
}

void Console::delCommand(const std::string& name) {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    _commands.erase(name);
}

void Console::delSubCommand(const std::string& commandName, const std::string& subCommandName) {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    auto it = _commands.find(commandName);
    if (it != _commands.end()) it->second.delSubCommand(subCommandName);
}

void Console::delSubCommand(Command& command, const std::string& subCommandName) {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    command.delSubCommand(subCommandName);
}

bool Console::copyCommand(const std::string& name, Command& out) const {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    auto it = _commands.find(name);
    if (it == _commands.end()) return false;
    out = it->second;
    return true;
}

Console::CommandTable Console::copyCommands() const {
    std::lock_guard<std::mutex> lock(_commandsMutex);
    return _commands;
}

// --- forwarded log lines ---------------------------------------------------

void Console::log(const char* text) {
    // The flag is tested before any copy or lock, so logging costs little while forwarding is off.
    if (!_forwardDebugMessages.load() || !text) return;
    std::string line(text);
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    // At the cap the oldest line makes room for the new one, so the queue stays at 10000.
    if (_debugStrings.size() >= kMaxQueuedDebugStrings) _debugStrings.pop_front();
    _debugStrings.push_back(std::move(line));
}

bool Console::tryTakeDebugStrings(std::vector<std::string>& out) {
    std::unique_lock<std::mutex> lock(_debugStringsMutex, std::try_to_lock);
    // False means the queue was busy, not empty: an empty queue gives true and leaves `out` as it
    // was.
    if (!lock.owns_lock()) return false;
    out.insert(out.end(), std::make_move_iterator(_debugStrings.begin()), std::make_move_iterator(_debugStrings.end()));
    _debugStrings.clear();
    return true;
}

void Console::relayLogLine(const char* line) {
    // setLogRelay(nullptr) waits for a running relay call, so the console
    // read here outlives the call.
    if (Console* console = g_relayConsole.load()) console->log(line);
}

void Console::startLogRelay() {
    // Stored before the relay is installed, so the first relayed line already finds its console.
    g_relayConsole.store(this);
    setLogRelay(&Console::relayLogLine);
}

void Console::stopLogRelay() {
    // Another console may have taken the relay over since; stopping or destroying this one must
    // not cut that one off.
    if (g_relayConsole.load() != this) return;
    setLogRelay(nullptr);
    g_relayConsole.store(nullptr);
}

// --- utilities ---------------------------------------------------------------

std::string& Console::ltrim(std::string& s) {
    auto first = std::find_if(s.begin(), s.end(), [](char c) { return !isSpace(c); });
    s.erase(s.begin(), first);
    return s;
}

std::string& Console::rtrim(std::string& s) {
    auto last = std::find_if(s.rbegin(), s.rend(), [](char c) { return !isSpace(c); });
    // base() points just past the last non-space character: for "ab  " it is index 2. When all is
    // space it is begin(), and the whole text goes.
    s.erase(last.base(), s.end());
    return s;
}

std::string& Console::trim(std::string& s) { return ltrim(rtrim(s)); }

std::vector<std::string> Console::split(const std::string& s, char delim) {
    std::vector<std::string> pieces;
    std::istringstream stream(s);
    std::string piece;
    while (std::getline(stream, piece, delim)) pieces.push_back(piece);
    return pieces;
}

bool Console::isFloat(const std::string& s) {
    std::istringstream stream(s);
    float value;
    stream >> std::noskipws >> value;
    // Reaching the end proves nothing was left over: "1.5" passes, while "1.5x" stops at the x.
    // With noskipws a leading space fails too, as does an empty text.
    return stream.eof() && !stream.fail();
}

ssize_t Console::sendToConsole(int fd, const void* data, std::size_t length, int flags) {
    {
        std::lock_guard<std::mutex> lock(g_promptMutex);
        // The lengths are compared first, so memcmp never reads past the end of either buffer.
        if (length == g_prompt.size() && std::memcmp(data, g_prompt.data(), length) == 0) {
            std::fprintf(stderr, "bad parameter error: a buffer is the prompt string.\n");
            return 0;
        }
    }
    if (length == 0) return 0;
    // The full length is reported here although the bytes are only queued, not yet sent.
    if (queueOnServerThread(fd, data, length)) return static_cast<ssize_t>(length);

    // A peer that has gone away must not kill the process with SIGPIPE.
    const char* bytes = static_cast<const char*>(data);
    ssize_t total = 0;
    // 1200 bytes go out as 512, 512 and 176.
    for (std::size_t offset = 0; offset < length; offset += kSendChunk) {
        std::size_t chunk = std::min(kSendChunk, length - offset);
        total += ::send(fd, bytes + offset, chunk, flags | MSG_NOSIGNAL);
    }
    return total;
}

ssize_t Console::printToConsole(int fd, const char* format, ...) {
    char buffer[kPrintBufferSize];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0) return 0;
    // vsnprintf returns the length the whole text would need, not what it stored. A text of 20000
    // characters is therefore cut to 16385, the buffer less its terminator.
    std::size_t length = std::min(static_cast<std::size_t>(written), sizeof buffer - 1);
    return sendToConsole(fd, buffer, length);
}

// Does not go through sendToConsole, which refuses any buffer equal to the prompt.
void Console::sendPrompt(int fd) {
    // Works on a copy, so g_promptMutex is not held during the send.
    std::string prompt = getPrompt();
    if (queueOnServerThread(fd, prompt.data(), prompt.size())) return;
    ::send(fd, prompt.data(), prompt.size(), MSG_NOSIGNAL);
}

void Console::setPrompt(const std::string& prompt) {
    std::lock_guard<std::mutex> lock(g_promptMutex);
    g_prompt = prompt;
}

std::string Console::getPrompt() {
    std::lock_guard<std::mutex> lock(g_promptMutex);
    return g_prompt;
}

void Console::sendCommandList(int fd, const Command::SubCommands& commands, const std::string& header) {
    // An empty header, as sendHelp passes, sends nothing.
    sendToConsole(fd, header.data(), header.size());
    for (const auto& [name, command] : commands) {
        // A record without a help text stays out of the listing but can still be run.
        if (command.getHelp().empty()) continue;
        // With 8-column tabs the help starts at column 32: a 4-letter name ends at 12 and gets 3
        // tabs, a 10-letter one ends at 18 and gets 2. From 24 letters on no tab is added. The
        // count is signed so that very long names give a negative number and no loop, instead of a
        // huge unsigned one.
        printToConsole(fd, "\t%s", name.c_str());
        // Aligns the help texts on the tab stops after the name.
        for (long tabs = 3 - static_cast<long>(name.size() / 8); tabs > 0; --tabs) sendToConsole(fd, "\t", 1);
        printToConsole(fd, "%s\n", command.getHelp().c_str());
    }
}

}  // namespace stage2d
