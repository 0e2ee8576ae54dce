#pragma once

#include <functional>
#include <string>

namespace stage2d::audio {

// The few notifications the desktop audio layer posts and observes
// ("kCDN_BadAlContext", "kCDN_AsynchLoadComplete",
// "kCDN_AudioManagerInitialised"). Observers run on the posting thread, in the
// order they were added. Thread-safe; an observer may remove observers.
class AudioNotifications {
public:
    using Observer = std::function<void()>;
    static void addObserver(const std::string& name, const void* owner, Observer observer);
    // Removes every observation of the owner.
    static void removeObserver(const void* owner);
    static void post(const std::string& name);
};

}  // namespace stage2d::audio
