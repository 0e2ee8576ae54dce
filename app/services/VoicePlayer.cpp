/*
 * Plays a decoded voice file from one OpenAL source with one buffer. create resolves the URL,
 * decodes the file and only then acquires the shared context, which the destructor releases. The
 * other methods make that context current before they touch the source, since OpenAL calls act on
 * the current context.
 */
#include "app/services/VoicePlayer.h"

#include <AL/al.h>

#include "app/services/FileUrl.h"
#include "app/services/VoiceDecoder.h"
#include "audio/OpenALContext.h"

namespace stage2d {

std::unique_ptr<VoicePlayer> VoicePlayer::create(const std::string& url) {
    const std::optional<std::string> path = filePathFromUrl(url);
    if (!path) return nullptr;
    DecodedVoice voice;
    if (!decodeVoiceFile(*path, &voice)) return nullptr;
    if (audio::OpenALContext::acquire() == nullptr) return nullptr;
    // Clears an older error, so that the check below reports only on the two generate calls.
    alGetError();
    ALuint buffer = 0;
    ALuint source = 0;
    alGenBuffers(1, &buffer);
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        if (alIsSource(source)) alDeleteSources(1, &source);
        if (alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
        // Balances the acquire above, as no player exists whose destructor would do it.
        audio::OpenALContext::release();
        return nullptr;
    }
    // The size is in bytes: one second of stereo at 44100 Hz is 88200 samples, 176400 bytes.
    alBufferData(buffer, voice.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, voice.samples.data(),
                 static_cast<ALsizei>(voice.samples.size() * sizeof(int16_t)), voice.sampleRate);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcef(source, AL_GAIN, 1.0f);
    // At the listener: a voice is heard as recorded, not placed in the scene.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    return std::unique_ptr<VoicePlayer>(new VoicePlayer(source, buffer));
}

VoicePlayer::~VoicePlayer() {
    audio::OpenALContext::makeCurrent();
    alSourceStop(_source);
    // Detaches the buffer, since OpenAL refuses to delete one that a source still uses.
    alSourcei(_source, AL_BUFFER, 0);
    alDeleteSources(1, &_source);
    alDeleteBuffers(1, &_buffer);
    audio::OpenALContext::release();
}

void VoicePlayer::play() {
    audio::OpenALContext::makeCurrent();
    alSourcePlay(_source);
}

void VoicePlayer::stop() {
    audio::OpenALContext::makeCurrent();
    alSourceStop(_source);
}

bool VoicePlayer::isPlaying() const {
    audio::OpenALContext::makeCurrent();
    // Stays as the answer if the query writes nothing.
    ALint state = AL_STOPPED;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

}  // namespace stage2d
