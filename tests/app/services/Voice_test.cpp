#include <gtest/gtest.h>

#include <lua.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "app/services/AacFileWriter.h"
#include "app/services/FileUrl.h"
#include "app/services/OSNative.h"
#include "app/services/VoiceDecoder.h"
#include "app/services/VoiceNotes.h"
#include "app/services/VoiceRecorder.h"
#include "audio/CDAudioManager.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

constexpr int kRate = VoiceRecorder::kSampleRate;
constexpr double kToneHz = 440.0;

// A microphone stand-in: the test "speaks" by feeding seconds of a tone, which
// the recorder's thread then finds captured.
struct ToneFeed {
    std::mutex mutex;
    std::vector<int16_t> captured;
    size_t readAt = 0;
    size_t phase = 0;
    std::condition_variable stopped;
    int starts = 0;
    int stops = 0;

    void feed(double seconds) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto count = static_cast<size_t>(std::lround(seconds * kRate));
        for (size_t i = 0; i < count; ++i, ++phase)
            captured.push_back(static_cast<int16_t>(
                std::lround(12000.0 * std::sin(2.0 * M_PI * kToneHz * static_cast<double>(phase) / kRate))));
    }
};

class ToneSource final : public VoiceSource {
public:
    explicit ToneSource(std::shared_ptr<ToneFeed> feed) : _feed(std::move(feed)) {}
    bool start() override {
        std::lock_guard<std::mutex> lock(_feed->mutex);
        ++_feed->starts;
        return true;
    }
    size_t read(int16_t* frames, size_t maxFrames) override {
        std::lock_guard<std::mutex> lock(_feed->mutex);
        const size_t count = std::min(maxFrames, _feed->captured.size() - _feed->readAt);
        std::copy_n(_feed->captured.begin() + static_cast<std::ptrdiff_t>(_feed->readAt), count, frames);
        _feed->readAt += count;
        return count;
    }
    void stop() override {
        std::lock_guard<std::mutex> lock(_feed->mutex);
        ++_feed->stops;
        _feed->stopped.notify_all();
    }

private:
    std::shared_ptr<ToneFeed> _feed;
};

// What the container says, read with the demuxer alone.
struct FileFacts {
    bool mpeg4 = false;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0.0;
};

FileFacts probe(const std::string& path) {
    FileFacts facts;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return facts;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        const AVStream* stream = format->streams[0];
        facts.mpeg4 = std::string(format->iformat->name).find("mp4") != std::string::npos;
        facts.codec = stream->codecpar->codec_id;
        facts.sampleRate = stream->codecpar->sample_rate;
        facts.channels = stream->codecpar->ch_layout.nb_channels;
        facts.seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    }
    avformat_close_input(&format);
    return facts;
}

// Zero crossings per second of a decoded mono voice: twice the tone's pitch.
double pitch(const DecodedVoice& voice) {
    size_t crossings = 0;
    for (size_t i = 1; i < voice.samples.size(); ++i)
        if ((voice.samples[i - 1] < 0) != (voice.samples[i] < 0)) ++crossings;
    return static_cast<double>(crossings) / 2.0 / (static_cast<double>(voice.samples.size()) / voice.sampleRate);
}

// A complete recording of `seconds` of the tone checked back: container,
// codec, rate, channels, length and pitch.
void expectToneFile(const std::string& path, double seconds) {
    const FileFacts facts = probe(path);
    EXPECT_TRUE(facts.mpeg4);
    EXPECT_EQ(facts.codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(facts.sampleRate, kRate);
    EXPECT_EQ(facts.channels, 1);
    EXPECT_NEAR(facts.seconds, seconds, 0.5 / kRate);
    DecodedVoice voice;
    ASSERT_TRUE(decodeVoiceFile(path, &voice));
    EXPECT_EQ(voice.sampleRate, kRate);
    EXPECT_EQ(voice.channels, 1);
    // The encoder's priming and padding are trimmed by the container's edit list.
    EXPECT_EQ(voice.samples.size(), static_cast<size_t>(std::lround(seconds * kRate)));
    EXPECT_NEAR(pitch(voice), kToneHz, 5.0);
}

// A little-endian 16-bit mono WAV of a tone, for the background music.
std::string writeWav(const ScratchFolder& folder, const std::string& name, double seconds) {
    const auto frames = static_cast<uint32_t>(seconds * 22050);
    std::string bytes;
    auto put = [&bytes](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    bytes += "RIFF";
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(22050, 4), put(44100, 4), put(2, 2), put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 220.0 * i / 22050))), 2);
    return folder.write(name, bytes);
}

// Recorders keep their private folders below the scratch folder.
class VoiceTest : public testing::Test {
protected:
    void SetUp() override { setenv("TMPDIR", scratch.path().c_str(), 1); }
    void TearDown() override { unsetenv("TMPDIR"); }

    VoiceNotesBackend backend() {
        return {[this](int sampleRate) -> std::unique_ptr<VoiceSource> {
                    ++sourcesOpened;
                    EXPECT_EQ(sampleRate, kRate);
                    if (!microphone) return nullptr;
                    return std::make_unique<ToneSource>(feed);
                },
                [this] { ++pauses; }, [this] { ++resumes; }};
    }

    ScratchFolder scratch;
    std::shared_ptr<ToneFeed> feed = std::make_shared<ToneFeed>();
    bool microphone = true;
    int sourcesOpened = 0;
    int pauses = 0;
    int resumes = 0;
};

TEST_F(VoiceTest, StopRecordWritesTheRecordedSecondsAndMusicResumes) {
    const std::string music = writeWav(scratch, "music.wav", 5.0);
    CDAudioManager* manager = CDAudioManager::sharedManager();
    manager->playBackgroundMusic(music, true);
    ASSERT_TRUE(manager->isBackgroundMusicPlaying());

    VoiceNotesBackend withMusic = backend();
    withMusic.pauseMusic = [manager] { manager->pauseBackgroundMusic(); };
    withMusic.resumeMusic = [manager] { manager->resumeBackgroundMusic(); };
    VoiceNotes notes(std::move(withMusic));
    const std::string target = scratch.file("notes/hello.m4a");
    fs::create_directories(scratch.file("notes"));

    notes.startRecord(target);
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
    feed->feed(2.5);
    notes.stopRecord();
    EXPECT_TRUE(manager->isBackgroundMusicPlaying());
    expectToneFile(target, 2.5);
    EXPECT_EQ(feed->starts, 1);
    EXPECT_EQ(feed->stops, 1);
    CDAudioManager::end();
}

TEST_F(VoiceTest, RecordingStopsAtThirtySecondsAndRestartsOnASecondStart) {
    VoiceNotes notes(backend());
    const std::string first = scratch.file("first.m4a");
    const std::string second = scratch.file("second.m4a");

    // A recording left running ends by itself after its first 30 seconds:
    // the device is let go before stopRecord, which still copies the file.
    notes.startRecord(first);
    feed->feed(41.0);
    {
        std::unique_lock<std::mutex> lock(feed->mutex);
        // The bound only keeps a broken recorder from hanging the suite.
        ASSERT_TRUE(feed->stopped.wait_for(lock, std::chrono::seconds(60), [this] { return feed->stops == 1; }));
    }
    notes.stopRecord();
    EXPECT_EQ(feed->stops, 1);
    expectToneFile(first, 30.0);
    EXPECT_EQ(notes.recorder()->recordedFrames(), size_t{30 * kRate});
    fs::remove(first);

    // The second start wins: its path gets a new recording, the first nothing.
    notes.startRecord(first);
    feed->feed(1.0);
    notes.startRecord(second);
    feed->feed(2.0);
    notes.stopRecord();
    EXPECT_FALSE(fs::exists(first));
    expectToneFile(second, 2.0);
    EXPECT_EQ(sourcesOpened, 1);  // one recorder for the process
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(resumes, 2);
}

TEST_F(VoiceTest, WithoutARecordingNothingIsWrittenAndMusicResumes) {
    const std::string target = scratch.file("note.m4a");
    {
        // No recording yet.
        VoiceNotes notes(backend());
        notes.stopRecord();
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(resumes, 1);
    }
    {
        // No microphone: no recorder, the music is not touched on start.
        microphone = false;
        VoiceNotes notes(backend());
        notes.startRecord(target);
        notes.startRecord(target);
        notes.stopRecord();
        EXPECT_EQ(notes.recorder(), nullptr);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(pauses, 0);
        EXPECT_EQ(resumes, 2);
        EXPECT_EQ(sourcesOpened, 1);  // asked on the first start only
    }
    {
        // A target that cannot be written loses the copy, and nothing else.
        microphone = true;
        VoiceNotes notes(backend());
        const std::string unwritable = scratch.file("missing-folder/note.m4a");
        notes.startRecord(unwritable);
        feed->feed(0.5);
        notes.stopRecord();
        EXPECT_FALSE(fs::exists(unwritable));
        EXPECT_EQ(resumes, 3);
    }
}

// The old recorder wrote a fixed name in the shared temporary folder, where
// another user could have placed a link to a file of the player's user.
TEST_F(VoiceTest, RecordingFileIsPrivateAndCreatedExclusively) {
    const std::string victim = scratch.write("victim.txt", "keep me");
    fs::create_symlink(victim, scratch.file("RecordedFile"));

    auto recorder = VoiceRecorder::create(std::make_unique<ToneSource>(feed));
    auto other = VoiceRecorder::create(std::make_unique<ToneSource>(std::make_shared<ToneFeed>()));
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(other, nullptr);
    const fs::path file = recorder->filePath();
    const fs::path folder = file.parent_path();
    EXPECT_EQ(file.filename(), "RecordedFile");
    EXPECT_EQ(folder.parent_path(), scratch.path());
    EXPECT_NE(folder, other->filePath().substr(0, other->filePath().rfind('/')));

    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    ASSERT_TRUE(recorder->record());
    feed->feed(1.0);
    recorder->stop();
    const auto bytes = recorder->recordedBytes();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), fs::file_size(file));
    EXPECT_EQ(test::readFile(victim), "keep me");

    // Folder and file go with the recorder.
    recorder.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(FileUrl, OnlyFileUrlsNameAPath) {
    const struct {
        const char* url;
        const char* path;  // null: no path
    } cases[] = {
        {"file:///tmp/a.m4a", "/tmp/a.m4a"},
        {"FILE:///tmp/a.m4a", "/tmp/a.m4a"},
        {"file://localhost/tmp/a.m4a", "/tmp/a.m4a"},
        {"file:///tmp/my%20note%2Em4a", "/tmp/my note.m4a"},
        {"file:///tmp/a.m4a?x=1#t", "/tmp/a.m4a"},
        {"/tmp/a.m4a", nullptr},
        {"tmp/a.m4a", nullptr},
        {"", nullptr},
        {"http://host/a.m4a", nullptr},
        {"file://host/tmp/a.m4a", nullptr},
        {"file://tmp/a.m4a", nullptr},
        {"file:///tmp/my note.m4a", nullptr},
        {"file:///tmp/a%2", nullptr},
        {"file:///tmp/a%zz", nullptr},
        {"file:///tmp/a%00b", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto path = filePathFromUrl(c.url);
        if (c.path == nullptr) {
            EXPECT_FALSE(path.has_value());
        } else {
            ASSERT_TRUE(path.has_value());
            EXPECT_EQ(*path, c.path);
        }
    }
}

// Playback on OpenAL Soft's null back end, from a script through the entries
// the shell installs.
TEST_F(VoiceTest, PlayVoicePlaysFileUrlsOnly) {
    const std::string voice = scratch.file("my voice.m4a");
    {
        VoiceNotes notes(backend());
        notes.startRecord(voice);
        feed->feed(3.0);
        notes.stopRecord();
    }
    OSNativeServices services;
    installVoiceNotes(services);
    setOSNativeServices(std::move(services));
    std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    luaL_requiref(L, "OSNative", luaopen_OSNative, 1);
    lua_pop(L, 1);
    // Plays the text's voice and answers whether a voice plays then.
    auto play = [L](const std::string& text) {
        lua_settop(L, 0);
        lua_pushlstring(L, text.data(), text.size());
        lua_setglobal(L, "voice");
        EXPECT_EQ(luaL_dostring(L, "OSNative.playVoice(voice) return OSNative.isVoicePlaying()"), LUA_OK);
        return lua_toboolean(L, -1) != 0;
    };
    const std::string url = "file://" + scratch.path().string() + "/my%20voice.m4a";

    EXPECT_TRUE(play(url));
    // A new voice replaces the one playing at once, even one that cannot play.
    EXPECT_FALSE(play(voice));
    EXPECT_TRUE(play(url));
    EXPECT_FALSE(play("file://" + scratch.file("missing.m4a")));
    EXPECT_FALSE(play("file://" + scratch.write("noise.m4a", "not a voice")));
    setOSNativeServices({});
}

// The installed entries on a real capture device: ALSA's null device, which
// captures silence, through OpenAL Soft's ALSA back end. OpenAL reads its
// driver list once per process, so the recording runs in a fresh child.
TEST(VoiceCapture, InstalledEntriesRecordFromTheCaptureDevice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again: it takes the parent's folder.
    std::unique_ptr<ScratchFolder> scratch;
    if (getenv("STAGE2D_VOICE_FOLDER") == nullptr) {
        scratch = std::make_unique<ScratchFolder>();
        scratch->write("asound.conf", "pcm.!default { type null }\n");
        setenv("STAGE2D_VOICE_FOLDER", scratch->path().c_str(), 1);
    }
    const fs::path folder = getenv("STAGE2D_VOICE_FOLDER");
    const std::string target = (folder / "mic.m4a").string();
    EXPECT_EXIT(
        {
            setenv("ALSOFT_DRIVERS", "alsa", 1);
            setenv("ALSA_CONFIG_PATH", (folder / "asound.conf").c_str(), 1);
            setenv("TMPDIR", folder.c_str(), 1);
            {
                OSNativeServices services;
                installVoiceNotes(services);
                services.startRecord(target);
                services.stopRecord();
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    unsetenv("STAGE2D_VOICE_FOLDER");
    const FileFacts facts = probe(target);
    EXPECT_TRUE(facts.mpeg4);
    EXPECT_EQ(facts.codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(facts.sampleRate, kRate);
    EXPECT_EQ(facts.channels, 1);
    EXPECT_GT(facts.seconds, 0.0);
    EXPECT_LE(facts.seconds, 30.0);
    // The recorder's private folder went with it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// The decoder reads local files in plain audio containers only: neither a
// protocol in the path nor a playlist naming other files or hosts reaches
// anything but the file itself.
TEST_F(VoiceTest, DecoderReadsOnlyTheNamedFile) {
    const std::string voice = scratch.file("voice.m4a");
    {
        VoiceNotes notes(backend());
        notes.startRecord(voice);
        feed->feed(1.0);
        notes.stopRecord();
    }
    const std::string playlist =
        scratch.write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\n" + voice + "\n#EXT-X-ENDLIST\n");
    const struct {
        std::string path;
        bool decodes;
    } cases[] = {
        {voice, true},
        {"concat:" + voice + "|" + voice, false},
        {"subfile,,start,0,end,0,,:" + voice, false},
        {playlist, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        DecodedVoice decoded;
        EXPECT_EQ(decodeVoiceFile(c.path, &decoded), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(decoded.samples.size(), size_t{kRate});
        }
    }
}

// The writer refuses nothing the recorder gives it and leaves a file the
// decoder reads back sample for sample in length, also for a short last frame.
TEST_F(VoiceTest, WriterKeepsExactLengths) {
    for (const size_t frames : {size_t{1}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{8000}}) {
        SCOPED_TRACE(frames);
        const std::string path = scratch.file("len.m4a");
        FILE* file = fopen(path.c_str(), "w+");
        ASSERT_NE(file, nullptr);
        AacFileWriter writer;
        ASSERT_TRUE(writer.open(fileno(file), kRate));
        std::vector<int16_t> samples(frames, 1000);
        EXPECT_TRUE(writer.write(samples.data(), samples.size()));
        EXPECT_TRUE(writer.finish());
        fclose(file);
        DecodedVoice voice;
        ASSERT_TRUE(decodeVoiceFile(path, &voice));
        EXPECT_EQ(voice.samples.size(), frames);
    }
}

}  // namespace
}  // namespace stage2d
