/*
 * Writes mono samples to an AAC track in an MP4 file and reads the audio of a file back as
 * interleaved 16-bit samples, both through FFmpeg. Each direction is a loop that sends one piece
 * of input and then collects whatever output is ready, followed by a null send that flushes what
 * the codec still holds. Failures clear a flag instead of returning early once resources exist, so
 * that control reaches the shared release calls at the end of each function.
 */
#include "app/shell/VoiceCodec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

namespace stage2d {

namespace {

constexpr int kBitRate = 24000;

// Clamping keeps the product inside 16 bits: 1.0 gives 32767, -1.0 gives -32767, 0.5 gives 16384,
// and decoded peaks beyond full scale are cut instead of wrapping.
int16_t toSample(float value) {
    const float clamped = std::clamp(value, -1.0f, 1.0f);
    return static_cast<int16_t>(std::lround(clamped * 32767.0f));
}

// Appends a decoded frame as interleaved 16-bit samples; false for a sample
// format voice files do not use.
bool appendFrame(const AVFrame* frame, int channels, std::vector<int16_t>& out) {
    const int count = frame->nb_samples;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            switch (format) {
                case AV_SAMPLE_FMT_FLTP:
                    // Planar formats hold one buffer per channel, indexed by sample alone. The
                    // packed formats keep the channels side by side in the first buffer: in
                    // stereo, sample 3 of channel 1 is at 3 * 2 + 1 = 7.
                    out.push_back(toSample(reinterpret_cast<const float*>(frame->extended_data[c])[i]));
                    break;
                case AV_SAMPLE_FMT_FLT:
                    out.push_back(toSample(reinterpret_cast<const float*>(frame->data[0])[i * channels + c]));
                    break;
                case AV_SAMPLE_FMT_S16P:
                    out.push_back(reinterpret_cast<const int16_t*>(frame->extended_data[c])[i]);
                    break;
                case AV_SAMPLE_FMT_S16:
                    out.push_back(reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + c]);
                    break;
                default:
                    return false;
            }
        }
    }
    return true;
}

bool drainEncoder(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet) {
    for (;;) {
        const int result = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder wants more input, and EOF that a flush is complete; both are a
        // normal end of this round.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return false;
        // Writing the header may have changed the stream's time base, so the packet's times are
        // converted from the codec's units. The write then takes over the packet's data and leaves
        // the packet blank for the next round.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
}

}  // namespace

bool encodeVoiceFile(const std::vector<int16_t>& mono, int sampleRate, const std::string& path) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVFormatContext* format = nullptr;
    if (encoder == nullptr || avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str()) < 0) return false;
    AVCodecContext* codec = avcodec_alloc_context3(encoder);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = codec != nullptr && stream != nullptr && frame != nullptr && packet != nullptr;
    bool opened = false;
    if (ok) {
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = sampleRate;
        codec->bit_rate = kBitRate;
        av_channel_layout_default(&codec->ch_layout, 1);
        // One tick is one sample, which lets the loop below use the sample offset as the time
        // stamp.
        codec->time_base = AVRational{1, sampleRate};
        // MP4 keeps the codec's configuration in the file header rather than in the packets. The
        // flag must be set before the encoder is opened.
        if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    }
    if (ok) {
        stream->time_base = codec->time_base;
        ok = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
        // Remembered apart from ok, so that a later failure still closes the file and an open that
        // failed closes nothing.
        opened = ok;
    }
    if (ok) ok = avformat_write_header(format, nullptr) >= 0;
    if (ok) {
        // An encoder without a fixed frame size reports 0; blocks of 1024 samples are used then.
        const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
        frame->format = codec->sample_fmt;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        frame->nb_samples = frameSize;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (std::size_t offset = 0; ok && offset < mono.size(); offset += static_cast<std::size_t>(frameSize)) {
            // The encoder may still refer to the buffer of the frame sent before; this gives the
            // frame a buffer of its own when that is so.
            ok = av_frame_make_writable(frame) >= 0;
            if (!ok) break;
            // With 2500 samples and a frame size of 1024, the offsets are 0, 1024 and 2048, and
            // the last frame carries 452 samples.
            const std::size_t count = std::min(mono.size() - offset, static_cast<std::size_t>(frameSize));
            auto* samples = reinterpret_cast<float*>(frame->data[0]);
            for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(mono[offset + i]) / 32768.0f;
            // Only the last frame may be short.
            frame->nb_samples = static_cast<int>(count);
            frame->pts = static_cast<int64_t>(offset);
            ok = avcodec_send_frame(codec, frame) >= 0 && drainEncoder(codec, format, stream, packet);
        }
        // The null frame ends the input and brings out the packets the encoder has delayed; it
        // must come before the trailer, which completes the MP4 file's index.
        if (ok) ok = avcodec_send_frame(codec, nullptr) >= 0 && drainEncoder(codec, format, stream, packet);
        if (ok) ok = av_write_trailer(format) >= 0;
    }
    // Freeing the format context does not close its file, so this has to happen first.
    if (opened) avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    return ok;
}

bool decodeVoiceFile(const std::string& path, VoiceSamples& out) {
    out = VoiceSamples();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    int index = -1;
    if (avformat_find_stream_info(format, nullptr) >= 0)
        index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    // With no usable audio stream the codec stays null, which makes ok false and skips the
    // decoding.
    AVCodecContext* codec = index >= 0 && decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = codec != nullptr && frame != nullptr && packet != nullptr &&
              avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0 &&
              avcodec_open2(codec, decoder, nullptr) >= 0;
    // One packet can yield several frames, so this runs until the decoder asks for more input or
    // reports its end.
    const auto receive = [&]() {
        for (;;) {
            const int result = avcodec_receive_frame(codec, frame);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return false;
            const int channels = frame->ch_layout.nb_channels;
            // The first frame sets the layout. A later frame with another channel count fails the
            // decode, since mixed counts would break the interleaving.
            if (out.channels == 0) {
                out.channels = channels;
                out.sampleRate = frame->sample_rate;
            }
            if (channels != out.channels || !appendFrame(frame, channels, out.samples)) return false;
        }
    };
    while (ok && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) ok = avcodec_send_packet(codec, packet) >= 0 && receive();
        // Each packet read holds a reference that must be dropped before the next read, including
        // packets of other streams.
        av_packet_unref(packet);
    }
    if (ok) ok = avcodec_send_packet(codec, nullptr) >= 0 && receive();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    // A file that yields no frame counts as a failure. After a failure the output may still hold
    // the frames decoded so far, so the result must be checked first.
    return ok && out.channels > 0;
}

}  // namespace stage2d
