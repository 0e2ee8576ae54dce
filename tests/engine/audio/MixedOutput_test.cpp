#include "AudioTestSupport.h"

#include "audio/AudioEngine.h"
#include "audio/AudioScheduler.h"
#include "audio/SimpleAudioEngine.h"
#include "core/base/EngineThreadQueue.h"
#include "core/base/Scheduler.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace stage2d {
namespace {

using experimental::AudioEngine;
using test::ScratchFolder;
using test::Tone;

// The strength of one frequency in a stretch of the recording (first channel),
// weighed with a Hann window so that neighbouring tones do not leak into it.
double strength(const test::Recording& recording, size_t firstFrame, size_t frames, double frequency) {
    double re = 0.0;
    double im = 0.0;
    double weights = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const size_t frame = firstFrame + i;
        const size_t index = frame * static_cast<size_t>(recording.channels);
        if (index >= recording.samples.size()) {
            break;
        }
        const double weight = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(frames));
        const double angle = 2.0 * M_PI * frequency * static_cast<double>(frame) / recording.sampleRate;
        re += weight * recording.samples[index] * std::cos(angle);
        im += weight * recording.samples[index] * std::sin(angle);
        weights += weight;
    }
    return weights == 0.0 ? 0.0 : std::sqrt(re * re + im * im) / weights;
}

// One tone's strength over the recording, in 50 ms windows every 10 ms.
struct Envelope {
    static constexpr double kWindow = 0.05;
    static constexpr double kStep = 0.01;

    Envelope(const test::Recording& recording, double frequency) {
        const auto window = static_cast<size_t>(kWindow * recording.sampleRate);
        const auto step = static_cast<size_t>(kStep * recording.sampleRate);
        const size_t frames = recording.samples.size() / static_cast<size_t>(recording.channels);
        for (size_t first = 0; first + window <= frames; first += step) {
            values.push_back(strength(recording, first, window, frequency));
        }
        peak = values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
    }
    // The time of window i's centre.
    static double at(size_t i) { return static_cast<double>(i) * kStep + kWindow / 2; }
    // From the first to the last window at more than half the peak: where the tone sounds.
    double start() const { return at(firstAbove(0.5 * peak)); }
    double end() const { return at(lastAbove(0.5 * peak)); }
    // The strongest window between two times, as a share of `reference`.
    double loudestBetween(double from, double to, double reference) const {
        double loudest = 0.0;
        for (size_t i = 0; i < values.size(); ++i) {
            if (at(i) >= from && at(i) <= to) loudest = std::max(loudest, values[i]);
        }
        return loudest / reference;
    }

    std::vector<double> values;
    double peak = 0.0;

private:
    size_t firstAbove(double level) const {
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] > level) return i;
        }
        return values.size();
    }
    size_t lastAbove(double level) const {
        for (size_t i = values.size(); i-- > 0;) {
            if (values[i] > level) return i;
        }
        return 0;
    }
};

// The audio engine polls its players on the scheduler; the child drives one
// until the sound has finished (its record is gone). The output device mixes
// in real time, so this waits for that as long as it takes; the deadline only
// ends a failing test.
class PlayerPolling {
public:
    PlayerPolling() {
        _scheduler = new Scheduler();
        audio::setSchedulerProvider([this] { return _scheduler; });
        // Worker results (preload completions) come through the engine-thread queue.
        stage2d::setEngineThreadScheduler(_scheduler);
    }
    ~PlayerPolling() {
        audio::setSchedulerProvider(nullptr);
        stage2d::setEngineThreadScheduler(nullptr);
        _scheduler->release();
    }
    bool untilFinished(int id) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (AudioEngine::getState(id) != AudioEngine::AudioState::ERROR) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            _scheduler->update(0.005f);
        }
        return true;
    }

private:
    Scheduler* _scheduler = nullptr;
};

std::string toneFile(const ScratchFolder& folder, double frequency, double seconds) {
    const std::string path = folder.file("tone" + std::to_string(static_cast<int>(frequency)) + ".wav");
    EXPECT_TRUE(test::writeTone(path, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, seconds, frequency, 0.4}));
    return path;
}

TEST(MixedOutputChild, AudioEnginePlaysASine) {
    if (!test::inChild()) {
        GTEST_SKIP() << "runs in the child of ASinePlayedByTheAudioEngineIsMixed";
    }
    PlayerPolling polling;
    const int id = AudioEngine::play2d(std::getenv("STAGE2D_AUDIO_TONE"));
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(polling.untilFinished(id));
    AudioEngine::end();
}

TEST(MixedOutput, ASinePlayedByTheAudioEngineIsMixed) {
    ScratchFolder folder;
    const std::string tone = toneFile(folder, 440.0, 0.5);
    const std::string output = folder.file("mixed.wav");
    ASSERT_EQ(test::runTestInChild("MixedOutputChild.AudioEnginePlaysASine", {output, 0, ""}, folder.path(),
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
// has ended: each engine's sounds must reach the one device. The simple
// engine's tone loops from before the audio engine's starts until after that
// one has ended (on the device's own clock: its player reports the end), so
// they overlap by the whole of the second however late the child gets to
// each step on a loaded machine.
TEST(MixedOutputChild, BothEnginesPlay) {
    if (!test::inChild()) {
        GTEST_SKIP() << "runs in the child of BothEnginesAreHeardTogether";
    }
    const std::string folder = std::getenv("STAGE2D_AUDIO_FOLDER");
    PlayerPolling polling;
    auto* simple = StageAudio::SimpleAudioEngine::getInstance();
    ASSERT_NE(simple->playEffect((folder + "/tone440.wav").c_str(), true), 0xFEEDBABu);
    const int together = AudioEngine::play2d(folder + "/tone660.wav");
    ASSERT_NE(together, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(polling.untilFinished(together));
    StageAudio::SimpleAudioEngine::end();
    const int alone = AudioEngine::play2d(folder + "/tone880.wav");
    ASSERT_NE(alone, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_TRUE(polling.untilFinished(alone));
    AudioEngine::end();
}

TEST(MixedOutput, BothEnginesAreHeardTogether) {
    ScratchFolder folder;
    toneFile(folder, 440.0, 0.6);
    toneFile(folder, 660.0, 0.6);
    toneFile(folder, 880.0, 0.5);
    const std::string output = folder.file("mixed.wav");
    ASSERT_EQ(test::runTestInChild("MixedOutputChild.BothEnginesPlay", {output, 0, ""}, folder.path(),
                                   {"STAGE2D_AUDIO_FOLDER=" + folder.path().string()}),
              0);
    test::Recording recording;
    ASSERT_TRUE(test::readRecording(output, &recording));
    ASSERT_GT(recording.sampleRate, 0);
    // Where each tone sounds is read from the recording: the device starts
    // mixing whenever the child gets to it.
    const Envelope simpleTone(recording, 440.0);
    const Envelope togetherTone(recording, 660.0);
    const Envelope aloneTone(recording, 880.0);
    const Envelope noise(recording, 1234.0);
    // Each tone stands far above the usual level of a frequency nobody plays
    // (the median: a click at a start or an end is loud at every frequency).
    std::vector<double> quiet = noise.values;
    std::nth_element(quiet.begin(), quiet.begin() + static_cast<long>(quiet.size() / 2), quiet.end());
    const double floor = quiet.empty() ? 0.0 : quiet[quiet.size() / 2];
    for (const Envelope* tone : {&simpleTone, &togetherTone, &aloneTone}) {
        ASSERT_GT(tone->peak, 50 * (floor + 1.0));
    }
    // Both engines at once: the simple engine's 440 Hz (looping) and the
    // audio engine's 660 Hz (0.6 s, started and ended while the 440 Hz
    // sounds) sound together for the whole of the 660 Hz, without the 880 Hz.
    const double from = std::max(simpleTone.start(), togetherTone.start());
    const double to = std::min(simpleTone.end(), togetherTone.end());
    EXPECT_GT(to - from, 0.3) << from << " to " << to;
    // (A window is kept off each end: the tones before and after meet there.)
    EXPECT_LT(aloneTone.loudestBetween(from + Envelope::kWindow, to - Envelope::kWindow, aloneTone.peak), 0.05);
    // Then the audio engine alone, after the simple engine has ended.
    EXPECT_GT(aloneTone.start(), to);
    EXPECT_GT(aloneTone.end() - aloneTone.start(), 0.35);
    EXPECT_LT(simpleTone.loudestBetween(aloneTone.start() + Envelope::kWindow, aloneTone.end(), simpleTone.peak), 0.05);
}

}  // namespace
}  // namespace stage2d
