/*
 * Keeps a process-wide list of named observers behind one mutex and calls those whose name matches
 * a post. Adding does not look for duplicates, so an observer added twice is called twice. The
 * owner pointer is only compared, never dereferenced.
 */
#include "audio/AudioNotifications.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace stage2d::audio {

namespace {
struct Observation {
    std::string name;
    const void* owner;
    AudioNotifications::Observer observer;
};
std::mutex s_mutex;
std::vector<Observation> s_observations;
}  // namespace

void AudioNotifications::addObserver(const std::string& name, const void* owner, Observer observer) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_observations.push_back({name, owner, std::move(observer)});
}

void AudioNotifications::removeObserver(const void* owner) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_observations.erase(std::remove_if(s_observations.begin(), s_observations.end(),
                                        [owner](const Observation& o) { return o.owner == owner; }),
                         s_observations.end());
}

void AudioNotifications::post(const std::string& name) {
    // Called outside the lock, so observers may add or remove observations.
    std::vector<Observer> toCall;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        for (const auto& o : s_observations) {
            if (o.name == name) {
                toCall.push_back(o.observer);
            }
        }
    }
    // Works on the copies: an observer added or removed during this round affects later posts, not
    // this one.
    for (auto& observer : toCall) {
        observer();
    }
}

}  // namespace stage2d::audio
