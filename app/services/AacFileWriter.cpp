/*
 * Turns 16-bit samples into AAC packets and muxes them into an MP4 through custom I/O callbacks on
 * the caller's descriptor. Samples collect as floats until a full encoder frame is ready; the
 * encoder's packets then go to the muxer, which writes and seeks through the callbacks. The order
 * is open, any number of writes, then one finish, which drains the encoder and writes the trailer.
 * A failed encode sticks, so later writes are refused.
 */
#include "app/services/AacFileWriter.h"

#include "app/services/MediaLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace stage2d {

// Holds everything one output file needs. Its address is handed to the I/O context as the
// callbacks' opaque pointer, so it must stay in place while that context lives.
struct AacFileWriter::State {
    int fd = -1;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<float> pending;
    int64_t nextPts = 0;
    bool failed = false;
    bool finished = false;

    // Also cleans up after an open that stopped halfway, as the members not yet created are null.
    // The descriptor is left open for the caller.
    ~State() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            if (format->pb != nullptr) {
                // The buffer is freed through the context because libavformat may have replaced
                // the one allocated in open. avformat_free_context doesn't release a custom I/O
                // context, so this must come first.
                av_freep(&format->pb->buffer);
                avio_context_free(&format->pb);
            }
            avformat_free_context(format);
        }
    }

    // A write may take only part of the bytes, so it repeats until all are out; the muxer gets
    // either the full size or an error.
    static int writeBytes(void* opaque, uint8_t* bytes, int size) {
        const int fd = static_cast<State*>(opaque)->fd;
        int done = 0;
        while (done < size) {
            const ssize_t written = ::write(fd, bytes + done, static_cast<size_t>(size - done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return AVERROR(EIO);
            done += static_cast<int>(written);
        }
        return size;
    }

    static int64_t seekTo(void* opaque, int64_t offset, int whence) {
        const int fd = static_cast<State*>(opaque)->fd;
        // The muxer is asking for the file's size, not for a move, so the current offset is put
        // back after measuring.
        if (whence == AVSEEK_SIZE) {
            const off_t here = lseek(fd, 0, SEEK_CUR);
            const off_t end = lseek(fd, 0, SEEK_END);
            lseek(fd, here, SEEK_SET);
            return end;
        }
        // AVSEEK_FORCE is a libavformat hint that lseek doesn't know, so it is masked out of
        // whence.
        const off_t result = lseek(fd, offset, whence & ~AVSEEK_FORCE);
        return result < 0 ? AVERROR(errno) : result;
    }

    // Sends one frame (null: the end) and writes every packet it yields.
    bool encode(AVFrame* input) {
        if (avcodec_send_frame(codec, input) < 0) return false;
        for (;;) {
            const int result = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input, and EOF that it is fully drained after
            // the null frame; both end the loop successfully.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return false;
            // Packets are stamped in the codec's time base, but writing the header may have
            // changed the stream's, so they are converted before muxing.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }

    // Encodes `count` pending samples as one frame.
    bool encodePending(size_t count) {
        // The encoder may still hold a reference to the previous frame's data; this gives the
        // frame its own buffer before it is overwritten.
        if (av_frame_make_writable(frame) < 0) return false;
        frame->nb_samples = static_cast<int>(count);
        auto* out = reinterpret_cast<float*>(frame->data[0]);
        std::copy(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count), out);
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
        // Timestamps count samples, as the time base is 1/sampleRate: frames of 1024 samples get
        // 0, 1024, 2048.
        frame->pts = nextPts;
        nextPts += static_cast<int64_t>(count);
        return encode(frame);
    }
};

AacFileWriter::AacFileWriter() = default;
AacFileWriter::~AacFileWriter() = default;

bool AacFileWriter::open(int fd, int sampleRate) {
    quietMediaLog();
    // Replaces any earlier state, so nothing carries over from a previous file.
    _state = std::make_unique<State>();
    State& s = *_state;
    s.fd = fd;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (encoder == nullptr || avformat_alloc_output_context2(&s.format, nullptr, "mp4", nullptr) < 0) return false;

    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) return false;
    s.format->pb = avio_alloc_context(buffer, kBufferSize, 1, &s, nullptr, &State::writeBytes, &State::seekTo);
    if (s.format->pb == nullptr) {
        // No context took the buffer over, so State's destructor would not find it.
        av_free(buffer);
        return false;
    }
    s.format->pb->seekable = AVIO_SEEKABLE_NORMAL;

    s.codec = avcodec_alloc_context3(encoder);
    if (s.codec == nullptr) return false;
    s.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s.codec->sample_rate = sampleRate;
    av_channel_layout_default(&s.codec->ch_layout, 1);
    // Speech at 8 kHz: 2 bits a sample keeps it clear.
    s.codec->bit_rate = 2L * sampleRate;
    s.codec->time_base = AVRational{1, sampleRate};
    // Such a container keeps the codec's configuration in its header rather than in the packets;
    // the flag has to be set before the encoder opens.
    if ((s.format->oformat->flags & AVFMT_GLOBALHEADER) != 0) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s.codec, encoder, nullptr) < 0) return false;

    s.stream = avformat_new_stream(s.format, nullptr);
    if (s.stream == nullptr || avcodec_parameters_from_context(s.stream->codecpar, s.codec) < 0) return false;
    s.stream->time_base = s.codec->time_base;
    // The edit list that trims the encoder's padding counts in the movie's
    // time scale (milliseconds by default): at the sample rate it is exact.
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "movie_timescale", sampleRate, 0);
    const int header = avformat_write_header(s.format, &options);
    av_dict_free(&options);
    if (header < 0) return false;

    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (s.frame == nullptr || s.packet == nullptr) return false;
    s.frame->format = s.codec->sample_fmt;
    s.frame->sample_rate = sampleRate;
    // The frame size is known only once the encoder is open, and it fixes how much the frame's
    // buffer holds.
    s.frame->nb_samples = s.codec->frame_size;
    if (av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout) < 0) return false;
    return av_frame_get_buffer(s.frame, 0) >= 0;
}

bool AacFileWriter::write(const int16_t* samples, size_t count) {
    if (!_state || _state->codec == nullptr || _state->failed || _state->finished) return false;
    State& s = *_state;
    // Scales to the encoder's float range: -32768 becomes -1.0, 16384 becomes 0.5, and 32767 stays
    // just below 1.0.
    for (size_t i = 0; i < count; ++i) s.pending.push_back(static_cast<float>(samples[i]) / 32768.0f);
    // Samples short of a full frame wait for the next write or finish: with a frame size of 1024,
    // 1500 pending samples encode one frame and leave 476.
    const auto frameSize = static_cast<size_t>(s.codec->frame_size);
    while (!s.failed && s.pending.size() >= frameSize) s.failed = !s.encodePending(frameSize);
    return !s.failed;
}

bool AacFileWriter::finish() {
    if (!_state || _state->codec == nullptr || _state->finished) return false;
    State& s = *_state;
    // Set before any work, so a second finish or a later write returns false even if this one
    // fails.
    s.finished = true;
    if (!s.failed && !s.pending.empty()) {
        // The encoder takes a short last frame when it says so; otherwise the
        // frame is padded with silence.
        if ((s.codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) == 0)
            s.pending.resize(static_cast<size_t>(s.codec->frame_size), 0.0f);
        s.failed = !s.encodePending(s.pending.size());
    }
    // The null frame makes the encoder release the packets it still holds; they must be muxed
    // before the trailer closes the file.
    if (!s.failed) s.failed = !s.encode(nullptr);
    if (!s.failed) s.failed = av_write_trailer(s.format) < 0;
    // Bytes may still sit in the I/O buffer, and a failed write shows up in the context's error
    // field, so the flush comes before that check.
    avio_flush(s.format->pb);
    if (s.format->pb->error < 0) s.failed = true;
    return !s.failed;
}

}  // namespace stage2d
