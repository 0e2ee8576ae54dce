#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace stage2d {

// One voice file decoded whole into an OpenAL buffer and played once, at full
// volume and without position, on the process's shared OpenAL context.
// Main thread only.
class VoicePlayer {
public:
    // A player for the file that the file URL names; null when the text is no
    // file URL, the file cannot be decoded, or no OpenAL context opens.
    static std::unique_ptr<VoicePlayer> create(const std::string& url);
    ~VoicePlayer();
    VoicePlayer(const VoicePlayer&) = delete;
    VoicePlayer& operator=(const VoicePlayer&) = delete;

    void play();
    void stop();
    // True while the source plays (false once it has played to the end).
    bool isPlaying() const;

private:
    VoicePlayer(uint32_t source, uint32_t buffer) : _source(source), _buffer(buffer) {}
    uint32_t _source;
    uint32_t _buffer;
};

}  // namespace stage2d
