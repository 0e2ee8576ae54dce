#pragma once

#include "actions/instant/ActionInstant.h"
#include "foundation/math/Vec2.h"

namespace stage2d {

// Instant actions on the target node's visibility, parent and position. None
// checks its target in update: they are only updated after a start.

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float time) override;
    ActionInstant* reverse() const override;
    Show* clone() const override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float time) override;
    ActionInstant* reverse() const override;
    Hide* clone() const override;
};

class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    void update(float time) override;
    ToggleVisibility* reverse() const override;
    ToggleVisibility* clone() const override;
};

// Removes the target from its parent; with clean-up the target's actions go
// too (the running one finishes its step first).
class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool isNeedCleanUp = true);
    bool init(bool isNeedCleanUp);
    void update(float time) override;
    RemoveSelf* reverse() const override;
    RemoveSelf* clone() const override;

protected:
    bool _isNeedCleanUp = true;
};

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& pos);
    bool initWithPosition(const Vec2& pos);
    void update(float time) override;
    Place* reverse() const override;
    Place* clone() const override;

protected:
    Vec2 _position;
};

}  // namespace stage2d
