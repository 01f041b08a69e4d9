#include "engine/dsp/opus_codec.h"

#include "engine/dsp/rate_converter.h"
#include "engine/dsp/speex_resampler.h"
#include "engine/util/cycle_code.h"
#include "engine/util/frame_ring.h"

#include <opus.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>
#include <vector>

namespace zv {
namespace {

using dsp::SpeexResampler;

constexpr int kResamplerQuality = 4;
/// Of the Opus encoder in its restricted low-delay mode.
constexpr int kLookAheadFrames = 120;
constexpr std::uint32_t kShortPacketFrames = 120;
constexpr std::uint32_t kLongPacketFrames = 240;
constexpr std::size_t kLargestPacketBytes = 1276;

constexpr int kInitialBitrate = 256'000;
constexpr int kLowestBitrate = 6'000;
constexpr int kHighestBitrate = 510'000;
constexpr int kHighestComplexity = 10;
constexpr int kExpectedLossPercent = 5;

constexpr std::size_t kPieceFrames = 1024;
constexpr std::size_t kResampledFrames = 2112;

struct OpusDestroyer {
    void operator()(OpusEncoder* encoder) const noexcept { opus_encoder_destroy(encoder); }
    void operator()(OpusDecoder* decoder) const noexcept { opus_decoder_destroy(decoder); }
};
using EncoderState = std::unique_ptr<OpusEncoder, OpusDestroyer>;
using DecoderState = std::unique_ptr<OpusDecoder, OpusDestroyer>;

EncoderState makeEncoderState(std::size_t channels) {
    EncoderState state(
        opus_encoder_create(kOpusRate, static_cast<int>(channels), OPUS_APPLICATION_RESTRICTED_LOWDELAY, nullptr));
    if (!state) return nullptr;
    opus_encoder_ctl(state.get(), OPUS_SET_BITRATE(kInitialBitrate));
    opus_encoder_ctl(state.get(), OPUS_SET_VBR(0));
    opus_encoder_ctl(state.get(), OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC));
    opus_encoder_ctl(state.get(), OPUS_SET_COMPLEXITY(kHighestComplexity));
    opus_encoder_ctl(state.get(), OPUS_SET_PACKET_LOSS_PERC(kExpectedLossPercent));
    opus_int32 lookAhead = 0;
    opus_encoder_ctl(state.get(), OPUS_GET_LOOKAHEAD(&lookAhead));
    return lookAhead == kLookAheadFrames ? std::move(state) : nullptr;
}

class Encoder final : public MinusEncoder {
public:
    Encoder(const OpusPlan& plan, std::size_t channels, EncoderState state, SpeexResampler resampler)
        : channels_(channels),
          state_(std::move(state)),
          resampler_(std::move(resampler)),
          leadIn_(plan.encoderLeadIn * channels),
          resampled_(kResampledFrames * channels),
          packetSamples_(plan.packetFrames * channels) {}

    int push(std::span<const float> samples, const PacketSink& sink) override {
        const std::uint32_t before = nextPacket_;
        const bool succeeded = feed(std::exchange(leadIn_, {}), sink) && feed(samples, sink);
        return succeeded ? static_cast<int>(nextPacket_ - before) : -1;
    }

    int setBitrate(int bitsPerSecond) override {
        if (bitsPerSecond < kLowestBitrate || bitsPerSecond > kHighestBitrate) return -1;
        return opus_encoder_ctl(state_.get(), OPUS_SET_BITRATE(bitsPerSecond)) == OPUS_OK ? 0 : -1;
    }

private:
    bool feed(std::span<const float> samples, const PacketSink& sink) {
        while (!samples.empty()) {
            const auto progress =
                resampler_.run(samples.first(std::min(samples.size(), kPieceFrames * channels_)), resampled_);
            if (progress.framesTaken == 0 && progress.framesMade == 0) return false;
            samples = samples.subspan(progress.framesTaken * channels_);
            for (const float sample : std::span(resampled_).first(progress.framesMade * channels_)) {
                packetSamples_[filled_++] = sample;
                if (filled_ == packetSamples_.size() && !encodePacket(sink)) return false;
            }
        }
        return true;
    }

    bool encodePacket(const PacketSink& sink) {
        filled_ = 0;
        std::array<std::uint8_t, kLargestPacketBytes> packet;
        const int bytes =
            opus_encode_float(state_.get(), packetSamples_.data(), static_cast<int>(packetSamples_.size() / channels_),
                              packet.data(), packet.size());
        if (bytes <= 0) return false;
        if (sink) sink(ByteView(packet).first(static_cast<std::size_t>(bytes)), nextPacket_);
        ++nextPacket_;
        return true;
    }

    std::size_t channels_;
    EncoderState state_;
    SpeexResampler resampler_;
    std::vector<float> leadIn_; ///< Empty once it has been fed.
    std::vector<float> resampled_;
    std::vector<float> packetSamples_;
    std::size_t filled_ = 0;
    std::uint32_t nextPacket_ = 0;
};

class Decoder final : public MinusDecoder {
public:
    Decoder(const OpusPlan& plan, std::size_t channels, DecoderState state, SpeexResampler resampler)
        : plan_(plan),
          channels_(channels),
          state_(std::move(state)),
          resampler_(std::move(resampler)),
          decoded_((plan.packetFrames + plan.decoderLeadIn) * channels),
          leadInFrames_(plan.decoderLeadIn) {}

    ZV_SESSION_ROUND_CODE [[nodiscard]] int latencyFrames() const override {
        return static_cast<int>(plan_.delayFrames);
    }

    [[nodiscard]] int maxOutputFrames() const override {
        constexpr int kRoundingFrames = 2;
        const std::uint32_t frames = plan_.packetFrames + plan_.decoderLeadIn;
        return static_cast<int>((frames * plan_.outputRate + kOpusRate - 1) / kOpusRate) + kRoundingFrames;
    }

    ZV_SESSION_ROUND_CODE int decode(ByteView packet, std::span<float> out) override {
        if (out.size() < static_cast<std::size_t>(maxOutputFrames()) * channels_) return -1;
        // What the converter would only copy is decoded where it goes.
        if (resampler_.onlyCopies() && leadInFrames_ == 0)
            return decodeInto(packet, out.data()) ? static_cast<int>(plan_.packetFrames) : -1;
        if (!decodeInto(packet, &decoded_[leadInFrames_ * channels_])) return -1;
        const std::size_t frames = std::exchange(leadInFrames_, 0) + plan_.packetFrames;
        const auto progress = resampler_.run(std::span(decoded_).first(frames * channels_), out);
        return progress.framesTaken == frames ? static_cast<int>(progress.framesMade) : -1;
    }

private:
    /// One packet, or its concealment when `packet` is empty.
    ZV_SESSION_ROUND_CODE bool decodeInto(ByteView packet, float* samples) {
        const auto packetFrames = static_cast<int>(plan_.packetFrames);
        return opus_decode_float(state_.get(), packet.empty() ? nullptr : packet.data(),
                                 static_cast<opus_int32>(packet.size()), samples, packetFrames, 0) == packetFrames;
    }

    OpusPlan plan_;
    std::size_t channels_;
    DecoderState state_;
    SpeexResampler resampler_;
    std::vector<float> decoded_;
    std::size_t leadInFrames_; ///< The zeros at the start of `decoded_`, until the first packet has taken them along.
};

/// The chain's delay in output frames, when that is a whole number.
std::optional<std::uint32_t> wholeDelay(const OpusPlan& plan) noexcept {
    const std::uint64_t before = plan.encoderLatency + plan.encoderLeadIn;
    const std::uint64_t inside = plan.decoderLatency + kLookAheadFrames + plan.decoderLeadIn;
    const std::uint64_t numerator = plan.outputRate * (kOpusRate * before + plan.inputRate * inside);
    const std::uint64_t denominator = std::uint64_t{plan.inputRate} * kOpusRate;
    if (numerator % denominator != 0) return std::nullopt;
    return static_cast<std::uint32_t>(numerator / denominator);
}

/// A longer lead-in than these only repeats the fractions of a shorter one.
std::optional<OpusPlan> withBestLeadIns(OpusPlan plan) noexcept {
    const std::uint32_t encoderChoices = plan.inputRate / std::gcd(plan.inputRate, kOpusRate);
    const std::uint32_t decoderChoices = kOpusRate / std::gcd(kOpusRate, plan.outputRate);
    std::optional<OpusPlan> best;
    for (plan.encoderLeadIn = 0; plan.encoderLeadIn < encoderChoices; ++plan.encoderLeadIn) {
        for (plan.decoderLeadIn = 0; plan.decoderLeadIn < decoderChoices; ++plan.decoderLeadIn) {
            const std::optional<std::uint32_t> delay = wholeDelay(plan);
            if (!delay || (best && *delay >= best->delayFrames)) continue;
            best = plan;
            best->delayFrames = *delay;
        }
    }
    return best;
}

std::optional<std::uint64_t> framesBeforePacket(std::uint32_t rate, std::uint32_t packetNumber) noexcept {
    const std::uint64_t scaled = std::uint64_t{rate} * packetNumber * kShortPacketFrames;
    if (scaled % kOpusRate != 0) return std::nullopt;
    return scaled / kOpusRate;
}

} // namespace

std::optional<OpusPlan> zv_opus_plan(std::uint32_t inputRate, std::uint32_t outputRate, std::uint32_t packetFrames) {
    if (zv_rsx_code(inputRate) < 0 || zv_rsx_code(outputRate) < 0) return std::nullopt;
    if (packetFrames != kShortPacketFrames && packetFrames != kLongPacketFrames) return std::nullopt;
    const auto toOpus = SpeexResampler::create(1, inputRate, kOpusRate, kResamplerQuality);
    const auto fromOpus = SpeexResampler::create(1, kOpusRate, outputRate, kResamplerQuality);
    if (!toOpus || !fromOpus) return std::nullopt;
    return withBestLeadIns({.inputRate = inputRate,
                            .outputRate = outputRate,
                            .packetFrames = packetFrames,
                            .encoderLatency = toOpus->inputLatency(),
                            .decoderLatency = fromOpus->inputLatency()});
}

std::unique_ptr<MinusEncoder> zv_opus_enc_new(const OpusPlan& plan, std::size_t channels) {
    EncoderState state = makeEncoderState(channels);
    if (!state) return nullptr;
    auto resampler = SpeexResampler::create(channels, plan.inputRate, kOpusRate, kResamplerQuality);
    if (!resampler || resampler->inputLatency() != plan.encoderLatency) return nullptr;
    return std::make_unique<Encoder>(plan, channels, std::move(state), std::move(*resampler));
}

std::unique_ptr<MinusDecoder> zv_opus_dec_new(const OpusPlan& plan, std::size_t channels) {
    DecoderState state(opus_decoder_create(kOpusRate, static_cast<int>(channels), nullptr));
    if (!state) return nullptr;
    auto resampler = SpeexResampler::create(channels, kOpusRate, plan.outputRate, kResamplerQuality);
    if (!resampler || resampler->inputLatency() != plan.decoderLatency) return nullptr;
    return std::make_unique<Decoder>(plan, channels, std::move(state), std::move(*resampler));
}

const zv_mcodec& zv_mcodec_opus() {
    // Never destroyed: first made as the engine starts, often after the application registered its handler for an
    // exit from inside the event loop, it would be destroyed before that handler stops the engine, whose receiver
    // still makes a decoder for each backing track that begins.
    static const auto* const kCodec = new zv_mcodec{
        .name = "opus",
        .newEncoder =
            [](std::uint32_t rate) {
                const auto plan = zv_opus_plan(rate, rate, kShortPacketFrames);
                return plan ? zv_opus_enc_new(*plan, kStereo) : nullptr;
            },
        .newDecoder =
            [](std::uint32_t rate) {
                const auto plan = zv_opus_plan(rate, rate, kShortPacketFrames);
                return plan ? zv_opus_dec_new(*plan, kStereo) : nullptr;
            },
        .seek = framesBeforePacket,
    };
    return *kCodec;
}

} // namespace zv
