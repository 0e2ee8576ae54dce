#pragma once

#include <new>

#include "foundation/base/Ref.h"

namespace stage2d {

// A boxed bool for the deprecated containers and the script conversions.
class __Bool : public Ref, public Clonable {
public:
    explicit __Bool(bool v) : _value(v) {}

    // Autoreleased; null when the allocation fails.
    static __Bool* create(bool v) {
        auto* box = new (std::nothrow) __Bool(v);
        if (box != nullptr) {
            box->autorelease();
        }
        return box;
    }

    bool getValue() const { return _value; }

    __Bool* clone() const override { return __Bool::create(_value); }

private:
    bool _value;
};

}  // namespace stage2d
