#pragma once

#include <new>

#include "foundation/base/Ref.h"

namespace stage2d {

// A boxed float for the deprecated containers and the script conversions.
class __Float : public Ref, public Clonable {
public:
    explicit __Float(float v) : _value(v) {}

    // Autoreleased; null when the allocation fails.
    static __Float* create(float v) {
        auto* box = new (std::nothrow) __Float(v);
        if (box != nullptr) {
            box->autorelease();
        }
        return box;
    }

    float getValue() const { return _value; }

    __Float* clone() const override { return __Float::create(_value); }

private:
    float _value;
};

}  // namespace stage2d
