#pragma once

#include "actions/interval/ActionInterval.h"
#include "foundation/base/Types.h"

#include <cstdint>

namespace stage2d {

// Blinks: the node is hidden in the first half of each slice of the progress
// (one slice per blink) and shown in the second; stop restores the visibility
// found at the start (a removal does not call stop).
class Blink : public ActionInterval {
public:
    // Null (with a log line) when blinks is negative.
    static Blink* create(float duration, int blinks);
    bool initWithDuration(float duration, int blinks);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;
    Blink* clone() const override;
    Blink* reverse() const override;

    Blink() = default;

protected:
    int _times = 0;
    bool _originalState = false;
};

// Opacity values are truncated toward zero and keep their low 8 bits.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    bool initWithDuration(float duration, uint8_t opacity);

    void startWithTarget(Node* target) override;
    void update(float time) override;
    FadeTo* clone() const override;
    FadeTo* reverse() const override { return nullptr; }

    FadeTo() = default;

protected:
    friend class FadeLinked;  // reads the from opacity of the fade it reverses

    uint8_t _toOpacity = 0;
    uint8_t _fromOpacity = 0;
};

// A fade to full or no opacity, or, when linked to the fade it reverses, back
// to the opacity that fade started from. The link is retained, so freeing
// either action never leaves the other pointing at freed memory; a link that
// would close a ring of fades is refused.
class FadeLinked : public FadeTo {
public:
    void setReverseAction(FadeTo* action);
    FadeTo* getReverseAction() const { return _reverseAction.get(); }

    void startWithTarget(Node* target) override;

protected:
    FadeLinked() = default;
    // The opacity this fade ends at when it has no link.
    virtual uint8_t unlinkedOpacity() const = 0;

    Retained<FadeTo> _reverseAction;
};

class FadeIn : public FadeLinked {
public:
    static FadeIn* create(float d);
    FadeIn* clone() const override;
    FadeTo* reverse() const override;

    FadeIn() = default;

protected:
    uint8_t unlinkedOpacity() const override { return 255; }
};

class FadeOut : public FadeLinked {
public:
    static FadeOut* create(float d);
    FadeOut* clone() const override;
    FadeTo* reverse() const override;

    FadeOut() = default;

protected:
    uint8_t unlinkedOpacity() const override { return 0; }
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    static TintTo* create(float duration, const Color3B& color);
    bool initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue);

    void startWithTarget(Node* target) override;
    void update(float time) override;
    TintTo* clone() const override;
    TintTo* reverse() const override { return nullptr; }

    TintTo() = default;

protected:
    Color3B _to;
    Color3B _from;
};

// Channels outside 0..255 wrap (200 + 100 gives 44).
class TintBy : public ActionInterval {
public:
    static TintBy* create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);
    bool initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);

    void startWithTarget(Node* target) override;
    void update(float time) override;
    TintBy* clone() const override;
    TintBy* reverse() const override;

    TintBy() = default;

protected:
    int16_t _deltaR = 0, _deltaG = 0, _deltaB = 0;
    int16_t _fromR = 0, _fromG = 0, _fromB = 0;
};

}  // namespace stage2d
