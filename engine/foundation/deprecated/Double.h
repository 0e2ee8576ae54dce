#pragma once

#include <new>

#include "foundation/base/Ref.h"

namespace stage2d {

// A boxed double for the deprecated containers and the script conversions.
class __Double : public Ref, public Clonable {
public:
    explicit __Double(double v) : _value(v) {}

    // Autoreleased; null when the allocation fails.
    static __Double* create(double v) {
        auto* box = new (std::nothrow) __Double(v);
        if (box != nullptr) {
            box->autorelease();
        }
        return box;
    }

    double getValue() const { return _value; }

    __Double* clone() const override { return __Double::create(_value); }

private:
    double _value;
};

}  // namespace stage2d
