// Voice notes with a synthetic capture source: what stopRecord writes, the
// music around a recording, the 30-second limit, and playback by URL.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/VoiceCodec.h"
#include "app/shell/VoiceNotes.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

// A 440 Hz tone: `seconds` of it become available at each read.
class ToneSource : public VoiceCaptureSource {
public:
    explicit ToneSource(double secondsPerRead, int* starts) : _secondsPerRead(secondsPerRead), _starts(starts) {}
    bool start(int rate) override {
        _rate = rate;
        ++*_starts;
        return true;
    }
    void read(std::vector<int16_t>& out) override {
        const auto count = static_cast<std::size_t>(_secondsPerRead * _rate);
        for (std::size_t i = 0; i < count; ++i, ++_phase)
            out.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * _phase / _rate)));
    }
    void stop() override {}

private:
    double _secondsPerRead;
    int* _starts;
    int _rate = 0;
    long _phase = 0;
};

class VoiceNotesTest : public ::testing::Test {
protected:
    std::unique_ptr<VoiceNotes> make(double secondsPerRead) {
        VoiceNotes::Music music;
        music.pause = [this] { events.push_back("pause"); };
        music.resume = [this] { events.push_back("resume"); };
        return std::make_unique<VoiceNotes>(std::make_unique<ToneSource>(secondsPerRead, &starts), std::move(music));
    }
    // Seconds, rate and channels of a voice file.
    VoiceSamples decoded(const std::string& path) {
        VoiceSamples voice;
        EXPECT_TRUE(decodeVoiceFile(path, voice)) << path;
        return voice;
    }
    static double seconds(const VoiceSamples& voice) {
        return voice.sampleRate > 0 ? double(voice.samples.size()) / voice.channels / voice.sampleRate : 0;
    }

    test::ScratchFolder scratch;
    std::vector<std::string> events;
    int starts = 0;
};

TEST_F(VoiceNotesTest, StopRecordWritesTheRecordedSecondsAt8000HzMonoAndTheMusicResumes) {
    auto voice = make(0.5);
    const std::string target = scratch.file("note.m4a");
    voice->startRecord(target);
    EXPECT_TRUE(voice->isRecording());
    voice->update();
    voice->update();
    voice->update();  // 1.5 s, and stopRecord takes what came since: 2 s
    voice->stopRecord();
    EXPECT_EQ(events, (std::vector<std::string>{"pause", "resume"}));
    const VoiceSamples note = decoded(target);
    EXPECT_EQ(note.sampleRate, 8000);
    EXPECT_EQ(note.channels, 1);
    // AAC frames of 1,024 samples, and the encoder's priming at the start.
    EXPECT_NEAR(seconds(note), 2.0, 0.15);

    // The private recording file: only this user may read it, and its name is its own.
    struct stat info {};
    ASSERT_EQ(::stat(voice->recordingFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(std::filesystem::path(voice->recordingFile()).filename(), "RecordedFile");
}

TEST_F(VoiceNotesTest, WithoutARecordingNothingIsWrittenAndTheMusicResumes) {
    auto voice = make(1);
    voice->stopRecord();
    EXPECT_FALSE(std::filesystem::exists(scratch.file("never.m4a")));
    EXPECT_EQ(events, std::vector<std::string>{"resume"});
}

TEST_F(VoiceNotesTest, ARecordingStopsAtThirtySecondsAndTheSecondStartWins) {
    auto voice = make(7);
    voice->startRecord(scratch.file("first.m4a"));
    voice->startRecord(scratch.file("second.m4a"));
    EXPECT_EQ(starts, 2);
    for (int i = 0; i < 6; ++i) voice->update();  // 42 s offered
    EXPECT_FALSE(voice->isRecording());
    voice->stopRecord();
    EXPECT_FALSE(std::filesystem::exists(scratch.file("first.m4a")));
    EXPECT_NEAR(seconds(decoded(scratch.file("second.m4a"))), 30.0, 0.15);
}

TEST_F(VoiceNotesTest, AFileUrlPlaysAndABarePathDoesNot) {
    auto voice = make(1);
    const std::string target = scratch.file("play.m4a");
    voice->startRecord(target);
    voice->update();
    voice->update();
    voice->stopRecord();

    voice->playVoice(target);
    EXPECT_FALSE(voice->isVoicePlaying());
    voice->playVoice("file://" + target);
    EXPECT_TRUE(voice->isVoicePlaying());
    // A second voice replaces the first; a bad one leaves nothing playing.
    voice->playVoice("file://" + scratch.file("missing.m4a"));
    EXPECT_FALSE(voice->isVoicePlaying());
}

}  // namespace
}  // namespace stage2d
