#pragma once

#include <functional>
#include <vector>

struct ALCcontext_struct;
using ALCcontext = ALCcontext_struct;
struct ALCdevice_struct;
using ALCdevice = ALCdevice_struct;

namespace stage2d::audio {

// One OpenAL device and context for the whole process, shared by the simple
// audio engine and the audio engine. OpenAL has one current context per
// process; two engines with a context each would leave every call of one
// engine running in whichever context the other made current last. With one
// shared context, every call of either engine finds its own context current,
// from any thread.
//
// Each engine takes a reference when it starts and gives it back when it is
// torn down; the last reference makes no context current, destroys the context
// and closes the device. Thread-safe.
class OpenALContext {
public:
    // The shared context, current; opened on the first reference. Null when no
    // device opens or no context can be made on it (nothing is then held).
    static ALCcontext* acquire();
    // Gives back a reference taken by a successful acquire.
    static void release();
    // The shared context and device while held (null otherwise).
    static ALCcontext* current();
    static ALCdevice* device();
    // Makes the shared context current again (after something cleared it);
    // false when none is held.
    static bool makeCurrent();

    // Where the next shared context is made: the default device, unless a
    // test opens one of its own (a loopback device it renders itself, so
    // that sounds play and end on its clock), with the context attributes
    // that device needs (zero-terminated; empty for none). An empty `open`
    // puts the default back. Set while no context is held.
    struct DeviceOpener {
        std::function<ALCdevice*()> open;
        std::vector<int> contextAttributes;
    };
    static void setDeviceOpener(DeviceOpener opener);
};

}  // namespace stage2d::audio
