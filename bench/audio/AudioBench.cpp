// Two measurements of the audio layer:
//  1. 24 looping effects (simple audio engine) plus one streamed track (audio
//     engine) mixed for 10 s on OpenAL Soft's null back end, with the
//     scheduler ticking at 60 Hz: CPU seconds of our threads (main, decoding
//     workers, streaming) per second of audio, OpenAL's own mixer reported apart.
//  2. Decoding an Ogg Vorbis and an MP3 file to 16-bit PCM with the audio
//     decoder, against sndfile-convert (sndfile-programs) on the same files.
// Usage: audio_bench [seconds of mixing, default 10]
#include "audio/AudioDecoder.h"
#include "audio/AudioEngine.h"
#include "audio/AudioScheduler.h"
#include "audio/SimpleAudioEngine.h"
#include "core/base/Scheduler.h"

#include <dirent.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Handed to the spawned program, which so inherits this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Writes the same signal to each channel, in blocks of up to 4096 frames. The two sines peak at
// 0.3 + 0.2 = 0.5 at most, well inside the range of -1 to 1, so nothing clips. False when the file
// cannot be opened or closed.
bool writeTone(const std::string& path, int format, int channels, int rate, double seconds, double frequency) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    // One second at 44,100 Hz gives 44,100 frames: ten full blocks and a last one of 3,140.
    const long frames = std::lround(seconds * rate);
    std::vector<double> block(4096 * static_cast<size_t>(channels));
    for (long done = 0; done < frames;) {
        const long count = std::min<long>(4096, frames - done);
        for (long i = 0; i < count; ++i) {
            // Time counts from the start of the file, not of the block, so the wave runs on
            // without a jump between blocks.
            const double t = static_cast<double>(done + i) / rate;
            // A chord, so lossy encoders have something to work on.
            const double v = 0.3 * std::sin(2 * M_PI * frequency * t) + 0.2 * std::sin(2 * M_PI * frequency * 1.5 * t);
            for (int c = 0; c < channels; ++c) {
                block[static_cast<size_t>(i * channels + c)] = v;
            }
        }
        // The count is in frames, not single values: 4096 stereo frames take 8192 doubles from the
        // block.
        sf_writef_double(file, block.data(), count);
        done += count;
    }
    return sf_close(file) == 0;
}

// CPU seconds of every thread of the process, split into ours (the main
// thread and the audio layer's named "audio-..." threads) and the rest, which
// are OpenAL Soft's mixer and helpers.
struct ThreadTimes {
    double ours = 0.0;
    double openal = 0.0;
};

// The figures are totals since each thread started, so only the difference between two readings
// means anything. All zero when the task folder cannot be opened.
ThreadTimes threadTimes() {
    ThreadTimes times;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return times;
    }
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream nameFile(base + "/comm");
        std::string name;
        std::getline(nameFile, name);
        // schedstat: nanoseconds on the CPU first (finer than the tick counts of stat).
        std::ifstream schedFile(base + "/schedstat");
        double nanoseconds = 0.0;
        // A thread can end between the listing and this read; it is then skipped.
        if (!(schedFile >> nanoseconds)) {
            continue;
        }
        // On Linux the main thread's id equals the process id, so it is recognised whatever its
        // name.
        const bool mainThread = std::string(entry->d_name) == std::to_string(getpid());
        (mainThread || name.rfind("audio-", 0) == 0 ? times.ours : times.openal) += nanoseconds / 1e9;
    }
    closedir(tasks);
    return times;
}

// Wall-clock seconds from the spawn to the program's exit, or -1 when it cannot be started, is
// ended by a signal or returns a nonzero status.
double runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        // These pointers borrow the strings in argv, which must stay unchanged until the spawn;
        // the null pointer added below ends the list.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        return -1.0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The time covers opening the file and decoding all of it; the samples are thrown away. Returns -1
// when the file cannot be opened.
double decodeSeconds(const std::string& path, uint64_t* frames) {
    const auto start = Clock::now();
    stage2d::experimental::AudioDecoder decoder;
    if (!decoder.open(path.c_str())) {
        return -1.0;
    }
    // Room for 16,384 frames, the most asked for per read; at 4 bytes a frame (16-bit stereo) that
    // is 65,536 bytes.
    std::vector<char> block(16384 * static_cast<size_t>(decoder.getBytesPerFrame()));
    uint64_t total = 0;
    for (;;) {
        const uint32_t got = decoder.read(16384, block.data());
        if (got == 0) {
            break;
        }
        total += got;
    }
    *frames = total;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Keeps the fastest run, since other load on the machine mostly adds time. One failed run makes
// the whole result -1.
double best(int runs, const std::function<double()>& run) {
    double fastest = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double t = run();
        if (t < 0) {
            return -1.0;
        }
        fastest = std::min(fastest, t);
    }
    return fastest;
}

}  // namespace

int main(int argc, char** argv) {
    const double mixSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    // Must be set before OpenAL opens a device, as OpenAL Soft reads it while starting up.
    setenv("ALSOFT_DRIVERS", "null", 1);
    const std::string folder =
        std::filesystem::temp_directory_path() / ("stage2d-audio-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    // 1. Mixing.
    std::vector<std::string> effects;
    // The tones rise in steps of 20 Hz from 220 to 680 Hz, so the 24 files differ.
    for (int i = 0; i < 24; ++i) {
        effects.push_back(folder + "/effect" + std::to_string(i) + ".wav");
        writeTone(effects.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 1.0, 220.0 + 20.0 * i);
    }
    const std::string stream = folder + "/stream.ogg";
    writeTone(stream, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 30.0, 330.0);

    auto* scheduler = new stage2d::Scheduler();
    stage2d::audio::setSchedulerProvider([scheduler] { return scheduler; });
    auto* simple = StageAudio::SimpleAudioEngine::getInstance();
    // Done before the first reading, so the work of these calls stays out of the measured CPU
    // time.
    for (const auto& effect : effects) {
        simple->preloadEffect(effect.c_str());
    }
    const ThreadTimes before = threadTimes();
    const auto start = Clock::now();
    for (const auto& effect : effects) {
        simple->playEffect(effect.c_str(), true);
    }
    const int streamId = stage2d::experimental::AudioEngine::play2d(stream, true);
    // The clock decides when to stop, not a count of ticks. Sleep and update together take longer
    // than 1/60 s, so the run slightly overshoots and the results are divided by the measured
    // time.
    while (std::chrono::duration<double>(Clock::now() - start).count() < mixSeconds) {
        scheduler->update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
    // Read before the engines are shut down: a thread that has ended is no longer listed, and its
    // time would be missing.
    const ThreadTimes after = threadTimes();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Asked while the engine still runs, and printed so that a figure taken without the stream can
    // be told apart.
    const bool streamed = stage2d::experimental::AudioEngine::getState(streamId) ==
                          stage2d::experimental::AudioEngine::AudioState::PLAYING;
    stage2d::experimental::AudioEngine::end();
    StageAudio::SimpleAudioEngine::end();
    // The provider holds the bare scheduler pointer, so it is removed before the scheduler is
    // released.
    stage2d::audio::setSchedulerProvider(nullptr);
    scheduler->release();
    std::printf("mix: 24 effects + 1 stream (%s) for %.2f s on the null back end\n",
                streamed ? "playing" : "NOT playing", elapsed);
    std::printf("  our threads:     %.4f CPU s per s of audio\n", (after.ours - before.ours) / elapsed);
    std::printf("  OpenAL Soft:     %.4f CPU s per s of audio (its mixer; not ours, for scale)\n",
                (after.openal - before.openal) / elapsed);

    // 2. Decoding against sndfile-convert.
    const struct {
        const char* name;
        int format;
    } files[] = {{"decode.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                 {"decode.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
    for (const auto& f : files) {
        const std::string path = folder + "/" + f.name;
        writeTone(path, f.format, 2, 44100, 120.0, 440.0);
        uint64_t frames = 0;
        const double ours = best(5, [&] { return decodeSeconds(path, &frames); });
        const std::string out = folder + "/peer.wav";
        // The peer's time also includes starting a process and writing a WAV file, which ours does
        // not.
        const double peer = best(5, [&] { return runProgram({"sndfile-convert", "-pcm16", path, out}); });
        std::printf("decode %s (120 s stereo, %llu frames): ours %.3f s (%.1f x real time)", f.name,
                    static_cast<unsigned long long>(frames), ours, 120.0 / ours);
        // A ratio below 1 means our decoder was faster: 0.2 s against 0.4 s prints 0.50.
        if (peer > 0) {
            std::printf(", sndfile-convert %.3f s, ratio %.2f\n", peer, ours / peer);
        } else {
            std::printf(", sndfile-convert not available (bash scripts/install-deps.sh --bench)\n");
        }
    }
    std::filesystem::remove_all(folder);
    return 0;
}
