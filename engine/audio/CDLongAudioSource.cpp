/*
 * Wraps one CCAudioPlayer, which load() replaces when the path changes, and keeps volume, mute,
 * loop count and enabled state outside it so that they outlive the player. Calls are passed on to
 * the player once there is one; the end of its sound is found in poll() and passed to the
 * delegate.
 */
#include "audio/CDLongAudioSource.h"

#include "audio/AudioDataReaders.h"

namespace stage2d {

void CDLongAudioSource::load(const std::string& path) {
    // The same path keeps its player. rewind() also starts an enabled source, so loading a loaded
    // path again plays it from the start.
    if (_state == 1 && path == _filePath) {
        pause();
        rewind();
    } else {
        _player.reset();
        _filePath = path;
        _player = std::make_unique<CCAudioPlayer>(CDUtilities::fullPathFromRelativePath(path));
        _player->prepareToPlay();
        _player->setDelegate(this);
        if (_delegate != nullptr) {
            _delegate->cdAudioSourceFileDidChange(this);
        }
    }
    // A new player knows none of the stored settings, so they are applied here. Mute silences it
    // without touching _volume.
    _player->setVolume(_mute ? 0.0f : _volume);
    _player->setNumberOfLoops(_numberOfLoops);
    _state = 1;
}

void CDLongAudioSource::play() {
    if (!_enabled) {
        return;
    }
    systemPaused = false;
    _paused = false;
    if (_player) {
        _player->play();
    }
}

void CDLongAudioSource::stop() {
    _paused = false;
    if (_player) {
        _player->stop();
    }
}

void CDLongAudioSource::pause() {
    _paused = true;
    if (_player) {
        _player->pause();
    }
}

void CDLongAudioSource::rewind() {
    _paused = false;
    if (_player) {
        _player->setCurrentTime(0.0);
        // Like play, a disabled source does not start.
        if (_enabled) {
            _player->play();
        }
    }
}

void CDLongAudioSource::resume() {
    _paused = false;
    if (_player && _enabled) {
        _player->resume();
    }
}

bool CDLongAudioSource::isPlaying() const { return _state != 0 && _player && _player->isPlaying(); }

void CDLongAudioSource::setVolume(float volume) {
    _volume = volume;
    // While muted the new volume is only stored; setMute(false) applies it.
    if (_state == 1 && !_mute && _player) {
        _player->setVolume(volume);
    }
}

void CDLongAudioSource::setNumberOfLoops(int64_t loops) {
    if (_player) {
        _player->setNumberOfLoops(loops);
    }
    _numberOfLoops = loops;
}

void CDLongAudioSource::setMute(bool mute) {
    if (mute == _mute) {
        return;
    }
    if (_player) {
        _player->setVolume(mute ? 0.0f : _volume);
    }
    _mute = mute;
}

void CDLongAudioSource::setEnabled(bool enabled) {
    if (enabled == _enabled) {
        return;
    }
    _enabled = enabled;
    if (!enabled && _player) {
        // Pausing and then rewinding would start the source again from the
        // start; a disabled source stays stopped, back at the start.
        _paused = false;
        // The player must be stopped first: a position set while stopped is kept for the next
        // start.
        _player->stop();
        _player->setCurrentTime(0.0);
    }
}

void CDLongAudioSource::audioPlayerDidFinishPlaying(CCAudioPlayer*, bool) {
    if (_delegate != nullptr) {
        _delegate->cdAudioSourceDidFinishPlaying(this);
    }
}

void CDLongAudioSource::audioPlayerEndInterruption(CCAudioPlayer*, bool willPlayBackgroundMusic) {
    // Background music needs the caller's permission to start again; another source does not.
    if (_player && (!_backgroundMusic || willPlayBackgroundMusic)) {
        _player->play();
    }
}

void CDLongAudioSource::poll() {
    if (_player) {
        _player->poll();
    }
}

}  // namespace stage2d
