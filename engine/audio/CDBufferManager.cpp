/*
 * Gives each loaded file an integer sound id: a known path is answered from the map, another one
 * is loaded into the engine under a freed id or the next new one.
 */
#include "audio/CDBufferManager.h"

#include "audio/CDSoundEngine.h"

namespace stage2d {

int CDBufferManager::bufferForFile(const std::string& filePath, bool create) {
    const auto found = _loadedBuffers.find(filePath);
    if (found != _loadedBuffers.end()) {
        return found->second;
    }
    if (!create) {
        return -1;
    }
    int soundId = 0;
    if (!_freedBuffers.empty()) {
        soundId = _freedBuffers.back();
        _freedBuffers.pop_back();
    } else {
        soundId = _nextBufferId++;
    }
    if (_soundEngine->loadBuffer(soundId, filePath)) {
        _loadedBuffers[filePath] = soundId;
        return soundId;
    }
    // The failed path is not remembered, so a later request tries to load it again.
    _freedBuffers.push_back(soundId);
    return -1;
}

void CDBufferManager::releaseBufferForFile(const std::string& filePath) {
    const int soundId = bufferForFile(filePath, false);
    if (soundId == -1) {
        return;
    }
    _soundEngine->unloadBuffer(soundId);
    _loadedBuffers.erase(filePath);
    _freedBuffers.push_back(soundId);
}

}  // namespace stage2d
