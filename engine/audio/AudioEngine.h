#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace stage2d::experimental {

class AudioEngineImpl;
class AudioWorkerPool;

// Limits shared by the sounds played under one profile name.
struct AudioProfile {
    std::string name;
    // The most sounds of this profile playing at once; 0 for no limit.
    unsigned int maxInstances = 0;
    // The least time in seconds between two starts; at or below 0.0001 none.
    double minDelay = 0.0;
};

// The audio engine: any number of sounds by audio id (0, 1, 2 ... per
// implementation), with an engine-wide limit of sounds at once (24 by
// default), per-profile limits, decoding on four worker threads and long files
// streamed. All operations are static and run on the main thread, like the
// finish callbacks. The records are polled on the engine's scheduler (see
// audio::setSchedulerProvider), without which sounds still play but never
// leave the records; worker results reach the main thread through the
// engine-thread queue (core/base/EngineThreadQueue.h), without which preload
// completions are not called.
class AudioEngine {
public:
    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr float TIME_UNKNOWN = -1.0f;
    static constexpr int kMaxAudioInstances = 24;

    enum class AudioState { ERROR = -1, INITIALIZING = 0, PLAYING = 1, PAUSED = 2 };

    // Creates the implementation and the worker pool; false when OpenAL cannot start.
    static bool lazyInit();
    // Stops every sound, joins the workers and streaming threads and deletes
    // the implementation and the default profile; the audio records go with
    // them. Named profiles stay. The next play starts everything again.
    static void end();

    // The audio id, or INVALID_AUDIO_ID when refused. The volume is clamped to
    // 0..1; a value that is not a number becomes 1.0.
    static int play2d(const std::string& filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);
    static void setLoop(int audioID, bool loop);
    static bool isLoop(int audioID);
    static void setVolume(int audioID, float volume);
    static float getVolume(int audioID);
    static void pause(int audioID);
    static void pauseAll();
    static void resume(int audioID);
    static void resumeAll();
    static void stop(int audioID);
    static void stopAll();
    static bool setCurrentTime(int audioID, float sec);
    static float getCurrentTime(int audioID);
    static float getDuration(int audioID);
    static AudioState getState(int audioID);
    // Called once, on the main thread, when the sound ends by itself (not when stopped).
    static void setFinishCallback(int audioID, const std::function<void(int, const std::string&)>& callback);
    static int getMaxAudioInstance();
    // 1 to 24; anything else is refused.
    static bool setMaxAudioInstance(int maxInstances);
    static void uncache(const std::string& filePath);
    static void uncacheAll();
    static AudioProfile* getProfile(int audioID);
    static AudioProfile* getProfile(const std::string& profileName);
    static AudioProfile* getDefaultProfile();
    // Decodes ahead; the completion gets the result on the main thread (false
    // at once when disabled, the file is missing or OpenAL cannot start).
    static void preload(const std::string& filePath, std::function<void(bool)> callback = nullptr);
    static int getPlayingAudioCount();
    static void setEnabled(bool isEnabled);
    static bool isEnabled();

    // For the implementation.
    static void dropAudio(int audioID);                 // forgets the id's record (main thread)
    static void queueTask(std::function<void()> task);  // hands decoding to the pool
    // Called by the implementation from the main thread once a sound has started.
    static void markPlaying(int audioID);
    // The file path of the id's record, or empty.
    static std::string filePathOf(int audioID);

    // The records the engine keeps per profile in use and per audio id.
    struct ProfileHelper;
    struct AudioInfo;

private:
    static void removeFromProfile(int audioID);
};

}  // namespace stage2d::experimental
