#pragma once

#include <string>

namespace stage2d {

// Xlib's default answer to an X protocol error (a window size the server
// refuses, a drawable that went away) is to print it and end the process.
// The desktop view catches them instead: the handler only records the error
// (a handler may not talk to the server), and the view reports it and closes
// its window, so the application stops in order. Main thread only.
class XProtocolErrors {
public:
    // Installs the handler on the window layer's display connection. Called
    // before every window-layer call that may deliver errors: the window
    // layer puts Xlib's default handler back after its own checks.
    static void catchErrors();
    // The errors caught since the last call, one line each
    // ("X error: BadValue (...), request 12.0"); empty when none.
    static std::string takeCaught();
    // Whether any error was caught in this process.
    static bool caughtAny();
};

}  // namespace stage2d
