#pragma once

#include "core/base/ConsoleClientInput.h"
#include "core/base/ConsoleClientOutput.h"
#include "foundation/base/Ref.h"

#include <sys/types.h>

#include <thread>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace stage2d {

// The debug console: a table of named commands that a line-oriented client
// drives, and the queue of log lines forwarded to its clients. Table
// operations and logging may be called from any thread.
class Console : public Ref {
public:
    // One command (or sub-command): the word that selects it, a help line, what
    // it does, and the sub-commands selected by the first word of its argument.
    // A value record: the table keeps copies, the server runs a copy.
    class Command {
    public:
        // (client descriptor, argument text)
        using Callback = std::function<void(int, const std::string&)>;
        using SubCommands = std::map<std::string, Command>;

        Command() = default;
        Command(const std::string& name, const std::string& help);
        Command(const std::string& name, const std::string& help, const Callback& callback);

        const std::string& getName() const { return _name; }
        const std::string& getHelp() const { return _help; }
        const Callback& getCallback() const { return _callback; }
        const SubCommands& getSubCommands() const { return _subCommands; }

        void setCallback(const Callback& callback) { _callback = callback; }

        // Inserts or replaces by the sub-command's name (replacement keeps the
        // record's address).
        void addSubCommand(const Command& subCommand);
        Command* getSubCommand(const std::string& name);
        const Command* getSubCommand(const std::string& name) const;
        void delSubCommand(const std::string& name);

        // The help line, then the listing of the sub-commands.
        void sendHelp(int fd, const std::string& args) const;
        // Runs the command for a client: "help"/"-h" ask for help, a first word
        // naming a sub-command runs that sub-command with the whole text,
        // anything else runs this command's own callback.
        void dispatch(int fd, const std::string& args) const;

    private:
        std::string _name;
        std::string _help;
        Callback _callback;
        SubCommands _subCommands;
    };

    using CommandTable = std::map<std::string, Command>;

    // How many forwarded lines wait for the server at most; older lines are
    // dropped first, so a console nobody drains cannot eat all memory.
    static constexpr std::size_t kMaxQueuedDebugStrings = 10000;

    // The largest file an upload may write.
    static constexpr std::size_t kMaxUploadBytes = 64u << 20;

    // How many bytes of replies may wait for one client that reads slower
    // than the console writes. A client with this much unread is not reading:
    // its connection is closed (a reply made while less waits is taken whole).
    static constexpr std::size_t kMaxQueuedOutputBytes = std::size_t{1} << 20;

    // How many clients are served at once. A connection past the cap is
    // accepted and closed at once, so clients that hold connections open can
    // never use up the process's descriptors (1,024 by default), which the
    // game needs for its own files.
    static constexpr std::size_t kMaxClients = 64;

    // Adds the commands that need nothing above the core: "help", "exit" and
    // the "upload" entry of the help listing.
    Console();
    // Stops the server (joining its thread) first.
    ~Console() override;

    // --- server ---------------------------------------------------------------
    // Binds 127.0.0.1 (or the bind address, which may widen it) on `port` (0:
    // any free port) and starts the server. False when it cannot bind or a
    // server already runs.
    bool listenOnTCP(int port);
    // Starts the server thread on a listening socket and makes this console
    // the log relay (startLogRelay); false (the socket not taken over) when
    // one runs already.
    bool listenOnFileDescriptor(int fd);
    // Asks the server to end and waits for it; a stopped console can listen again.
    void stop();
    bool isRunning() const { return _running.load(); }
    // A numeric address; empty means the loopback address.
    void setBindAddress(const std::string& address);
    bool isIpv6Server() const { return _isIpv6Server.load(); }
    // The port the server listens on, -1 when none.
    int getListeningPort() const;
    // Where uploads go: `writableFolder` (installed from above) is asked on
    // the first upload, and its answer (a folder ending in "/") is kept for
    // every later upload. Uploads are refused while there is no source or it
    // answers an empty text.
    void setUploadFolderSource(std::function<std::string()> writableFolder);

    // --- command table --------------------------------------------------
    // Inserts the record under its name, replacing an existing one in place.
    void addCommand(const Command& command);
    // Nothing when the named command does not exist.
    void addSubCommand(const std::string& commandName, const Command& subCommand);
    void addSubCommand(Command& command, const Command& subCommand);
    // Pointers into the table stay valid until that entry is removed.
    Command* getCommand(const std::string& name);
    Command* getSubCommand(const std::string& commandName, const std::string& subCommandName);
    Command* getSubCommand(Command& command, const std::string& subCommandName);
    void delCommand(const std::string& name);
    void delSubCommand(const std::string& commandName, const std::string& subCommandName);
    void delSubCommand(Command& command, const std::string& subCommandName);

    // A copy of the named record taken under the table lock, so that the caller
    // can run it while others change the table. False when there is none.
    bool copyCommand(const std::string& name, Command& out) const;
    // A copy of the whole table (for the help listing).
    CommandTable copyCommands() const;

    // --- replies made elsewhere ---------------------------------------------
    // Where a reply goes: a client's descriptor and which connection on it.
    // A descriptor number comes back for the next client once one leaves, so
    // a reply addressed by the number alone could reach a stranger.
    struct ReplyAddress {
        int fd = -1;
        std::uint64_t connection = 0;
    };
    // The address of the client now on `fd` (a command's callback asks it for
    // its own client); connection 0, which nothing matches, when there is none.
    ReplyAddress replyAddress(int fd) const;
    // Any thread: `text`, then (unless `thenPrompt` is false) the prompt, for
    // the client at `to`. The server thread sends it on its next pass, and
    // only while that same connection is still open: a reply made after its
    // client left reaches no one. Never waits for the client: a connection
    // with kMaxQueuedOutputBytes of replies unread is closed instead.
    void sendReplyLater(const ReplyAddress& to, std::string text, bool thenPrompt = true);

    // --- forwarded log lines ----------------------------------------------
    // Queues a copy of the text for the clients when forwarding is on.
    void log(const char* text);
    void setForwardingDebugMessages(bool on) { _forwardDebugMessages.store(on); }
    bool isForwardingDebugMessages() const { return _forwardDebugMessages.load(); }
    // The server's drain: when the queue lock is free, moves the queued lines
    // out (oldest first) and returns true; never waits for a logging thread.
    bool tryTakeDebugStrings(std::vector<std::string>& out);

    // Makes this console the receiver of every `log` line until
    // stopLogRelay (or destruction). Logging never creates a console.
    void startLogRelay();
    void stopLogRelay();

    // --- shared utilities ---------------------------------------------------
    static std::string& ltrim(std::string& s);
    static std::string& rtrim(std::string& s);
    static std::string& trim(std::string& s);
    // The pieces getline yields: an empty text gives none, a trailing
    // delimiter adds no empty piece, two delimiters in a row give an empty one.
    static std::vector<std::string> split(const std::string& s, char delim);
    // The whole text reads as one single-precision number.
    static bool isFloat(const std::string& s);

    // Sends in chunks of at most 512 bytes; returns the sum of the send
    // results. Refuses (0) a buffer equal to the prompt. On a console's server
    // thread (where commands run), text for one of its clients joins that
    // client's output instead, sent without blocking (the result is then the
    // length); see kMaxQueuedOutputBytes.
    static ssize_t sendToConsole(int fd, const void* data, std::size_t length, int flags = 0);
    // Formats (cut at 16,385 characters) and sends with sendToConsole.
    static ssize_t printToConsole(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Like sendToConsole, through the client's output on the server thread.
    static void sendPrompt(int fd);
    static void setPrompt(const std::string& prompt);
    static std::string getPrompt();
    // The header, then one line per record with a help text, in name order.
    static void sendCommandList(int fd, const Command::SubCommands& commands, const std::string& header);

private:
    static void relayLogLine(const char* line);
    // On a console's server thread, for one of its clients: queues the bytes
    // on that client's output and returns true. False elsewhere.
    static bool queueOnServerThread(int fd, const void* data, std::size_t length);

    // Server thread only.
    void serverLoop();
    void acceptClient();
    void sendReplies();
    void closeClient(int fd);
    // Resets the connection of a client that leaves its replies unread.
    void abortClient(int fd);
    // Resets the clients whose output ended (full, or failed).
    void closeEndedOutputs();
    // Reads what has arrived and runs the lines it completes; false when the
    // client is to be dropped.
    bool readClient(int fd);
    // The client's stream ended (or failed): an upload receiving its data is
    // complete.
    void streamEnded(int fd);
    void takeByte(int fd, ConsoleClientInput& input, char byte);
    void takeUploadByte(int fd, ConsoleClientInput& input, char byte);
    void runLine(int fd, const std::string& line);

    // Guards starting and stopping, the bind address and the upload folder.
    mutable std::mutex _serverMutex;
    std::thread _serverThread;
    int _listenfd = -1;
    std::vector<int> _clients;
    // Each client's unfinished input and unsent output, by descriptor.
    std::map<int, ConsoleClientInput> _inputs;
    std::map<int, ConsoleClientOutput> _outputs;
    std::atomic<bool> _running{false};
    std::atomic<bool> _endRequested{false};
    std::atomic<bool> _isIpv6Server{false};
    std::string _bindAddress;
    std::function<std::string()> _uploadFolderSource;
    std::string _uploadFolder;  // empty until the first upload asks the source

    mutable std::mutex _commandsMutex;
    CommandTable _commands;

    // Guards the replies and the connections (the server thread changes the
    // connections; any thread reads them for an address).
    mutable std::mutex _repliesMutex;
    struct LaterReply {
        ReplyAddress to;
        std::string text;
        bool thenPrompt = true;
    };
    std::vector<LaterReply> _replies;
    // Bytes in _replies by connection, and the connections whose replies
    // outgrew kMaxQueuedOutputBytes before the server took them.
    std::map<std::uint64_t, std::size_t> _replyBytes;
    std::vector<std::uint64_t> _overflowedConnections;
    // Each open client's connection number, by descriptor.
    std::map<int, std::uint64_t> _connections;
    std::uint64_t _lastConnection = 0;

    std::atomic<bool> _forwardDebugMessages{false};
    std::mutex _debugStringsMutex;
    std::deque<std::string> _debugStrings;
};

}  // namespace stage2d
