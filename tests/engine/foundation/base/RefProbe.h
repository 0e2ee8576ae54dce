#pragma once

#include "foundation/base/Ref.h"

namespace stage2d::test {

// A Ref that counts its own destruction, so tests can see when (and how
// often) an owner gave it up.
class RefProbe : public Ref {
public:
    explicit RefProbe(int* deaths = nullptr) : _deaths(deaths) {}
    ~RefProbe() override {
        if (_deaths != nullptr) {
            ++*_deaths;
        }
    }

private:
    int* _deaths;
};

}  // namespace stage2d::test
