#pragma once

#include <new>

#include "foundation/base/Ref.h"

namespace stage2d {

// A boxed int for the deprecated containers and the script conversions.
class __Integer : public Ref, public Clonable {
public:
    explicit __Integer(int v) : _value(v) {}

    // Autoreleased; null when the allocation fails.
    static __Integer* create(int v) {
        auto* box = new (std::nothrow) __Integer(v);
        if (box != nullptr) {
            box->autorelease();
        }
        return box;
    }

    int getValue() const { return _value; }

    __Integer* clone() const override { return __Integer::create(_value); }

private:
    int _value;
};

}  // namespace stage2d
