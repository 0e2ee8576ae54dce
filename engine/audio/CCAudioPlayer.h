#pragma once

#include <cstdint>
#include <string>

namespace stage2d {

class CCAudioPlayer;

// Told when a player's sound has played to its end by itself.
class AVAudioPlayerDelegate {
public:
    virtual ~AVAudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(CCAudioPlayer* player, bool successfully) = 0;
};

// A file player for long sounds (background music): the whole file decoded
// into one OpenAL buffer on a source of its own, on the shared context. It can
// play once or loop, pause, resume, stop, report whether it plays, and set
// volume and position. A file that cannot be read leaves a player without a
// sound: every operation then does nothing and answers false, 0 or none.
//
// Main thread only. OpenAL does not call back, so the end of a sound is found
// by poll(), which the owner calls once per frame.
class CCAudioPlayer {
public:
    // Never fails; hasSound() tells whether the file was read. The error
    // out-parameter of the original interface is never written, so there is none.
    explicit CCAudioPlayer(const std::string& path);
    ~CCAudioPlayer();
    CCAudioPlayer(const CCAudioPlayer&) = delete;
    CCAudioPlayer& operator=(const CCAudioPlayer&) = delete;

    bool hasSound() const { return _buffer != 0; }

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

    // Tells the delegate once when the sound stopped by itself since the last
    // start (not after stop()).
    void poll();

private:
    unsigned int _source = 0;
    unsigned int _buffer = 0;
    bool _holdsContext = false;
    double _duration = 0.0;
    float _pan = 0.0f;
    double _startOffset = -1.0;  // set while stopped, for the next start
    bool _started = false;       // started and not yet stopped or reported
    AVAudioPlayerDelegate* _delegate = nullptr;
};

}  // namespace stage2d
