#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace stage2d {

namespace experimental {
class AudioDecoder;
}

class CCAudioPlayer;

// Told when a player's sound has played to its end by itself.
class AVAudioPlayerDelegate {
public:
    virtual ~AVAudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(CCAudioPlayer* player, bool successfully) = 0;
};

// A file player for long sounds (background music) on a source of its own, on
// the shared context. It can play once or loop, pause, resume, stop, report
// whether it plays, and set volume and position. A file that cannot be opened
// leaves a player without a sound: every operation then does nothing and
// answers false, 0 or none.
//
// The sound is streamed, never decoded whole: a few buffers of half a second
// each are queued on the source and refilled from the decoder as they play, so
// a track of an hour costs what one of a minute does. Looping reads on from
// the start of the file after its end.
//
// Main thread only. OpenAL does not call back, so poll(), which the owner
// calls once per frame, refills the queue and finds the end of the sound. A
// queue that ran dry because poll() came late is refilled and played on.
class CCAudioPlayer {
public:
    // Never fails; hasSound() tells whether the file could be opened. The error
    // out-parameter of the original interface is never written, so there is none.
    explicit CCAudioPlayer(const std::string& path);
    ~CCAudioPlayer();
    CCAudioPlayer(const CCAudioPlayer&) = delete;
    CCAudioPlayer& operator=(const CCAudioPlayer&) = delete;

    bool hasSound() const { return _source != 0; }

    // Starts from the start; on a paused player resumes instead and answers
    // that; a playing player refuses.
    bool play();
    bool resume();
    bool pause();
    bool stop();
    bool isPlaying() const;

    float volume() const;
    void setVolume(float volume);
    // -1 while the sound loops, else 0; any negative count loops, any other
    // plays once.
    int64_t numberOfLoops() const;
    void setNumberOfLoops(int64_t loops);
    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const { return _duration; }

    bool prepareToPlay() { return true; }
    bool playAtTime(double) { return true; }
    // The stored field only: the sound is not panned.
    float pan() const { return _pan; }
    void setPan(float pan) { _pan = pan; }
    void setMeteringEnabled(bool) {}
    bool isMeteringEnabled() const { return false; }
    void updateMeters() {}
    float peakPowerForChannel(uint64_t) const { return 0.0f; }
    float averagePowerForChannel(uint64_t) const { return 0.0f; }
    uint64_t numberOfChannels() const { return 0; }
    double deviceCurrentTime() const { return 0.0; }

    AVAudioPlayerDelegate* delegate() const { return _delegate; }
    void setDelegate(AVAudioPlayerDelegate* delegate) { _delegate = delegate; }

    // Refills the queue; tells the delegate once when the sound stopped by
    // itself since the last start (not after stop()).
    void poll();

    static constexpr int kStreamBufferCount = 4;
    static constexpr double kStreamBufferSeconds = 0.5;
    // OpenAL buffers queued on the source now (at most kStreamBufferCount).
    int queuedBufferCount() const;

private:
    // One queued buffer: which frames of the file it holds.
    struct Queued {
        unsigned int buffer = 0;
        uint32_t firstFrame = 0;
        uint32_t frames = 0;
    };

    int sourceState() const;
    // Takes played buffers off the queue and queues decoded ones in free buffers.
    void refill();
    // Empties the queue and reads on from `frame`.
    void restartAt(uint32_t frame);
    uint32_t positionFrames() const;

    unsigned int _source = 0;
    unsigned int _buffers[kStreamBufferCount] = {};
    std::vector<unsigned int> _freeBuffers;
    std::deque<Queued> _queued;
    std::vector<char> _pcm;  // one buffer's worth of decoded frames
    std::unique_ptr<experimental::AudioDecoder> _decoder;
    bool _decoderAtEnd = false;  // the file is read to its end and not looping
    bool _looping = false;
    int _format = 0;
    uint32_t _bufferFrames = 0;
    bool _holdsContext = false;
    double _duration = 0.0;
    float _pan = 0.0f;
    double _startOffset = -1.0;  // set while stopped, for the next start
    bool _started = false;       // started and not yet stopped or reported
    AVAudioPlayerDelegate* _delegate = nullptr;
};

}  // namespace stage2d
