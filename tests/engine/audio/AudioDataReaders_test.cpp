/*
 * Checks the functions that load a whole sound file into one block of memory, the lookup of
 * relative sound paths and the optional OpenAL calls. Tests that need files write them into a
 * ScratchFolder; the reader tests then go through readWith, which frees the block and returns a
 * ReadResult, so size, format and rate are compared but not the samples. The path test changes the
 * resource folder held by PlatformFolders, which outlives the test, so it has to put the old value
 * back.
 */
#include "AudioTestSupport.h"

#include "audio/AudioDataReaders.h"
#include "platform/PlatformFolders.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>

namespace stage2d {
namespace {

using test::ScratchFolder;
using test::Tone;

struct ReadResult {
    bool ok = false;
    uint32_t size = 0;
    int format = 0;
    int frequency = 0;
};

// Presets the out-values to marks that no case here expects, so a reader that fails yet writes to
// them is caught. The block is released with std::free, which ties every reader passed in to
// malloc-style allocation; on failure the pointer is null and free does nothing.
ReadResult readWith(void* (*reader)(const std::string&, uint32_t*, int*, int*), const std::string& path) {
    ReadResult result;
    result.size = 0xDEAD;
    result.format = -7;
    result.frequency = -7;
    void* data = reader(path, &result.size, &result.format, &result.frequency);
    result.ok = data != nullptr;
    std::free(data);
    return result;
}

TEST(AudioDataReaders, ChoosesTheReaderByExtensionAndKeepsTheFilesOwnFormat) {
    ScratchFolder folder;
    const int pcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // A 24-bit WAV tells the readers apart: the WAV reader refuses it, the
    // decoding reader turns it into 16-bit data.
    const int pcm24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    // The last two values describe the returned data, not the file: 24-bit sound.caf is expected
    // as 16-bit mono, 2 bytes per frame. SOUND.WAV and noextension hold the same 24-bit tone and
    // must fail, which shows that an upper-case extension and a missing one both lead to the WAV
    // reader.
    struct Case {
        const char* name;
        Tone tone;
        bool ok;
        int format;
        uint32_t bytesPerFrame;
    } cases[] = {
        {"mono8.wav", Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, 0.5}, true, AL_FORMAT_MONO8, 1},
        {"stereo16.wav", Tone{pcm16, 2, 8000, 0.5}, true, AL_FORMAT_STEREO16, 4},
        {"stereo8.wav", Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 8000, 0.5}, true, AL_FORMAT_STEREO8, 2},
        {"SOUND.WAV", Tone{pcm24, 1, 8000, 0.5}, false, 0, 0},
        {"noextension", Tone{pcm24, 1, 8000, 0.5}, false, 0, 0},
        {"sound.caf", Tone{pcm24, 1, 8000, 0.5}, true, AL_FORMAT_MONO16, 2},
        {"six.wav", Tone{pcm16, 6, 8000, 0.5}, false, 0, 0},
        {"big-endian.wav", Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 1, 8000, 0.5}, false, 0, 0},
        {"float.wav", Tone{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, 0.5}, false, 0, 0},
        {"mono.mp3", Tone{SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 8000, 0.5}, true, AL_FORMAT_MONO16, 2},
        {"stereo.ogg", Tone{SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 8000, 0.5}, true, AL_FORMAT_STEREO16, 4},
        {"missing.wav", Tone{0}, false, 0, 0},
        {"missing.ogg", Tone{0}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        // A zero format marks a file that is not written, so the reader gets a path to nothing.
        if (c.tone.format != 0) {
            ASSERT_TRUE(test::writeTone(path, c.tone));
        }
        const ReadResult result = readWith(CDReadAudioData, path);
        EXPECT_EQ(result.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(result.format, c.format);
            EXPECT_EQ(result.frequency, 8000);
            // MP3 and Vorbis report whole blocks; the PCM formats are exact.
            const uint32_t expected = 4000 * c.bytesPerFrame;
            // Half a second at 8000 Hz is 4000 frames. One tolerance of 2400 frames serves all
            // rows, so mono 16-bit data may take 3200 to 12800 bytes.
            EXPECT_NEAR(static_cast<double>(result.size), expected, 2400.0 * c.bytesPerFrame);
            EXPECT_EQ(result.size % c.bytesPerFrame, 0u);
        } else {
            // The out-values are written only on success.
            EXPECT_EQ(result.size, 0xDEADu);
            EXPECT_EQ(result.format, -7);
            EXPECT_EQ(result.frequency, -7);
        }
    }
}

// A header's claims never size the block: a few kilobytes stating 268 million
// frames give what they hold, and rates beyond any recording are refused.
TEST(AudioDataReaders, HeadersThatLieDoNotSizeTheBlock) {
    ScratchFolder folder;
    const std::string flac = folder.file("claims.flac");
    // The header states 268,435,455 frames, over 500 MB as 16-bit mono, while the tone holds 4000
    // frames, or 8000 bytes.
    ASSERT_TRUE(test::writeFlacStatingFrames(flac, Tone{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, 0.5}, 0x0FFFFFFF));
    const ReadResult decoded = readWith(CDReadAudioData, flac);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.size, 4000u * 2);
    EXPECT_EQ(decoded.format, AL_FORMAT_MONO16);

    struct Case {
        const char* name;
        uint32_t rate;
        bool ok;
    } cases[] = {{"cd.wav", 44100, true},
                 {"highest.wav", 384000, true},
                 {"above.wav", 384001, false},
                 {"megahertz.wav", 20000000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        ASSERT_TRUE(test::writeWavStatingRate(path, Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0.5}, c.rate));
        const ReadResult result = readWith(CDReadAudioData, path);
        EXPECT_EQ(result.ok, c.ok);
        if (c.ok) {
            // The files differ only in the stated rate, so the frequency follows the header while
            // the size stays at 8000 bytes.
            EXPECT_EQ(result.frequency, static_cast<int>(c.rate));
            EXPECT_EQ(result.size, 4000u * 2);
        }
        // The decoding reader applies the same limit.
        EXPECT_EQ(readWith(CDReadDecodedPcm, path).ok, c.ok);
    }
}

TEST(AudioDataReaders, RelativePathsResolveInTheResourceFolder) {
    ScratchFolder folder;
    std::filesystem::create_directories(folder.file("sounds"));
    ASSERT_TRUE(test::writeTone(folder.file("sounds/click.wav"), Tone{SF_FORMAT_WAV | SF_FORMAT_PCM_16}));
    // The checks before the restoring call are EXPECTs, which carry on after a failure; an ASSERT
    // there could return early and leave later tests with the scratch folder.
    const std::string saved = PlatformFolders::getResourceFolder();
    PlatformFolders::setResourceFolder(folder.path().string());
    EXPECT_EQ(CDUtilities::fullPathFromRelativePath("sounds/click.wav"), folder.file("sounds/click.wav"));
    // A name not found in the resource folder comes back unchanged, as do absolute and empty
    // paths.
    EXPECT_EQ(CDUtilities::fullPathFromRelativePath("sounds/none.wav"), "sounds/none.wav");
    EXPECT_EQ(CDUtilities::fullPathFromRelativePath("/abs/click.wav"), "/abs/click.wav");
    EXPECT_EQ(CDUtilities::fullPathFromRelativePath(""), "");
    PlatformFolders::setResourceFolder(saved);
}

TEST(AudioDataReaders, MissingExtensionsFallBackQuietly) {
    // OpenAL Soft has neither entry point: the mixer rate comes back as given
    // and the static hand-over does nothing.
    EXPECT_EQ(CDSetMixerOutputRate(22050.0), 22050.0);
    char data[4] = {};
    CDBufferDataStatic(0, AL_FORMAT_MONO8, data, 4, 8000);
    EXPECT_EQ(data[0], 0);
}

}  // namespace
}  // namespace stage2d
