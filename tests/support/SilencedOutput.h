#pragma once
// Standard output sent to /dev/null while the object lives. Refusals are
// logged there, one line each, and a mutation run makes hundreds of thousands.

namespace stage2d::test {

class SilencedOutput {
public:
    SilencedOutput();
    ~SilencedOutput();
    SilencedOutput(const SilencedOutput&) = delete;
    SilencedOutput& operator=(const SilencedOutput&) = delete;

private:
    int _saved;
};

}  // namespace stage2d::test
