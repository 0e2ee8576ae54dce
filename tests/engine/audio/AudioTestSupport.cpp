/*
 * Makes the sound files the audio tests need, reads recordings back, captures stdout, and runs a
 * single test in a child process. The writers that state a false rate or length first produce a
 * well-formed file with writeTone, then change header fields and leave the samples as they are. A
 * child run gets its OpenAL settings from a configuration file and environment variables built by
 * the parent, and inChild tells the two processes apart by one of those variables.
 */
#include "AudioTestSupport.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; runTestInChild copies the parent's environment
// from it.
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

// Zero seconds gives a file with a header and no frames. A format libsndfile cannot write fails at
// the open.
bool writeTone(const std::string& path, const Tone& tone) {
    SF_INFO info{};
    info.samplerate = tone.sampleRate;
    info.channels = tone.channels;
    info.format = tone.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    // Rounded, so a product that lands just under a whole number does not lose a frame.
    const auto frames = static_cast<long>(std::lround(tone.seconds * tone.sampleRate));
    std::vector<double> block(4096 * static_cast<size_t>(tone.channels));
    long written = 0;
    while (written < frames) {
        // The last block may be short: 0.3 s at 22050 Hz is 6615 frames, written as 4096 and then
        // 2519.
        const long count = std::min<long>(4096, frames - written);
        for (long i = 0; i < count; ++i) {
            // Time counts from the start of the file, not of the block, so the sine runs on
            // without a jump between blocks.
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

namespace {

// Opening for both input and output keeps the existing content and does not create a missing file;
// in that case the stream stays failed and the result is false.
bool patchFile(const std::string& path, size_t offset, const std::vector<unsigned char>& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

// Only the low 36 bits of statedFrames fit the field; higher bits are dropped.
bool writeFlacStatingFrames(const std::string& path, const Tone& tone, uint64_t statedFrames) {
    if (!writeTone(path, tone)) return false;
    // "fLaC", the block header (4 bytes), then STREAMINFO: 10 bytes of block
    // and frame sizes, then 20 bits rate, 3 channels, 5 bits per sample and
    // 36 bits of total samples (the low nibble of byte 21 and bytes 22..25).
    std::string head = readFile(path).substr(0, 26);
    if (head.size() < 26 || head.compare(0, 4, "fLaC") != 0) return false;
    // The high nibble of byte 21 belongs to the bits per sample and must survive. FLAC numbers are
    // big-endian: 22050 (0x5622) leaves the low nibble 0 and is followed by the bytes 00 00 56 22.
    const auto nibble =
        static_cast<unsigned char>((static_cast<unsigned char>(head[21]) & 0xF0) | ((statedFrames >> 32) & 0x0F));
    return patchFile(
        path, 21,
        {nibble, static_cast<unsigned char>(statedFrames >> 24), static_cast<unsigned char>(statedFrames >> 16),
         static_cast<unsigned char>(statedFrames >> 8), static_cast<unsigned char>(statedFrames)});
}

bool writeWavStatingRate(const std::string& path, const Tone& tone, uint32_t statedRate) {
    if (!writeTone(path, tone)) return false;
    // A canonical RIFF/WAVE header: the rate at byte 24, the byte rate at 28.
    const std::string head = readFile(path).substr(0, 36);
    // The fixed offsets hold only if the format chunk comes first, directly after "WAVE".
    if (head.size() < 36 || head.compare(12, 4, "fmt ") != 0) return false;
    const uint32_t blockAlign = static_cast<unsigned char>(head[32]) | (static_cast<unsigned char>(head[33]) << 8);
    // Kept consistent with the stated rate: 48000 Hz with 4-byte frames gives 192000.
    const uint32_t byteRate = statedRate * blockAlign;
    const auto le = [](uint32_t v) {
        return std::vector<unsigned char>{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    };
    return patchFile(path, 24, le(statedRate)) && patchFile(path, 28, le(byteRate));
}

// Changes the length in the data chunk's header, while the samples stay in the file. Chunks are
// walked rather than assumed at fixed offsets.
bool writeWavStatingFrames(const std::string& path, const Tone& tone, uint32_t statedFrames, bool chunkAfter) {
    if (!writeTone(path, tone)) return false;
    std::string bytes = readFile(path);
    // The casts to unsigned char stop bytes of 0x80 and above from being sign-extended into the
    // higher bits.
    const auto le32 = [&bytes](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
    };
    const auto putLe32 = [&bytes](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    // The chunks after "RIFF", its length and "WAVE": the format chunk holds
    // the bytes of a frame at 12 into its body.
    uint32_t blockAlign = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(at + 4);
        if (bytes.compare(at, 4, "fmt ") == 0 && at + 8 + 14 <= bytes.size()) {
            blockAlign = static_cast<unsigned char>(bytes[at + 20]) | (static_cast<unsigned char>(bytes[at + 21]) << 8);
        }
        if (bytes.compare(at, 4, "data") == 0) {
            // Without a format chunk before the data, the frame size is unknown and frames cannot
            // be turned into bytes.
            if (blockAlign == 0) return false;
            // For 16-bit mono, 22050 stated frames become 44100 bytes, whatever the chunk really
            // holds.
            putLe32(at + 4, statedFrames * blockAlign);
            if (chunkAfter) {
                // RIFF chunks start at even offsets, so odd data needs a pad byte before the next
                // chunk.
                if (bytes.size() % 2 != 0) bytes.push_back('\0');
                // The LIST body is 12 bytes: "INFO", "ISFT" and a zero length. The explicit string
                // lengths keep the zero bytes, which would otherwise end the literals.
                bytes += std::string("LIST", 4) + std::string("\x0c\0\0\0", 4) + "INFOISFT" + std::string(4, '\0');
                // The RIFF length leaves out its own 8-byte header and must now cover the added
                // chunk.
                putLe32(4, static_cast<uint32_t>(bytes.size() - 8));
            }
            writeBytes(path, bytes);
            return true;
        }
        // A chunk's length excludes its pad byte: a 5-byte body moves on by 14.
        at += 8 + size + (size & 1);
    }
    return false;
}

// A frame counts once, however many of its channels exceed the threshold; a sample equal to it is
// not loud. With no channels the result is 0.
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
    // Scales floating-point files to the 16-bit range; otherwise samples within ±1.0 would nearly
    // vanish when read as shorts.
    sf_command(file, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
    recording->channels = info.channels;
    recording->sampleRate = info.samplerate;
    recording->samples.assign(static_cast<size_t>(info.frames * info.channels), 0);
    const sf_count_t got = sf_readf_short(file, recording->samples.data(), info.frames);
    // Drops the zeros left at the end when fewer frames could be read than the header states.
    recording->samples.resize(static_cast<size_t>(got * info.channels));
    sf_close(file);
    return true;
}

// The condition is tested before the deadline, so it is checked at least once even with a budget
// of zero.
bool waitUntil(const std::function<bool()>& condition, double faultSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(faultSeconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool inChild() { return std::getenv("STAGE2D_AUDIO_CHILD") != nullptr; }

// Returns the child's exit code, 0 when the test run passes, or -1 when the child could not be
// started or did not exit normally.
int runTestInChild(const std::string& testName, const OpenALSetup& setup, const std::filesystem::path& folder,
                   const std::vector<std::string>& extraEnvironment) {
    const std::string config = (folder / "alsoft.conf").string();
    const std::string drivers = !setup.drivers.empty() ? setup.drivers : setup.waveFile.empty() ? "null" : "wave";
    {
        // The inner scope closes the stream, so the configuration is on disk before the child
        // starts.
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
    // readlink writes no terminator; one byte is held back for it.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return -1;
    }
    self[length] = '\0';
    std::vector<std::string> argv = {self, "--gtest_filter=" + testName};
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Inherited OpenAL settings, including the null back end set above when this program
        // loads, must not compete with the ones added below.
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
    // These pointers refer into the strings of argv and env, so neither vector may change until
    // the spawn. Both lists must end in null.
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
    // A child killed by a signal has no exit code; -1 keeps a crash from passing as success.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

StdoutCapture::StdoutCapture() {
    // Text already buffered belongs to the real stdout and must leave before the switch.
    std::fflush(stdout);
    // mkstemp replaces the X's in place, so this has to be a writable array.
    char name[] = "/tmp/stage2d-audio-stdout-XXXXXX";
    const int fd = ::mkstemp(name);
    _file = name;
    _saved = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

StdoutCapture::~StdoutCapture() {
    // Restores stdout even if the test never asked for the text.
    text();
    ::unlink(_file.c_str());
}

// The first call ends the capture; later calls read the same file again, without anything printed
// since.
std::string StdoutCapture::text() {
    if (!_done) {
        // Flushed while stdout still points to the file; afterwards the buffered text would go to
        // the restored stdout and be missing here.
        std::fflush(stdout);
        ::dup2(_saved, STDOUT_FILENO);
        ::close(_saved);
        _done = true;
    }
    return readFile(_file);
}

}  // namespace stage2d::test
