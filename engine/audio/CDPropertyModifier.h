#pragma once

namespace stage2d {

class CDLongAudioSource;
class CDSoundEngine;
class CDSoundSource;

enum tCDInterpolationType {
    kIT_Linear = 0,       // CDInterpolationLinear
    kIT_SCurve = 1,       // CDInterpolationSCurve
    kIT_Exponential = 2,  // CDInterpolationExponential
};

// A curve from a start to an end value as a progress goes from 0 to 1. A
// progress not below 1 (or not a number) gives the end value; an unknown type
// gives 0.0 below 1. Negative progress is not clamped.
class CDFloatInterpolator {
public:
    CDFloatInterpolator(int type, float startValue, float endValue)
        : _start(startValue), _end(endValue), _interpolationType(type) {}

    float interpolate(float t) const;

    float start() const { return _start; }
    void setStart(float value) { _start = value; }
    float end() const { return _end; }
    void setEnd(float value) { _end = value; }
    int interpolationType() const { return _interpolationType; }
    void setInterpolationType(int type) { _interpolationType = type; }

private:
    float _start;
    float _end;
    int _interpolationType;
};

// Moves one float property of a target from a start to an end value as the
// owner drives modify() with a progress (it has no clock of its own). At the
// end it may stop the target. The target is not owned: it must outlive the
// modifier. The base class modifies nothing.
class CDPropertyModifier {
public:
    CDPropertyModifier(void* target, int interpolationType, float startValue, float endValue);
    virtual ~CDPropertyModifier() = default;
    CDPropertyModifier(const CDPropertyModifier&) = delete;
    CDPropertyModifier& operator=(const CDPropertyModifier&) = delete;

    void modify(float t);

    float startValue() const { return _startValue; }
    void setStartValue(float value);
    float endValue() const { return _endValue; }
    void setEndValue(float value);
    int interpolationType() const { return _interpolator.interpolationType(); }
    void setInterpolationType(int type) { _interpolator.setInterpolationType(type); }
    bool stopTargetWhenComplete() const { return _stopTargetWhenComplete; }
    void setStopTargetWhenComplete(bool stop) { _stopTargetWhenComplete = stop; }

protected:
    virtual void setTargetProperty(float) {}
    virtual float getTargetProperty() const { return 0.0f; }
    virtual void stopTarget() {}

    void* _target;

private:
    CDFloatInterpolator _interpolator;
    float _startValue;
    float _endValue;
    bool _stopTargetWhenComplete = false;
};

// Volume of a long source; pauses it at the end.
class CDLongAudioSourceFader : public CDPropertyModifier {
public:
    CDLongAudioSourceFader(CDLongAudioSource* target, int type, float startValue, float endValue)
        : CDPropertyModifier(target, type, startValue, endValue) {}
    float getTargetProperty() const override;

protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;
};

// Gain of a sound source; stops it at the end.
class CDSoundSourceFader : public CDPropertyModifier {
public:
    CDSoundSourceFader(CDSoundSource* target, int type, float startValue, float endValue)
        : CDPropertyModifier(target, type, startValue, endValue) {}
    float getTargetProperty() const override;

protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;
};

// Pan of a sound source; stops it at the end.
class CDSoundSourcePanner : public CDPropertyModifier {
public:
    CDSoundSourcePanner(CDSoundSource* target, int type, float startValue, float endValue)
        : CDPropertyModifier(target, type, startValue, endValue) {}
    float getTargetProperty() const override;

protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;
};

// Pitch of a sound source; stops it at the end.
class CDSoundSourcePitchBender : public CDPropertyModifier {
public:
    CDSoundSourcePitchBender(CDSoundSource* target, int type, float startValue, float endValue)
        : CDPropertyModifier(target, type, startValue, endValue) {}
    float getTargetProperty() const override;

protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;
};

// Master gain of a sound engine; stops every sound at the end.
class CDSoundEngineFader : public CDPropertyModifier {
public:
    CDSoundEngineFader(CDSoundEngine* target, int type, float startValue, float endValue)
        : CDPropertyModifier(target, type, startValue, endValue) {}
    float getTargetProperty() const override;

protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;
};

}  // namespace stage2d
