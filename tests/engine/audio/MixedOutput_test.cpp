#include "AudioTestSupport.h"

#include "audio/AudioEngine.h"
#include "audio/SimpleAudioEngine.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace stage2d {
namespace {

using experimental::AudioEngine;
using test::ScratchFolder;
using test::Tone;

// The strength of one frequency in a stretch of the recording (first channel).
double strength(const test::Recording& recording, double fromSeconds, double toSeconds, double frequency) {
    const auto first = static_cast<size_t>(fromSeconds * recording.sampleRate);
    const auto last = static_cast<size_t>(toSeconds * recording.sampleRate);
    double re = 0.0;
    double im = 0.0;
    size_t count = 0;
    for (size_t frame = first; frame < last; ++frame) {
        const size_t index = frame * static_cast<size_t>(recording.channels);
        if (index >= recording.samples.size()) {
            break;
        }
        const double angle = 2.0 * M_PI * frequency * static_cast<double>(frame) / recording.sampleRate;
        re += recording.samples[index] * std::cos(angle);
        im += recording.samples[index] * std::sin(angle);
        ++count;
    }
    return count == 0 ? 0.0 : std::sqrt(re * re + im * im) / static_cast<double>(count);
}

std::string toneFile(const ScratchFolder& folder, double frequency, double seconds) {
    const std::string path = folder.file("tone" + std::to_string(static_cast<int>(frequency)) + ".wav");
    EXPECT_TRUE(test::writeTone(path, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, seconds, frequency, 0.4}));
    return path;
}

TEST(MixedOutput, ChildAudioEnginePlaysASine) {
    if (!test::inChild()) {
        GTEST_SKIP() << "runs in the child of ASinePlayedByTheAudioEngineIsMixed";
    }
    ASSERT_NE(AudioEngine::play2d(std::getenv("STAGE2D_AUDIO_TONE")), AudioEngine::INVALID_AUDIO_ID);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    AudioEngine::end();
}

TEST(MixedOutput, ASinePlayedByTheAudioEngineIsMixed) {
    ScratchFolder folder;
    const std::string tone = toneFile(folder, 440.0, 0.5);
    const std::string output = folder.file("mixed.wav");
    ASSERT_EQ(test::runTestInChild("MixedOutput.ChildAudioEnginePlaysASine", {output, 0}, folder.path(),
                                   {"STAGE2D_AUDIO_TONE=" + tone}),
              0);
    test::Recording recording;
    ASSERT_TRUE(test::readRecording(output, &recording));
    ASSERT_GT(recording.sampleRate, 0);
    const double loudSeconds = static_cast<double>(recording.loudFrames()) / recording.sampleRate;
    EXPECT_GT(loudSeconds, 0.4);
    EXPECT_LT(loudSeconds, 0.55);
}

// Both engines at once, then the audio engine alone after the simple engine
// has ended: each engine's sounds must reach the one device.
TEST(MixedOutput, ChildBothEnginesPlay) {
    if (!test::inChild()) {
        GTEST_SKIP() << "runs in the child of BothEnginesAreHeardTogether";
    }
    const std::string folder = std::getenv("STAGE2D_AUDIO_FOLDER");
    auto* simple = StageAudio::SimpleAudioEngine::getInstance();
    ASSERT_NE(simple->playEffect((folder + "/tone440.wav").c_str()), 0xFEEDBABu);
    ASSERT_NE(AudioEngine::play2d(folder + "/tone660.wav"), AudioEngine::INVALID_AUDIO_ID);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    StageAudio::SimpleAudioEngine::end();
    ASSERT_NE(AudioEngine::play2d(folder + "/tone880.wav"), AudioEngine::INVALID_AUDIO_ID);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    AudioEngine::end();
}

TEST(MixedOutput, BothEnginesAreHeardTogether) {
    ScratchFolder folder;
    toneFile(folder, 440.0, 0.6);
    toneFile(folder, 660.0, 0.6);
    toneFile(folder, 880.0, 0.5);
    const std::string output = folder.file("mixed.wav");
    ASSERT_EQ(test::runTestInChild("MixedOutput.ChildBothEnginesPlay", {output, 0}, folder.path(),
                                   {"STAGE2D_AUDIO_FOLDER=" + folder.path().string()}),
              0);
    test::Recording recording;
    ASSERT_TRUE(test::readRecording(output, &recording));
    ASSERT_GT(recording.sampleRate, 0);
    // While both play: 440 Hz (simple engine) and 660 Hz (audio engine).
    const double noise = strength(recording, 0.15, 0.45, 1234.0) + 1.0;
    EXPECT_GT(strength(recording, 0.15, 0.45, 440.0), 50 * noise);
    EXPECT_GT(strength(recording, 0.15, 0.45, 660.0), 50 * noise);
    EXPECT_LT(strength(recording, 0.15, 0.45, 880.0), 5 * noise);
    // After the simple engine ended: 880 Hz from the audio engine alone.
    const double laterNoise = strength(recording, 0.85, 1.1, 1234.0) + 1.0;
    EXPECT_GT(strength(recording, 0.85, 1.1, 880.0), 50 * laterNoise);
    EXPECT_LT(strength(recording, 0.85, 1.1, 440.0), 5 * laterNoise);
}

}  // namespace
}  // namespace stage2d
