/*
 * Tests AudioDecoder from open through reading, seeking and closing, on sound files generated into
 * a ScratchFolder. Lengths and positions are counted in frames, and the decoded data is 16-bit
 * whatever the file stores, so buffers here are sized as frames times channels. Refused calls are
 * judged by their return value and by the text they print, which StdoutCapture collects while it
 * is in scope. The later tests cover the end of the data, headers that state fewer frames than the
 * file holds, and damaged files, which may fail to open but must not crash.
 */
#include "AudioTestSupport.h"

#include "audio/AudioDecoder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace stage2d::experimental {
namespace {

using test::ScratchFolder;
using test::StdoutCapture;
using test::Tone;

struct FormatCase {
    const char* name;
    int format;
    int channels;
    int sampleRate;
    bool exactLength;  // lossy formats may pad or trim a frame block
};

// Shared by the round-trip test and the damage test, so a new row is run through both. The 8-bit
// and float rows make the decoder convert up and down to 16 bits.
const FormatCase kFormats[] = {
    {"mono16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, true},
    {"stereo8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 22050, true},
    {"stereo-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, true},
    {"mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, true},
    {"stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, false},
    {"mono.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, false},
};

TEST(AudioDecoder, DecodesEveryFormatAsSixteenBitFrames) {
    ScratchFolder folder;
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        ASSERT_TRUE(test::writeTone(path, Tone{c.format, c.channels, c.sampleRate, 0.25, 440.0, 0.5}));
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(path.c_str()));
        EXPECT_TRUE(decoder.isOpened());
        EXPECT_EQ(decoder.getChannelCount(), static_cast<uint32_t>(c.channels));
        // Two bytes per sample come from the output format, not the file: stereo8.wav stores 2
        // bytes per frame but must report 4.
        EXPECT_EQ(decoder.getBytesPerFrame(), 2u * c.channels);
        EXPECT_EQ(decoder.getSampleRate(), static_cast<uint32_t>(c.sampleRate));
        // Has to round as the tone writer does: 22050 Hz for 0.25 s is 5512.5 frames, which lround
        // takes to 5513.
        const auto expected = static_cast<uint32_t>(std::lround(c.sampleRate * 0.25));
        if (c.exactLength) {
            EXPECT_EQ(decoder.getTotalFrames(), expected);
        } else {
            EXPECT_NEAR(decoder.getTotalFrames(), expected, 2500);
        }
        std::vector<int16_t> pcm(static_cast<size_t>(decoder.getTotalFrames()) * c.channels);
        const uint32_t read = decoder.readFull(decoder.getTotalFrames(), reinterpret_cast<char*>(pcm.data()));
        // Holds for the lossy rows too: the total may differ from the length written, but that
        // many frames must really be readable.
        EXPECT_EQ(read, decoder.getTotalFrames());
        // A 0.5 amplitude sine peaks near 16384 once scaled to 16 bits.
        int peak = 0;
        for (int16_t s : pcm) {
            // Widened to int first, because the magnitude of -32768 does not fit in 16 bits.
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        }
        // The wide band leaves room for lossy coding, yet silence or a tone scaled to full range
        // falls outside it.
        EXPECT_GT(peak, 12000);
        EXPECT_LT(peak, 20000);
        EXPECT_EQ(decoder.tell(), read);
        decoder.close();
        EXPECT_FALSE(decoder.isOpened());
        // Closing must also reset the properties, so nothing from the last file can be taken for
        // the state of a closed decoder.
        EXPECT_EQ(decoder.getTotalFrames(), 0u);
        EXPECT_EQ(decoder.getBytesPerFrame(), 0u);
        EXPECT_EQ(decoder.getSampleRate(), 0u);
        EXPECT_EQ(decoder.getChannelCount(), 0u);
    }
}

TEST(AudioDecoder, OpenFailuresPrintTheirReason) {
    ScratchFolder folder;
    const std::string threeChannels = folder.file("three.wav");
    ASSERT_TRUE(test::writeTone(threeChannels, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3}));
    // Zero seconds gives a file that can be opened but holds no frames, so it gets past the open
    // step and fails at the later length check.
    const std::string empty = folder.file("empty.wav");
    ASSERT_TRUE(test::writeTone(empty, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 0.0}));
    const std::string garbage = folder.file("garbage.ogg");
    test::writeBytes(garbage, "this is not a sound file at all");
    // Buffers are sized by time: a rate no recording has is refused.
    const std::string fast = folder.file("fast.wav");
    ASSERT_TRUE(test::writeWavStatingRate(fast, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000}, 20000000));

    // Each text is the start of the expected output. The numbers in parentheses are compared too,
    // so a change to them in the decoder's messages must be repeated here.
    struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {"", "E/AudioDecoder (56): (path == nullptr || strlen(path) == 0) failed, message: Invalid path!\n"},
        {folder.file("missing.wav"),
         "E/AudioDecoder (64): (status != noErr) failed, message: ExtAudioFileOpenURL FAILED, Error = "},
        {garbage, "E/AudioDecoder (64): (status != noErr) failed, message: ExtAudioFileOpenURL FAILED, Error = "},
        {threeChannels,
         "E/AudioDecoder (72): (fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported Format, channel count "
         "is greater than stereo!\n"},
        {empty,
         "E/AudioDecoder (98): (totalFrames <= 0) failed, message: Total frames is 0, it's an invalid audio file: " +
             empty + "\n"},
        {fast, "E/AudioDecoder: sample rate 20000000 of " + fast + " is above the supported 384000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        AudioDecoder decoder;
        StdoutCapture capture;
        EXPECT_FALSE(decoder.open(c.path.c_str()));
        EXPECT_FALSE(decoder.isOpened());
        // rfind with position 0 matches only at the start of the output. A prefix is enough
        // because the two open errors go on with a code after "Error = " that the table leaves
        // out.
        EXPECT_EQ(capture.text().rfind(c.text, 0), 0u) << capture.text();
    }
    // Null needs its own check, since the table keeps its paths in std::string, which cannot hold
    // a null pointer.
    AudioDecoder decoder;
    StdoutCapture capture;
    EXPECT_FALSE(decoder.open(nullptr));
    EXPECT_EQ(capture.text(),
              "E/AudioDecoder (56): (path == nullptr || strlen(path) == 0) failed, message: Invalid path!\n");
}

TEST(AudioDecoder, RefusedRequestsPrintTheirReason) {
    ScratchFolder folder;
    const std::string path = folder.file("tone.wav");
    ASSERT_TRUE(test::writeTone(path, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16}));
    char buffer[64] = {};
    AudioDecoder closed;
    AudioDecoder opened;
    ASSERT_TRUE(opened.open(path.c_str()));
    // The calls are stored as lambdas so that each one runs inside the loop, after its capture has
    // started; calling them while the table is built would print too early. They refer to the
    // decoders and the buffer by reference, so those must outlive the table.
    struct Case {
        const char* what;
        std::function<bool()> call;  // true when the result is the failure value
        const char* text;
    } cases[] = {
        {"read closed", [&] { return closed.read(4, buffer) == 0; },
         "E/AudioDecoder (135): (!isOpened()) failed, message: decoder isn't openned\n"},
        {"read 0", [&] { return opened.read(0, buffer) == 0; },
         "E/AudioDecoder (137): (framesToRead == 0) failed, message: frameToRead is 0\n"},
        {"read invalid", [&] { return opened.read(AudioDecoder::INVALID_FRAME_INDEX, buffer) == 0; },
         "E/AudioDecoder (136): (framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is "
         "INVALID_FRAME_INDEX\n"},
        {"read null", [&] { return opened.read(4, nullptr) == 0; },
         "E/AudioDecoder (138): (pcmBuf == nullptr) failed, message: pcmBuf is nullptr\n"},
        {"seek closed", [&] { return !closed.seek(0); },
         "E/AudioDecoder (178): (!isOpened()) failed, message: decoder isn't openned\n"},
        {"seek invalid", [&] { return !opened.seek(AudioDecoder::INVALID_FRAME_INDEX); },
         "E/AudioDecoder (179): (frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is "
         "INVALID_FRAME_INDEX\n"},
        {"tell closed", [&] { return closed.tell() == AudioDecoder::INVALID_FRAME_INDEX; },
         "E/AudioDecoder (193): (!isOpened()) failed, message: decoder isn't openned\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StdoutCapture capture;
        EXPECT_TRUE(c.call());
        // The whole output is compared, so each refusal must print exactly one message and stop at
        // the first condition that fails. For read, the text is also what tells a refusal from the
        // plain 0 returned at the end of the data.
        EXPECT_EQ(capture.text(), c.text);
    }
}

TEST(AudioDecoder, ReadFullPastTheEndPadsWithZeros) {
    ScratchFolder folder;
    const std::string path = folder.file("tone.wav");
    ASSERT_TRUE(test::writeTone(path, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 16000, 0.1}));  // 1600 frames
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(path.c_str()));
    ASSERT_TRUE(decoder.seek(1000));
    // The fill value tells samples that were never written from the zeros readFull must add.
    std::vector<int16_t> pcm(2 * 1000, 0x5555);
    // From frame 1000 of 1600 only 600 are left, so 600 is returned though 1000 were asked for.
    // The other 400 frames, 800 samples in stereo, must be zeroed.
    EXPECT_EQ(decoder.readFull(1000, reinterpret_cast<char*>(pcm.data())), 600u);
    bool soundBefore = false;
    for (size_t i = 0; i < 2 * 600; ++i) {
        soundBefore = soundBefore || (pcm[i] != 0 && pcm[i] != 0x5555);
    }
    EXPECT_TRUE(soundBefore);
    for (size_t i = 2 * 600; i < pcm.size(); ++i) {
        // ASSERT stops at the first wrong sample instead of reporting up to 800 of them.
        ASSERT_EQ(pcm[i], 0) << "sample " << i;
    }
    // At the stated end: allowed, and nothing more to read.
    ASSERT_TRUE(decoder.seek(1600));
    EXPECT_EQ(decoder.tell(), 1600u);
    EXPECT_EQ(decoder.read(10, reinterpret_cast<char*>(pcm.data())), 0u);
    // Past it: refused.
    EXPECT_FALSE(decoder.seek(1700));
}

// A WAV whose header states fewer frames than it holds (a writer that never
// patched its header): reads go on past the stated length to every frame
// there, the same samples as the whole file's; a chunk after the samples is
// no frames.
TEST(AudioDecoder, ReadsPastTheStatedLengthReturnTheFramesTheFileHolds) {
    struct Case {
        const char* name;
        int format;
        int channels;
        uint32_t framesHeld;
        uint32_t statedFrames;
        bool chunkAfter;
    };
    // The first three rows state less than they hold, down to a single frame out of 8000. The last
    // states its true length and puts a chunk after the samples, whose bytes would show up as
    // extra frames if reading ran on to the end of the file.
    const Case cases[] = {
        {"mono16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 22050, false},
        {"stereo8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 8000, 3001, false},
        {"stereo-float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 8000, 1, false},
        {"listed.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 8000, true},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The length is given in seconds, so the frame count passes through a division and back;
        // the check on statedWhole below confirms that it arrives at framesHeld.
        const Tone tone{c.format, c.channels, 44100, c.framesHeld / 44100.0};
        const std::string whole = folder.file(std::string("whole-") + c.name);
        const std::string stating = folder.file(c.name);
        ASSERT_TRUE(test::writeTone(whole, tone));
        ASSERT_TRUE(test::writeWavStatingFrames(stating, tone, c.statedFrames, c.chunkAfter));
        // Decodes a file from its first frame with a decoder of its own and returns just the
        // samples obtained, passing the stated length back through the pointer. It uses EXPECT
        // because ASSERT needs a function that returns void.
        const auto decodeAll = [&](const std::string& path, uint32_t* stated) {
            AudioDecoder decoder;
            EXPECT_TRUE(decoder.open(path.c_str()));
            *stated = decoder.getTotalFrames();
            // With room for 1000 more frames than exist, it is the file that ends the read, not
            // the buffer.
            const size_t asked = c.framesHeld + 1000;  // more than there is
            std::vector<int16_t> pcm(asked * static_cast<size_t>(c.channels));
            const uint32_t got = decoder.readFull(static_cast<uint32_t>(asked), reinterpret_cast<char*>(pcm.data()));
            // Cuts off the unused tail, so comparing two results also compares how many frames
            // each file gave.
            pcm.resize(static_cast<size_t>(got) * static_cast<size_t>(c.channels));
            return pcm;
        };
        uint32_t statedWhole = 0;
        uint32_t stated = 0;
        const std::vector<int16_t> expected = decodeAll(whole, &statedWhole);
        ASSERT_EQ(statedWhole, c.framesHeld);
        EXPECT_EQ(decodeAll(stating, &stated), expected);
        EXPECT_EQ(stated, c.statedFrames);

        // Seeking reaches every frame held, and no further.
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(stating.c_str()));
        // In the first row this is frame 44090, far beyond the 22050 stated, so seeking must not
        // be limited by the header either.
        ASSERT_TRUE(decoder.seek(c.framesHeld - 10));
        std::vector<int16_t> tail(20 * static_cast<size_t>(c.channels));
        // Only 10 of the 20 frames asked for are left, and they must equal the last 10 of the
        // whole file, which shows that the seek landed on the exact frame.
        EXPECT_EQ(decoder.read(20, reinterpret_cast<char*>(tail.data())), 10u);
        EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 10 * c.channels,
                               expected.end() - 10 * c.channels));
        EXPECT_TRUE(decoder.seek(c.framesHeld));
        EXPECT_FALSE(decoder.seek(c.framesHeld + 1));
    }
}

// Files come from outside: cut or damaged copies of every fixture must fail
// or decode short, never crash or read out of bounds (the sanitizers watch).
TEST(AudioDecoder, TruncatedAndDamagedFilesNeverCrash) {
    ScratchFolder folder;
    // The fixed seed gives the same sequence of draws on each run, so a failure can be repeated.
    std::mt19937 random(26);
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.name);
        const std::string original = folder.file(c.name);
        ASSERT_TRUE(test::writeTone(original, Tone{c.format, c.channels, c.sampleRate, 0.1}));
        const std::string bytes = test::readFile(original);
        const std::string mutated = folder.file(std::string("mutated-") + c.name);
        std::vector<std::string> variants;
        for (size_t cut :
             {size_t{0}, size_t{4}, size_t{12}, size_t{44}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
            // The min keeps a cut within the file when the file is shorter than one of the fixed
            // lengths.
            variants.push_back(bytes.substr(0, std::min(cut, bytes.size())));
        }
        for (int round = 0; round < 24; ++round) {
            std::string damaged = bytes;
            // Gives 1 to 8 overwritten bytes. Even rounds, which stay in the first 256 bytes, get
            // 1, 3, 5 or 7; odd rounds, which range over the whole file, get 2, 4, 6 or 8.
            const int flips = 1 + round % 8;
            for (int f = 0; f < flips; ++f) {
                // Mostly the header, where the lengths and formats live.
                const size_t limit = round % 2 == 0 ? std::min<size_t>(damaged.size(), 256) : damaged.size();
                damaged[random() % limit] = static_cast<char>(random());
            }
            variants.push_back(damaged);
        }
        // Many variants are refused with a printed reason; the capture keeps those messages out of
        // the test output.
        StdoutCapture quiet;
        for (const auto& variant : variants) {
            test::writeBytes(mutated, variant);
            AudioDecoder decoder;
            // A refusal is a valid outcome, so nothing is expected of which variants open.
            if (!decoder.open(mutated.c_str())) {
                continue;
            }
            EXPECT_LE(decoder.getChannelCount(), 2u);
            // Sized from what the decoder itself reports, so a frame size that disagrees with what
            // it writes would overrun this buffer and be noticed by the sanitizers.
            std::vector<char> pcm(4096 * static_cast<size_t>(decoder.getBytesPerFrame()));
            uint32_t total = 0;
            // Bounded: a damaged length field may claim far more than is there.
            for (int block = 0; block < 64; ++block) {
                // At most 64 blocks of 4096, or 262,144 frames, are read; a short block means the
                // data has ended.
                const uint32_t got = decoder.readFull(4096, pcm.data());
                total += got;
                if (got < 4096) {
                    break;
                }
            }
            // Run for their side effects on a damaged file; either may fail, so the results are
            // not checked.
            decoder.seek(0);
            decoder.tell();
            (void)total;
        }
    }
}

}  // namespace
}  // namespace stage2d::experimental
