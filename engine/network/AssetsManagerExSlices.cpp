// The work of AssetsManagerEx that would hold a frame for long with a large
// manifest (the comparison, the record's serialisation, the install) runs a
// slice per frame: one slice now, the next at the end of the next tick. Each
// slice works in small steps until its time is up.
#include "network/AssetsManagerEx.h"

#include "core/base/EngineThreadQueue.h"

namespace stage2d::extension {

namespace {

// A slice's share of a frame: the frame's own work keeps the rest.
constexpr std::chrono::milliseconds kSliceTime{6};

}  // namespace

bool AssetsManagerEx::sliceTimeLeft() const { return std::chrono::steady_clock::now() < _sliceEnd; }

void AssetsManagerEx::runSlicesFrom(Slices slices) {
    _slices = slices;
    runSlice();
}

void AssetsManagerEx::runSlice() {
    _sliceEnd = std::chrono::steady_clock::now() + kSliceTime;
    switch (_slices) {
        case Slices::COMPARE:
            compareSlice();
            break;
        case Slices::SERIALISE_RECORD:
            serialiseRecordSlice();
            break;
        case Slices::INSTALL:
            installSlice();
            break;
        case Slices::NONE:
            return;
    }
    if (_slices != Slices::NONE && !_slicePosted) {
        postSlice();
    }
}

void AssetsManagerEx::postSlice() {
    _slicePosted = true;
    std::weak_ptr<bool> alive = _alive;
    const bool posted = postFromEngineThread(
        [alive, this] {
            const auto token = alive.lock();
            if (!token || !*token) {
                return;
            }
            const Hold hold(this);
            _slicePosted = false;
            runSlice();
        },
        WhenClosed::IsDropped);
    if (!posted) {
        _slicePosted = false;  // the game is ending: the record on disk says where a later run resumes
    }
}

}  // namespace stage2d::extension
