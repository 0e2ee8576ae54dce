#pragma once

#include "actions/instant/ActionInstant.h"

namespace stage2d {

// Flip a sprite horizontally or vertically. Run on a node that is not a
// sprite they change nothing (and log a line): the node is never
// treated as a sprite it is not.
class FlipX : public ActionInstant {
public:
    static FlipX* create(bool x);
    bool initWithFlipX(bool x);
    void update(float time) override;
    FlipX* reverse() const override;
    FlipX* clone() const override;

    FlipX() = default;

protected:
    bool _flipX = false;
};

class FlipY : public ActionInstant {
public:
    static FlipY* create(bool y);
    bool initWithFlipY(bool y);
    void update(float time) override;
    FlipY* reverse() const override;
    FlipY* clone() const override;

    FlipY() = default;

protected:
    bool _flipY = false;
};

}  // namespace stage2d
