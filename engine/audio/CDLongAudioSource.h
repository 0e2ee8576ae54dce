#pragma once

#include "audio/CCAudioPlayer.h"
#include "audio/CDAudioInterruptProtocol.h"

#include <cstdint>
#include <memory>
#include <string>

namespace stage2d {

class CDLongAudioSource;

class CDLongAudioSourceDelegate {
public:
    virtual ~CDLongAudioSourceDelegate() = default;
    virtual void cdAudioSourceDidFinishPlaying(CDLongAudioSource*) {}
    virtual void cdAudioSourceFileDidChange(CDLongAudioSource*) {}
};

// A long sound (background music) on a file player. Loading the path it
// already holds restarts it from the start; another path replaces the player.
// Main thread only.
class CDLongAudioSource : public CDAudioInterruptProtocol, public AVAudioPlayerDelegate {
public:
    CDLongAudioSource() = default;
    ~CDLongAudioSource() override = default;

    void load(const std::string& path);
    void play();
    void stop();
    void pause();
    // Back to the start, playing (rewind and resume, like play, leave a
    // disabled source silent).
    void rewind();
    void resume();
    bool isPlaying() const;

    float volume() const { return _volume; }
    void setVolume(float volume);
    int64_t numberOfLoops() const { return _numberOfLoops; }
    void setNumberOfLoops(int64_t loops);
    bool backgroundMusic() const { return _backgroundMusic; }
    void setBackgroundMusic(bool backgroundMusic) { _backgroundMusic = backgroundMusic; }
    bool paused() const { return _paused; }
    CDLongAudioSourceDelegate* delegate() const { return _delegate; }
    void setDelegate(CDLongAudioSourceDelegate* delegate) { _delegate = delegate; }
    CCAudioPlayer* audioSourcePlayer() const { return _player.get(); }
    const std::string& audioSourceFilePath() const { return _filePath; }
    int state() const { return _state; }

    bool mute() const override { return _mute; }
    void setMute(bool mute) override;
    bool enabled() const override { return _enabled; }
    // Disabling stops the source and puts it back to the start; it stays
    // silent until played again.
    void setEnabled(bool enabled) override;

    // Focus bookkeeping of the audio manager.
    bool systemPaused = false;
    double systemPauseLocation = 0.0;

    void audioPlayerDidFinishPlaying(CCAudioPlayer* player, bool successfully) override;
    void audioPlayerBeginInterruption(CCAudioPlayer*) {}
    // The manager's "will play background music" decides for the music source.
    void audioPlayerEndInterruption(CCAudioPlayer* player, bool willPlayBackgroundMusic);

    // Passes the end of the sound on; the manager calls it once per frame.
    void poll();

private:
    std::unique_ptr<CCAudioPlayer> _player;
    std::string _filePath;
    int64_t _numberOfLoops = 0;
    float _volume = 1.0f;
    CDLongAudioSourceDelegate* _delegate = nullptr;
    bool _mute = false;
    bool _enabled = true;
    bool _backgroundMusic = false;
    bool _paused = false;
    int _state = 0;  // 0 nothing loaded, 1 loaded
};

}  // namespace stage2d
