/*
 * Decodes an audio file in one pass into interleaved 16-bit samples held in memory.
 * decodeVoiceFile opens the container, picks an audio stream and feeds its packets to the decoder;
 * after each packet drain collects the finished frames, and appendFrame converts them through
 * sampleAt and toInt16. After the last packet the decoder is flushed and the padding cut off.
 * Resources owns the library objects, so each early return releases them.
 */
#include "app/services/VoiceDecoder.h"

#include "app/services/MediaLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>

namespace stage2d {
namespace {

// One sample of any of the decoder's formats as a float in [-1, 1].
float sampleAt(const AVFrame* frame, AVSampleFormat format, int channel, int index, int channels) {
    // Planar formats keep one array per channel, packed ones a single interleaved array. In packed
    // stereo, channel 1 of sample 3 is element 3 * 2 + 1 = 7.
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const uint8_t* base = planar ? frame->extended_data[channel] : frame->extended_data[0];
    const int at = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            // Unsigned 8-bit audio has its silence at 128: 0 becomes -1, 128 becomes 0 and 255
            // about 0.99.
            return (static_cast<float>(base[at]) - 128.0f) / 128.0f;
        case AV_SAMPLE_FMT_S16:
            return static_cast<float>(reinterpret_cast<const int16_t*>(base)[at]) / 32768.0f;
        case AV_SAMPLE_FMT_S32:
            return static_cast<float>(static_cast<double>(reinterpret_cast<const int32_t*>(base)[at]) / 2147483648.0);
        case AV_SAMPLE_FMT_S64:
            return static_cast<float>(static_cast<double>(reinterpret_cast<const int64_t*>(base)[at]) /
                                      9223372036854775808.0);
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(base)[at];
        case AV_SAMPLE_FMT_DBL:
            return static_cast<float>(reinterpret_cast<const double*>(base)[at]);
        default:
            // A format not handled above yields silence, not an error.
            return 0.0f;
    }
}

int16_t toInt16(float value) {
    // The negated comparison is what catches NaN, which fails every ordering test and must not
    // reach lround.
    if (!(value > -1.0f)) return -32768;  // also NaN
    if (value >= 1.0f) return 32767;
    // Cannot overflow, as the value is strictly between -1 and 1 here: 0.5 gives 16383.5, rounded
    // to 16384.
    return static_cast<int16_t>(std::lround(value * 32767.0f));
}

void appendFrame(const AVFrame* frame, AVSampleFormat format, int channels, int outChannels, DecodedVoice* voice) {
    for (int i = 0; i < frame->nb_samples; ++i) {
        if (outChannels == channels) {
            for (int c = 0; c < channels; ++c)
                voice->samples.push_back(toInt16(sampleAt(frame, format, c, i, channels)));
        } else {
            // The mean, not the sum, keeps the mix in range: six channels at 0.5 add up to 3 and
            // give 0.5 again.
            float sum = 0.0f;
            for (int c = 0; c < channels; ++c) sum += sampleAt(frame, format, c, i, channels);
            voice->samples.push_back(toInt16(sum / static_cast<float>(channels)));
        }
    }
}

// Owns the library objects of one decoding. The free functions accept null pointers, so a return
// is possible at any stage of the set-up.
struct Resources {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    ~Resources() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

}  // namespace

bool decodeVoiceFile(const std::string& path, DecodedVoice* voice) {
    *voice = DecodedVoice{};
    quietMediaLog();
    if (path.empty()) return false;
    Resources r;
    // "file:" keeps a path such as "http:..." or "concat:..." a path; the
    // whitelists keep a playlist container from reaching other files or hosts.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2,aac,wav,mp3,ogg,flac,caf,aiff", 0);
    const std::string url = "file:" + path;
    // On failure the library frees the context and sets r.format to null, so the destructor does
    // not free it twice. The options it did not use stay in the dictionary, which is freed either
    // way.
    const int opened = avformat_open_input(&r.format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(r.format, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    // With -1 for both stream arguments the library picks the audio stream it rates best, which
    // need not be the first, and supplies its decoder.
    const int streamIndex = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || decoder == nullptr) return false;
    r.codec = avcodec_alloc_context3(decoder);
    if (r.codec == nullptr || avcodec_parameters_to_context(r.codec, r.format->streams[streamIndex]->codecpar) < 0 ||
        avcodec_open2(r.codec, decoder, nullptr) < 0)
        return false;
    r.packet = av_packet_alloc();
    r.frame = av_frame_alloc();
    if (r.packet == nullptr || r.frame == nullptr) return false;

    const int channels = r.codec->ch_layout.nb_channels;
    if (channels <= 0 || r.codec->sample_rate <= 0) return false;
    const int outChannels = channels <= 2 ? channels : 1;

    auto drain = [&]() -> bool {
        for (;;) {
            const int result = avcodec_receive_frame(r.codec, r.frame);
            // EAGAIN means the decoder wants another packet, EOF that it is fully flushed; both
            // end the draining with success.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
            if (result < 0) return false;
            appendFrame(r.frame, static_cast<AVSampleFormat>(r.frame->format), channels, outChannels, voice);
            av_frame_unref(r.frame);
        }
    };
    while (av_read_frame(r.format, r.packet) >= 0) {
        bool ok = true;
        // Packets of other streams are skipped. Draining after each send matters: a decoder with
        // frames still waiting may refuse the next packet.
        if (r.packet->stream_index == streamIndex) ok = avcodec_send_packet(r.codec, r.packet) >= 0 && drain();
        av_packet_unref(r.packet);
        if (!ok) return false;
    }
    // A null packet starts the flush, which brings out the frames the decoder was still holding
    // back.
    if (avcodec_send_packet(r.codec, nullptr) < 0 || !drain()) return false;
    // The encoder's last frame is padded to full length; the container's
    // duration says where the sound ends.
    const AVStream* stream = r.format->streams[streamIndex];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        // Converts the duration from stream units to sample frames. One second of stereo at 44100
        // Hz in 1024-frame blocks decodes to 44 blocks, 90112 samples, and is cut to 44100 * 2 =
        // 88200. The result is only ever shortened.
        const int64_t frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, r.codec->sample_rate});
        const auto kept = static_cast<size_t>(frames) * static_cast<size_t>(outChannels);
        if (frames > 0 && kept < voice->samples.size()) voice->samples.resize(kept);
    }
    // Rate and channel count are set last; after a false return `voice` may hold some samples
    // without them.
    voice->sampleRate = r.codec->sample_rate;
    voice->channels = outChannels;
    return !voice->samples.empty();
}

}  // namespace stage2d
