#pragma once

#include <string>

namespace stage2d {

class Event;
class GLView;
class Rect;
class Size;

// What the application loop and the GL view need of the director, which lives
// above the platform layer. The director implements this and installs itself
// (setDirectorHooks(this) when it is made, null when it goes); until one is
// installed the platform layer has no view to run, and its events and viewport
// changes go nowhere.
class DirectorHooks {
public:
    virtual ~DirectorHooks() = default;

    // The view the director retains; null before the shell sets one.
    virtual GLView* getOpenGLView() = 0;
    // One frame, or the purge once end() has been asked for.
    virtual void mainLoop() = 0;
    // Asks for the purge at the next mainLoop pass.
    virtual void end() = 0;
    // Re-applies the whole window as the viewport (the window moved or resized).
    virtual void setViewport() = 0;
    // The view's design resolution changed: the window size in points becomes
    // this size, the statistics labels are rebuilt and the projection applied again.
    virtual void designResolutionChanged(const Size& designResolution) = 0;
    // The default viewport of the cameras, in frame units (GL pixels).
    virtual void setDefaultViewport(const Rect& viewport) = 0;
    // Delivery through the director's event dispatcher, synchronously.
    virtual void dispatchEvent(Event* event) = 0;
    virtual void dispatchCustomEvent(const std::string& eventName, void* userData) = 0;
};

// Not owned; null uninstalls. Main thread only.
void setDirectorHooks(DirectorHooks* hooks);
DirectorHooks* getDirectorHooks();

}  // namespace stage2d
