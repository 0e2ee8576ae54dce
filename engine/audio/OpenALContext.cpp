/*
 * Opens, counts and closes the process's single OpenAL device and context. The device, context,
 * count and opener sit behind one mutex, which acquire() also holds while running the opener, so
 * an opener must not call back into this class.
 */
#include "audio/OpenALContext.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <mutex>
#include <utility>

namespace stage2d::audio {

namespace {
std::mutex s_mutex;
ALCdevice* s_device = nullptr;
ALCcontext* s_context = nullptr;
int s_references = 0;
OpenALContext::DeviceOpener s_opener;
}  // namespace

ALCcontext* OpenALContext::acquire() {
    std::lock_guard<std::mutex> lock(s_mutex);
    if (s_references == 0) {
        s_device = s_opener.open ? s_opener.open() : alcOpenDevice(nullptr);
        if (s_device == nullptr) {
            return nullptr;
        }
        s_context = alcCreateContext(s_device,
                                     s_opener.contextAttributes.empty() ? nullptr : s_opener.contextAttributes.data());
        if (s_context == nullptr) {
            // Undoes the half-finished opening; the count is still 0, so the next acquire() tries
            // again from the start.
            alcCloseDevice(s_device);
            s_device = nullptr;
            return nullptr;
        }
    }
    ++s_references;
    alcMakeContextCurrent(s_context);
    return s_context;
}

void OpenALContext::release() {
    std::lock_guard<std::mutex> lock(s_mutex);
    // A release with no reference held stops at the first test, so the count cannot go negative.
    // With two holders the count goes from 2 to 1 and returns, then from 1 to 0 and closes.
    if (s_references == 0 || --s_references > 0) {
        return;
    }
    // The order matters: a context should not be current when destroyed, and a device cannot close
    // while it still has contexts.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s_context);
    alcCloseDevice(s_device);
    s_context = nullptr;
    s_device = nullptr;
}

void OpenALContext::setDeviceOpener(DeviceOpener opener) {
    std::lock_guard<std::mutex> lock(s_mutex);
    s_opener = std::move(opener);
}

ALCcontext* OpenALContext::current() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_context;
}

ALCdevice* OpenALContext::device() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_device;
}

bool OpenALContext::makeCurrent() {
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_context != nullptr && alcMakeContextCurrent(s_context) == ALC_TRUE;
}

}  // namespace stage2d::audio
