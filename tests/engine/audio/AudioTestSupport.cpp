#include "AudioTestSupport.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

// libsndfile leaves the Vorbis header state of a damaged Ogg file unfreed when
// its open fails (the decoder's fuzz test finds it); the leak is inside the
// library, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

namespace stage2d::test {

namespace {
// Run by hand, the suite still needs no sound card: the null back end unless
// the caller chose another.
[[maybe_unused]] const bool s_nullBackEnd = (::setenv("ALSOFT_DRIVERS", "null", 0), true);
}  // namespace

bool writeTone(const std::string& path, const Tone& tone) {
    SF_INFO info{};
    info.samplerate = tone.sampleRate;
    info.channels = tone.channels;
    info.format = tone.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    const auto frames = static_cast<long>(std::lround(tone.seconds * tone.sampleRate));
    std::vector<double> block(4096 * static_cast<size_t>(tone.channels));
    long written = 0;
    while (written < frames) {
        const long count = std::min<long>(4096, frames - written);
        for (long i = 0; i < count; ++i) {
            const double t = static_cast<double>(written + i) / tone.sampleRate;
            const double value = tone.amplitude * std::sin(2.0 * M_PI * tone.frequency * t);
            for (int c = 0; c < tone.channels; ++c) {
                block[static_cast<size_t>(i * tone.channels + c)] = value;
            }
        }
        sf_writef_double(file, block.data(), count);
        written += count;
    }
    return sf_close(file) == 0;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

long Recording::loudFrames(int threshold) const {
    long count = 0;
    for (size_t frame = 0; channels > 0 && frame + static_cast<size_t>(channels) <= samples.size();
         frame += static_cast<size_t>(channels)) {
        for (int c = 0; c < channels; ++c) {
            if (std::abs(samples[frame + static_cast<size_t>(c)]) > threshold) {
                ++count;
                break;
            }
        }
    }
    return count;
}

bool readRecording(const std::string& path, Recording* recording) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return false;
    }
    sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    recording->channels = info.channels;
    recording->sampleRate = info.samplerate;
    recording->samples.assign(static_cast<size_t>(info.frames * info.channels), 0);
    const sf_count_t got = sf_readf_short(file, recording->samples.data(), info.frames);
    recording->samples.resize(static_cast<size_t>(got * info.channels));
    sf_close(file);
    return true;
}

bool inChild() { return std::getenv("STAGE2D_AUDIO_CHILD") != nullptr; }

int runTestInChild(const std::string& testName, const OpenALSetup& setup, const std::filesystem::path& folder,
                   const std::vector<std::string>& extraEnvironment) {
    const std::string config = (folder / "alsoft.conf").string();
    const std::string drivers = !setup.drivers.empty() ? setup.drivers : setup.waveFile.empty() ? "null" : "wave";
    {
        std::ofstream out(config, std::ios::trunc);
        out << "[general]\n";
        out << "drivers = " << drivers << "\n";
        if (setup.sources > 0) {
            out << "sources = " << setup.sources << "\n";
        }
        if (!setup.waveFile.empty()) {
            out << "[wave]\nfile = " << setup.waveFile << "\n";
        }
    }
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return -1;
    }
    self[length] = '\0';
    std::vector<std::string> argv = {self, "--gtest_filter=" + testName};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ALSOFT_", 0) != 0 && entry.rfind("STAGE2D_AUDIO_CHILD=", 0) != 0) {
            env.push_back(entry);
        }
    }
    env.push_back("ALSOFT_CONF=" + config);
    env.push_back("ALSOFT_DRIVERS=" + drivers);
    env.push_back("STAGE2D_AUDIO_CHILD=1");
    for (const auto& extra : extraEnvironment) {
        env.push_back(extra);
    }
    std::vector<char*> args;
    for (auto& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, self, nullptr, nullptr, args.data(), envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    char name[] = "/tmp/stage2d-audio-stdout-XXXXXX";
    const int fd = ::mkstemp(name);
    _file = name;
    _saved = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

StdoutCapture::~StdoutCapture() {
    text();
    ::unlink(_file.c_str());
}

std::string StdoutCapture::text() {
    if (!_done) {
        std::fflush(stdout);
        ::dup2(_saved, STDOUT_FILENO);
        ::close(_saved);
        _done = true;
    }
    return readFile(_file);
}

}  // namespace stage2d::test
