// The console commands that read or drive the engine: the director's controls,
// reports of the configuration, file search, textures, scene graph and
// resolution, statistics and projection switches, and simulated touches.
//
// Command callbacks run on the console's server thread. The director and what
// it owns belong to the engine thread, so every command that reads or changes
// them queues its work (queueInEngineThread), which runs at the end of a
// scheduler tick: while the director is paused or stopped it waits. The
// director's own controls (pause, resume, stop, start, end) go into the same
// queue as controls (queueControlInEngineThread), heard whatever the
// director's state, so a paused director still hears its resume; one
// client's commands take effect in the order sent ("director pause" and
// "director resume" in one write leave it running). The server thread never
// touches the director itself. A report made on the engine thread goes back through the
// console's server thread and ends with a prompt of its own. Only
// "allocator", "debugmsg", "version" and the parsing of the touch and
// resolution arguments answer on the server thread. Simulated touches wait in
// a bounded queue that the engine thread delivers a bounded number a tick.

#include "core/base/Console.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/base/Utils.h"
#include "platform/FileUtils.h"
#include "platform/desktop/GLView.h"
#include "renderer/core/Configuration.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"
#include "scene/node/Node.h"
#include "scene/node/Scene.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace stage2d {

namespace {

using Command = Console::Command;

// A report made on the engine thread goes back through the console's server
// thread, which sends it with a prompt if the client is still there.
void sendReport(Director* director, const Console::ReplyAddress& to, std::string text) {
    if (Console* console = director->getConsole()) console->sendReplyLater(to, std::move(text));
}

int describeSceneGraph(Node* node, int level, std::string& text) {
    text.append(static_cast<std::size_t>(level), '-');
    text += ' ';
    text += node->getDescription();
    text += '\n';
    int count = 1;
    for (Node* child : node->getChildren()) count += describeSceneGraph(child, level + 1, text);
    return count;
}

std::string fileUtilsReport() {
    FileUtils* files = FileUtils::getInstance();
    std::string text = "\nSearch Paths:\n";
    for (const std::string& path : files->getSearchPaths()) text += path + "\n";
    text += "\nResolution Order:\n";
    for (const std::string& order : files->getSearchResolutionsOrder()) text += order + "\n";
    text += "\nWritable Path:\n" + files->getWritablePath() + "\n";
    text += "\nFull Path Cache:\n";
    for (const auto& [name, fullPath] : files->getFullPathCache()) text += name + " -> " + fullPath + "\n";
    return text;
}

std::string resolutionReport(Director* director) {
    const Size points = director->getWinSize();
    const Size pixels = director->getWinSizeInPixels();
    Size design;
    Rect visible;
    int policy = 0;
    if (GLView* view = director->getOpenGLView()) {
        design = view->getDesignResolutionSize();
        visible = view->getVisibleRect();
        policy = static_cast<int>(view->getResolutionPolicy());
    }
    char text[512];
    std::snprintf(text, sizeof text,
                  "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\n"
                  "Resolution Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
                  truncateToInt32(points.width), truncateToInt32(points.height), truncateToInt32(pixels.width),
                  truncateToInt32(pixels.height), truncateToInt32(design.width), truncateToInt32(design.height), policy,
                  truncateToInt32(visible.origin.x), truncateToInt32(visible.origin.y),
                  truncateToInt32(visible.size.width), truncateToInt32(visible.size.height));
    return text;
}

// The design resolution asked for: width, height and policy read in turn; a
// value missing or unreadable counts as 0, one beyond int its nearest limit
// (what a stream read gives on overflow).
void readResolution(const std::string& args, int values[3]) {
    std::istringstream stream(args);
    for (int i = 0; i < 3; ++i) {
        values[i] = 0;
        stream >> values[i];
    }
}

enum class TouchPhase { BEGIN, MOVE, END };

// More moves than any screen has points along a line: a longer swipe is refused.
constexpr double kMaxSwipeMoves = 10000;
// Simulated touch events (a tap makes two, a swipe its moves and two) that may
// wait for the engine thread at once: a gesture past it is refused, so a
// client sending swipe after swipe cannot queue work without end.
constexpr std::size_t kMaxWaitingTouchEvents = 100000;
// Simulated touch events delivered in one tick: a long queue is spread over
// frames instead of stopping one.
constexpr std::size_t kTouchEventsPerTick = 1000;

// Simulated touches: the server thread parses, picks the id and queues the
// gesture with copies of its id and points (a later tap cannot change the id
// of queued events); the engine thread delivers the queue in order, at most
// kTouchEventsPerTick events a tick, computing each swipe's moves as it goes.
class TouchSimulator : public std::enable_shared_from_this<TouchSimulator> {
public:
    explicit TouchSimulator(Director* director) : _director(director), _random(std::random_device{}()) {}

    void tap(int fd, const std::string& args) {
        std::vector<float> values;
        if (!readPoints(args, 3, values)) {
            Console::printToConsole(fd, "touch: invalid arguments.\n");
            return;
        }
        queue(fd, Gesture{values[0], values[1], values[0], values[1], 0.0f, 0.0f, 0});
    }

    void swipe(int fd, const std::string& args) {
        std::vector<float> values;
        if (!readPoints(args, 5, values)) {
            Console::printToConsole(fd, "touch: invalid arguments.\n");
            return;
        }
        const float x1 = values[0], y1 = values[1], x2 = values[2], y2 = values[3];
        // One move per unit along the leading axis, the other axis following
        // in proportion: the smallest whole number not below the distance
        // minus 1, none for a distance of 1 or less. Counted as a whole number:
        // a float distance of 2^24 or more never shrinks by 1, and a swipe
        // longer than any screen would queue without end.
        const float dx = std::fabs(x1 - x2);
        const float dy = std::fabs(y1 - y2);
        const bool xLeads = dx > dy;
        const float lead = xLeads ? dx : dy;
        const double moves = lead > 1.0f ? std::ceil(static_cast<double>(lead) - 1.0) : 0.0;
        if (!(moves <= kMaxSwipeMoves)) {
            Console::printToConsole(fd, "touch: invalid arguments.\n");
            return;
        }
        const int count = truncateToInt32(moves);
        float stepX = 0.0f;
        float stepY = 0.0f;
        if (count > 0) {
            const float step = (xLeads ? dy : dx) / lead;
            const float alongX = xLeads ? 1.0f : step;
            const float alongY = xLeads ? step : 1.0f;
            stepX = x1 < x2 ? alongX : x1 > x2 ? -alongX : 0.0f;
            stepY = y1 < y2 ? alongY : y1 > y2 ? -alongY : 0.0f;
        }
        queue(fd, Gesture{x1, y1, x2, y2, stepX, stepY, count});
    }

private:
    // A tap (no moves) or a swipe, and how far its delivery got.
    struct Gesture {
        float x1, y1, x2, y2;
        float stepX, stepY;  // added to the point at each move
        int moves;
        intptr_t id = 0;
        int delivered = -1;  // -1: nothing yet; then the moves sent
        float x = 0, y = 0;  // the last point sent
    };
    struct Delivery {
        TouchPhase phase;
        intptr_t id;
        float x, y;
    };

    void queue(int fd, Gesture gesture) {
        const std::size_t events = static_cast<std::size_t>(gesture.moves) + 2;
        bool drain = false;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_waitingEvents + events > kMaxWaitingTouchEvents) {
                Console::printToConsole(fd, "touch: too many simulated touches waiting.\n");
                return;
            }
            gesture.id = nextId();
            gesture.x = gesture.x1;
            gesture.y = gesture.y1;
            _gestures.push_back(gesture);
            _waitingEvents += events;
            drain = !_draining;
            _draining = true;
        }
        if (drain) requestDrain();
    }

    void requestDrain() {
        _director->queueInEngineThread([self = shared_from_this()](Director* director) { self->drain(director); });
    }

    // Engine thread: the next events of the queue, then another tick's if some wait.
    void drain(Director* director) {
        std::vector<Delivery> deliveries;
        bool again = false;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            while (deliveries.size() < kTouchEventsPerTick && !_gestures.empty()) {
                Gesture& g = _gestures.front();
                if (g.delivered < 0) {
                    deliveries.push_back(Delivery{TouchPhase::BEGIN, g.id, g.x1, g.y1});
                    g.delivered = 0;
                } else if (g.delivered < g.moves) {
                    g.x += g.stepX;
                    g.y += g.stepY;
                    deliveries.push_back(Delivery{TouchPhase::MOVE, g.id, g.x, g.y});
                    ++g.delivered;
                } else {
                    deliveries.push_back(Delivery{TouchPhase::END, g.id, g.x2, g.y2});
                    _gestures.pop_front();
                }
            }
            _waitingEvents -= deliveries.size();
            again = !_gestures.empty();
            _draining = again;
        }
        // Outside the lock: listeners may take their time, the server thread
        // goes on queueing.
        for (const Delivery& d : deliveries) send(director, d.phase, d.id, d.x, d.y);
        if (again) requestDrain();
    }

    // "tap x y" or "swipe x1 y1 x2 y2": exactly `pieces` pieces, every piece
    // after the word a whole number.
    static bool readPoints(const std::string& args, std::size_t pieces, std::vector<float>& values) {
        const std::vector<std::string> parts = Console::split(args, ' ');
        if (parts.size() != pieces) return false;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (!Console::isFloat(parts[i])) return false;
            values.push_back(static_cast<float>(utils::atof(parts[i].c_str())));
        }
        return true;
    }

    // A generator of the console's own: the process-wide one is neither
    // reseeded nor shared with another thread.
    intptr_t nextId() {
        _touchId = static_cast<intptr_t>(_random() & 0x7fffffff);
        return _touchId;
    }

    static void send(Director* director, TouchPhase phase, intptr_t id, float x, float y) {
        GLView* view = director->getOpenGLView();
        if (!view) return;
        intptr_t ids[] = {id};
        float xs[] = {x};
        float ys[] = {y};
        switch (phase) {
            case TouchPhase::BEGIN:
                view->handleTouchesBegin(1, ids, xs, ys);
                break;
            case TouchPhase::MOVE:
                view->handleTouchesMove(1, ids, xs, ys);
                break;
            case TouchPhase::END:
                view->handleTouchesEnd(1, ids, xs, ys);
                break;
        }
    }

    Director* _director;
    std::minstd_rand _random;  // server thread only
    intptr_t _touchId = 0;     // server thread only
    std::mutex _mutex;         // guards what follows
    std::deque<Gesture> _gestures;
    std::size_t _waitingEvents = 0;
    bool _draining = false;  // a drain request is queued
};

}  // namespace

void Director::installConsoleCommands() {
    Console* console = _console;
    // Asked on the first upload, not now: the application sets its writable
    // folder after the director is made.
    console->setUploadFolderSource([] { return FileUtils::getInstance()->getWritablePath(); });

    console->addCommand(Command("allocator", "Display allocator diagnostics for all allocators. Args: [-h | help | ]",
                                [](int fd, const std::string&) {
                                    Console::printToConsole(fd,
                                                            "allocator diagnostics not available. "
                                                            "CC_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in "
                                                            "ccConfig\n");
                                }));

    console->addCommand(Command("config", "Print the Configuration object. Args: [-h | help | ]",
                                [this, console](int fd, const std::string&) {
                                    queueInEngineThread([to = console->replyAddress(fd)](Director* d) {
                                        sendReport(d, to, Configuration::getInstance()->getInfo());
                                    });
                                }));

    Command debugMessages(
        "debugmsg", "Whether or not to forward the debug messages on the console. Args: [-h | help | on | off | ]",
        [console](int fd, const std::string&) {
            Console::printToConsole(fd, "Debug message is: %s\n", console->isForwardingDebugMessages() ? "on" : "off");
        });
    // "on" and "off" share one operation: only the whole text "on" switches on.
    const Command::Callback forwarding = [console](int, const std::string& args) {
        console->setForwardingDebugMessages(args == "on");
    };
    debugMessages.addSubCommand(Command("on", "enable debug logging", forwarding));
    debugMessages.addSubCommand(Command("off", "disable debug logging", forwarding));
    console->addCommand(debugMessages);

    Command director("director", "director commands, type -h or [director help] to list supported directives");
    struct Control {
        const char* name;
        const char* help;
        void (*run)(Director*);
    };
    const Control controls[] = {
        {"pause", "pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption",
         [](Director* d) { d->pause(); }},
        {"resume", "resume all scheduled timers", [](Director* d) { d->resume(); }},
        {"stop", "Stops the animation. Nothing will be drawn.", [](Director* d) { d->stopAnimation(); }},
        {"start", "Restart the animation again, Call this function only if [director stop] was called earlier",
         [](Director* d) { d->startAnimation(); }},
        {"end", "exit this app.", [](Director* d) { d->end(); }},
    };
    for (const Control& control : controls) {
        director.addSubCommand(Command(control.name, control.help, [this, run = control.run](int, const std::string&) {
            queueControlInEngineThread(run);
        }));
    }
    console->addCommand(director);

    Command files("fileutils", "Flush or print the FileUtils info. Args: [-h | help | flush | ]",
                  [this, console](int fd, const std::string&) {
                      queueInEngineThread(
                          [to = console->replyAddress(fd)](Director* d) { sendReport(d, to, fileUtilsReport()); });
                  });
    files.addSubCommand(Command("flush", "Purges the file searching cache.", [this](int, const std::string&) {
        queueInEngineThread([](Director*) { FileUtils::getInstance()->purgeCachedEntries(); });
    }));
    console->addCommand(files);

    Command fps("fps", "Turn on / off the FPS. Args: [-h | help | on | off | ]",
                [this, console](int fd, const std::string&) {
                    queueInEngineThread([to = console->replyAddress(fd)](Director* d) {
                        sendReport(d, to, std::string("FPS is: ") + (d->isDisplayStats() ? "on" : "off") + "\n");
                    });
                });
    const Command::Callback statistics = [this](int, const std::string& args) {
        queueInEngineThread([on = args == "on"](Director* d) { d->setDisplayStats(on); });
    };
    fps.addSubCommand(Command("on", "Display the FPS on the bottom-left corner.", statistics));
    fps.addSubCommand(Command("off", "Hide the FPS on the bottom-left corner.", statistics));
    console->addCommand(fps);

    Command projection(
        "projection", "Change or print the current projection. Args: [-h | help | 2d | 3d | ]",
        [this, console](int fd, const std::string&) {
            queueInEngineThread([to = console->replyAddress(fd)](Director* d) {
                const int kind = static_cast<int>(d->getProjection());
                const char* name = kind == 0 ? "2d" : kind == 1 ? "3d" : kind == 2 ? "custom" : "unknown";
                sendReport(d, to, std::string("Current projection: ") + name + "\n");
            });
        });
    projection.addSubCommand(
        Command("2d", "sets a 2D projection (orthogonal projection).", [this](int, const std::string&) {
            queueInEngineThread([](Director* d) { d->setProjection(Projection::_2D); });
        }));
    projection.addSubCommand(Command("3d", "sets a 3D projection with a fovy=60, znear=0.5f and zfar=1500.",
                                     [this](int, const std::string&) {
                                         queueInEngineThread([](Director* d) { d->setProjection(Projection::_3D); });
                                     }));
    console->addCommand(projection);

    Command resolution(
        "resolution", "Change or print the window resolution. Args: [-h | help | width height resolution_policy | ]",
        [this](int, const std::string& args) {
            int values[3];
            readResolution(args, values);
            queueInEngineThread([width = values[0], height = values[1], policy = values[2]](Director* d) {
                // The view ignores a zero width or height.
                if (GLView* view = d->getOpenGLView()) {
                    view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                                  static_cast<ResolutionPolicy>(policy));
                }
            });
        });
    // The empty argument text selects the report; its empty help keeps it out of listings.
    resolution.addSubCommand(Command("", "", [this, console](int fd, const std::string&) {
        queueInEngineThread([to = console->replyAddress(fd)](Director* d) { sendReport(d, to, resolutionReport(d)); });
    }));
    console->addCommand(resolution);

    console->addCommand(Command("scenegraph", "Print the scene graph", [this, console](int fd, const std::string&) {
        queueInEngineThread([to = console->replyAddress(fd)](Director* d) {
            std::string text = "\n";
            const int total = d->getRunningScene() ? describeSceneGraph(d->getRunningScene(), 0, text) : 0;
            text += "Total Nodes: " + std::to_string(total) + "\n";
            sendReport(d, to, std::move(text));
        });
    }));

    Command textures("texture", "Flush or print the TextureCache info. Args: [-h | help | flush | ] ",
                     [this, console](int fd, const std::string&) {
                         queueInEngineThread([to = console->replyAddress(fd)](Director* d) {
                             sendReport(d, to,
                                        d->getTextureCache() ? d->getTextureCache()->getCachedTextureInfo() : "");
                         });
                     });
    textures.addSubCommand(
        Command("flush", "Purges the dictionary of loaded textures.", [this](int, const std::string&) {
            queueInEngineThread([](Director* d) {
                if (d->getTextureCache()) d->getTextureCache()->removeAllTextures();
            });
        }));
    console->addCommand(textures);

    auto touches = std::make_shared<TouchSimulator>(this);
    Command touch("touch", "simulate touch event via console, type -h or [touch help] to list supported directives");
    touch.addSubCommand(Command("tap", "touch tap x y: simulate touch tap at (x,y).",
                                [touches](int fd, const std::string& args) { touches->tap(fd, args); }));
    touch.addSubCommand(Command("swipe", "touch swipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).",
                                [touches](int fd, const std::string& args) { touches->swipe(fd, args); }));
    console->addCommand(touch);

    console->addCommand(Command("version", "print version string ", [](int fd, const std::string&) {
        Console::printToConsole(fd, "%s\n", stage2dVersion());
    }));
}

}  // namespace stage2d
