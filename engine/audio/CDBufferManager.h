#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace stage2d {

class CDSoundEngine;

// Maps file paths to buffer ids of a sound engine (not owned), loading on
// demand. Released ids are reused before new ones, the last released first.
// Main thread only.
class CDBufferManager {
public:
    explicit CDBufferManager(CDSoundEngine* soundEngine) : _soundEngine(soundEngine) { _loadedBuffers.reserve(64); }

    // The path's id; with `create`, loads a path not yet known. -1 when the path
    // is unknown (without create) or fails to load (its id is kept for reuse).
    int bufferForFile(const std::string& filePath, bool create);
    // Unloads a known path's buffer (stopping what plays it) and frees its id.
    void releaseBufferForFile(const std::string& filePath);

private:
    std::unordered_map<std::string, int> _loadedBuffers;
    std::vector<int> _freedBuffers;
    CDSoundEngine* _soundEngine;
    int _nextBufferId = 0;
};

}  // namespace stage2d
