/*
 * Turns a progress into a value between a start and an end and writes it to one property of a
 * target, such as the volume of a long source or the pitch of a sound source. While the progress
 * is below 1, modify() takes the value from the interpolator; after that it writes the exact end
 * value and may stop the target. The subclasses supply only the property access and the way to
 * stop, casting the untyped target back to the type their constructor took.
 */
#include "audio/CDPropertyModifier.h"

#include "audio/CDLongAudioSource.h"
#include "audio/CDSoundEngine.h"
#include "audio/CDSoundSource.h"

#include <cmath>

namespace stage2d {

float CDFloatInterpolator::interpolate(float t) const {
    // Written as a negation because comparisons with NaN are false: t >= 1.0f would let a NaN
    // through to the curves.
    if (!(t < 1.0f)) {
        return _end;
    }
    switch (_interpolationType) {
        case kIT_Linear:
            return (_end - _start) * t + _start;
        case kIT_SCurve: {
            const float s = t * t * (3.0f - 2.0f * t);
            return (_end - _start) * s + _start;
        }
        case kIT_Exponential: {
            float factor = 0.0f;
            if (_end > _start) {
                // At t = 0 the formula would give 2^-10 - 0.001, slightly below zero, so zero is
                // set by hand. At 0.5 the factor is about 0.030, and just below 1 about 0.999.
                factor = t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f;
            } else {
                factor = 1.0f - std::pow(2.0f, -10.0f * t);
            }
            return (_end - _start) * factor + _start;
        }
        default:
            return 0.0f;
    }
}

CDPropertyModifier::CDPropertyModifier(void* target, int interpolationType, float startValue, float endValue)
    : _target(target),
      _interpolator(interpolationType, startValue, endValue),
      _startValue(startValue),
      _endValue(endValue) {}

void CDPropertyModifier::modify(float t) {
    if (t < 1.0f) {
        setTargetProperty(_interpolator.interpolate(t));
        return;
    }
    setTargetProperty(_endValue);
    if (_stopTargetWhenComplete) {
        stopTarget();
    }
}

void CDPropertyModifier::setStartValue(float value) {
    _startValue = value;
    _interpolator.setStart(value);
}

void CDPropertyModifier::setEndValue(float value) {
    // modify() reads this copy at the end and the interpolator's copy before it, so both must
    // change together or the last step would jump.
    _endValue = value;
    _interpolator.setEnd(value);
}

void CDLongAudioSourceFader::setTargetProperty(float value) {
    static_cast<CDLongAudioSource*>(_target)->setVolume(value);
}
float CDLongAudioSourceFader::getTargetProperty() const { return static_cast<CDLongAudioSource*>(_target)->volume(); }
void CDLongAudioSourceFader::stopTarget() { static_cast<CDLongAudioSource*>(_target)->pause(); }

void CDSoundSourceFader::setTargetProperty(float value) { static_cast<CDSoundSource*>(_target)->setGain(value); }
float CDSoundSourceFader::getTargetProperty() const { return static_cast<CDSoundSource*>(_target)->gain(); }
void CDSoundSourceFader::stopTarget() { static_cast<CDSoundSource*>(_target)->stop(); }

void CDSoundSourcePanner::setTargetProperty(float value) { static_cast<CDSoundSource*>(_target)->setPan(value); }
float CDSoundSourcePanner::getTargetProperty() const { return static_cast<CDSoundSource*>(_target)->pan(); }
void CDSoundSourcePanner::stopTarget() { static_cast<CDSoundSource*>(_target)->stop(); }

void CDSoundSourcePitchBender::setTargetProperty(float value) { static_cast<CDSoundSource*>(_target)->setPitch(value); }
float CDSoundSourcePitchBender::getTargetProperty() const { return static_cast<CDSoundSource*>(_target)->pitch(); }
void CDSoundSourcePitchBender::stopTarget() { static_cast<CDSoundSource*>(_target)->stop(); }

// While the engine is muted this only stores the gain, so a fade runs on unheard and its latest
// value applies on unmute.
void CDSoundEngineFader::setTargetProperty(float value) { static_cast<CDSoundEngine*>(_target)->setMasterGain(value); }
float CDSoundEngineFader::getTargetProperty() const { return static_cast<CDSoundEngine*>(_target)->masterGain(); }
void CDSoundEngineFader::stopTarget() { static_cast<CDSoundEngine*>(_target)->stopAllSounds(); }

}  // namespace stage2d
