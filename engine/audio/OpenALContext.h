#pragma once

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
};

}  // namespace stage2d::audio
