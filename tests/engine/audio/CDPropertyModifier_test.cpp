#include "AudioTestSupport.h"

#include "audio/CDLongAudioSource.h"
#include "audio/CDPropertyModifier.h"
#include "audio/CDSoundEngine.h"
#include "audio/CDSoundSource.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>

namespace stage2d {
namespace {

TEST(CDFloatInterpolator, Curves) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        int type;
        float start, end, t, expected;
    } cases[] = {
        {kIT_Linear, 0, 1, 0.25f, 0.25f},
        {kIT_Linear, 0, 1, -0.5f, -0.5f},  // not clamped
        {kIT_Linear, 0, 1, 1.0f, 1.0f},
        {kIT_Linear, 0, 1, 1.5f, 1.0f},
        {kIT_Linear, 2, 4, nan, 4.0f},
        {kIT_SCurve, 0, 1, 0.25f, 0.15625f},
        {kIT_SCurve, 0, 1, 1.0f, 1.0f},
        {kIT_SCurve, 0, 1, 1.5f, 1.0f},
        {kIT_Exponential, 0, 1, 0.0f, 0.0f},
        {kIT_Exponential, 0, 1, 0.5f, 0.030250f},
        {kIT_Exponential, 1, 0, 0.0f, 1.0f},
        {kIT_Exponential, 1, 0, 0.1f, 0.5f},
        {7, 0, 1, 0.5f, 0.0f},
        {7, 0, 1, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.start << "->" << c.end << " at " << c.t);
        EXPECT_NEAR(CDFloatInterpolator(c.type, c.start, c.end).interpolate(c.t), c.expected, 1e-6);
    }
    EXPECT_NEAR(CDFloatInterpolator(kIT_Exponential, 0, 1).interpolate(0.9999f), 0.999f, 1e-3);
}

TEST(CDPropertyModifier, DrivesItsTargetAndStopsItAtTheEnd) {
    test::ScratchFolder folder;
    const std::string music = folder.file("music.wav");
    ASSERT_TRUE(test::writeTone(music, test::Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 1.0}));
    CDSoundEngine engine;
    std::vector<int16_t> pcm(8000, 1000);
    ASSERT_TRUE(engine.loadBufferFromData(0, pcm.data(), AL_FORMAT_MONO16, 16000, 8000));

    // Long source fader: pauses (not stops) at the end.
    CDLongAudioSource longSource;
    longSource.load(music);
    longSource.setNumberOfLoops(-1);
    longSource.play();
    CDLongAudioSourceFader fader(&longSource, kIT_Linear, 1.0f, 0.0f);
    fader.setStopTargetWhenComplete(true);
    fader.modify(0.25f);
    EXPECT_FLOAT_EQ(longSource.volume(), 0.75f);
    EXPECT_FLOAT_EQ(fader.getTargetProperty(), 0.75f);
    fader.modify(1.0f);
    EXPECT_FLOAT_EQ(longSource.volume(), 0.0f);
    EXPECT_TRUE(longSource.paused());
    EXPECT_FALSE(longSource.isPlaying());

    // Sound-source modifiers stop their source.
    auto source = engine.soundSourceForSound(0, 0);
    ASSERT_NE(source, nullptr);
    source->setLooping(true);
    source->play();
    CDSoundSourcePanner panner(source.get(), kIT_Linear, -1.0f, 1.0f);
    panner.modify(0.5f);
    EXPECT_FLOAT_EQ(source->pan(), 0.0f);
    CDSoundSourcePitchBender bender(source.get(), kIT_SCurve, 1.0f, 2.0f);
    bender.modify(0.25f);
    EXPECT_FLOAT_EQ(source->pitch(), 1.15625f);
    EXPECT_TRUE(source->isPlaying());
    CDSoundSourceFader gainFader(source.get(), kIT_Linear, 1.0f, 0.2f);
    gainFader.setEndValue(0.4f);
    EXPECT_EQ(gainFader.endValue(), 0.4f);
    gainFader.setStopTargetWhenComplete(true);
    gainFader.modify(2.0f);
    EXPECT_FLOAT_EQ(source->gain(), 0.4f);
    EXPECT_FALSE(source->isPlaying());

    // The engine fader stops every sound.
    const uint32_t playing = engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    CDSoundEngineFader engineFader(&engine, kIT_Exponential, 1.0f, 0.0f);
    engineFader.setStopTargetWhenComplete(true);
    engineFader.modify(0.1f);
    EXPECT_NEAR(engine.masterGain(), 0.5f, 1e-6);
    engineFader.modify(1.0f);
    EXPECT_EQ(engine.masterGain(), 0.0f);
    ALint state = 0;
    alGetSourcei(playing, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);

    // The base class modifies nothing, and its type is the interpolator's.
    int anything = 0;
    CDPropertyModifier base(&anything, kIT_Linear, 0.0f, 1.0f);
    base.setInterpolationType(kIT_SCurve);
    EXPECT_EQ(base.interpolationType(), kIT_SCurve);
    base.modify(0.5f);
    EXPECT_EQ(anything, 0);
}

}  // namespace
}  // namespace stage2d
