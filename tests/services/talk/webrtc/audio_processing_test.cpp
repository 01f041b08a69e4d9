#include "services/talk/webrtc/peer_connection.h"

#include "support/qt/spin.h"

#include <api/make_ref_counted.h>
#include <gtest/gtest.h>
#include <modules/audio_processing/include/aec_dump.h>
#include <modules/audio_processing/include/audio_processing.h>

#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace zv {
namespace {

using test::spinUntil;
using Samples = std::vector<std::int16_t>;
using Block = std::array<float, ZVTAudioDevice::kBlockSamples>;

/// WebRTC's own audio processing module, as the factory makes it when given none, keeping every block that passes
/// through it with what it handed back.
class KeepingModule : public webrtc::AudioProcessing {
public:
    struct Passed {
        Samples in;
        Samples out;
        int inRate = 0;
        int outRate = 0;
        std::size_t inChannels = 0;
        std::size_t outChannels = 0;
    };
    struct Kept {
        std::vector<Passed> recorded; ///< The performer's voice on its way to the encoder.
        std::vector<Passed> played;   ///< The producer's voice on its way to the device.
        int floatBlocks = 0;
    };

    [[nodiscard]] Kept kept() const {
        const std::scoped_lock lock(mutex_);
        return kept_;
    }

    int ProcessStream(const std::int16_t* const src, const webrtc::StreamConfig& input,
                      const webrtc::StreamConfig& output, std::int16_t* const dest) override {
        return pass(&Kept::recorded, src, input, output, dest,
                    [&] { return inner_->ProcessStream(src, input, output, dest); });
    }
    int ProcessReverseStream(const std::int16_t* const src, const webrtc::StreamConfig& input,
                             const webrtc::StreamConfig& output, std::int16_t* const dest) override {
        return pass(&Kept::played, src, input, output, dest,
                    [&] { return inner_->ProcessReverseStream(src, input, output, dest); });
    }
    int ProcessStream(const float* const* src, const webrtc::StreamConfig& input, const webrtc::StreamConfig& output,
                      float* const* dest) override {
        countFloat();
        return inner_->ProcessStream(src, input, output, dest);
    }
    int ProcessReverseStream(const float* const* src, const webrtc::StreamConfig& input,
                             const webrtc::StreamConfig& output, float* const* dest) override {
        countFloat();
        return inner_->ProcessReverseStream(src, input, output, dest);
    }

    int Initialize() override { return inner_->Initialize(); }
    int Initialize(const webrtc::ProcessingConfig& config) override { return inner_->Initialize(config); }
    void ApplyConfig(const Config& config) override { inner_->ApplyConfig(config); }
    int proc_sample_rate_hz() const override { return inner_->proc_sample_rate_hz(); }
    int proc_split_sample_rate_hz() const override { return inner_->proc_split_sample_rate_hz(); }
    size_t num_input_channels() const override { return inner_->num_input_channels(); }
    size_t num_proc_channels() const override { return inner_->num_proc_channels(); }
    size_t num_output_channels() const override { return inner_->num_output_channels(); }
    size_t num_reverse_channels() const override { return inner_->num_reverse_channels(); }
    void set_output_will_be_muted(bool muted) override { inner_->set_output_will_be_muted(muted); }
    void SetRuntimeSetting(RuntimeSetting setting) override { inner_->SetRuntimeSetting(setting); }
    bool PostRuntimeSetting(RuntimeSetting setting) override { return inner_->PostRuntimeSetting(setting); }
    int AnalyzeReverseStream(const float* const* data, const webrtc::StreamConfig& config) override {
        countFloat();
        return inner_->AnalyzeReverseStream(data, config);
    }
    bool GetLinearAecOutput(rtc::ArrayView<std::array<float, 160>> output) const override {
        return inner_->GetLinearAecOutput(output);
    }
    void set_stream_analog_level(int level) override { inner_->set_stream_analog_level(level); }
    int recommended_stream_analog_level() const override { return inner_->recommended_stream_analog_level(); }
    int set_stream_delay_ms(int delay) override { return inner_->set_stream_delay_ms(delay); }
    int stream_delay_ms() const override { return inner_->stream_delay_ms(); }
    void set_stream_key_pressed(bool pressed) override { inner_->set_stream_key_pressed(pressed); }
    bool CreateAndAttachAecDump(absl::string_view file, std::int64_t most, rtc::TaskQueue* queue) override {
        return inner_->CreateAndAttachAecDump(file, most, queue);
    }
    bool CreateAndAttachAecDump(FILE* handle, std::int64_t most, rtc::TaskQueue* queue) override {
        return inner_->CreateAndAttachAecDump(handle, most, queue);
    }
    void AttachAecDump(std::unique_ptr<webrtc::AecDump> dump) override { inner_->AttachAecDump(std::move(dump)); }
    void DetachAecDump() override { inner_->DetachAecDump(); }
    webrtc::AudioProcessingStats GetStatistics() override { return inner_->GetStatistics(); }
    webrtc::AudioProcessingStats GetStatistics(bool remote) override { return inner_->GetStatistics(remote); }
    Config GetConfig() const override { return inner_->GetConfig(); }

private:
    template <class Run>
    int pass(std::vector<Passed> Kept::* where, const std::int16_t* src, const webrtc::StreamConfig& input,
             const webrtc::StreamConfig& output, const std::int16_t* dest, const Run& run) {
        Passed passed{.in = Samples(src, src + input.num_samples()),
                      .inRate = input.sample_rate_hz(),
                      .outRate = output.sample_rate_hz(),
                      .inChannels = input.num_channels(),
                      .outChannels = output.num_channels()};
        const int result = run();
        passed.out.assign(dest, dest + output.num_samples());
        const std::scoped_lock lock(mutex_);
        (kept_.*where).push_back(std::move(passed));
        return result;
    }

    void countFloat() {
        const std::scoped_lock lock(mutex_);
        ++kept_.floatBlocks;
    }

    const rtc::scoped_refptr<webrtc::AudioProcessing> inner_ = webrtc::AudioProcessingBuilder().Create();
    mutable std::mutex mutex_;
    Kept kept_;
};

/// The engine's talk thread at both ends: every 10 ms each side pushes a block and pulls one. The performer speaks
/// in turn silence, a soft and a loud tone, a tone that clips at both ends, noise over the whole range and noise of
/// a few steps; the producer a steady tone.
class Voices {
public:
    Voices(std::shared_ptr<ZVTAudioDevice> performer, std::shared_ptr<ZVTAudioDevice> producer)
        : thread_([performer = std::move(performer), producer = std::move(producer)](const std::stop_token& stop) {
              std::mt19937 random(29);
              auto next = std::chrono::steady_clock::now();
              Block block{};
              for (std::uint64_t index = 0; !stop.stop_requested(); ++index) {
                  performer->push(performerBlock(index, random));
                  for (std::size_t n = 0; n < block.size(); ++n) {
                      block[n] = 0.3F * static_cast<float>(std::sin(2 * M_PI * 1000 * double(n) / 48000));
                  }
                  producer->push(block);
                  performer->pull(block);
                  producer->pull(block);
                  next += std::chrono::milliseconds(10);
                  std::this_thread::sleep_until(next);
              }
          }) {}

private:
    static Block performerBlock(std::uint64_t index, std::mt19937& random) {
        Block block{};
        std::uniform_real_distribution<float> wide(-1.01F, 1.01F);
        std::uniform_int_distribution<int> steps(-3, 3);
        for (std::size_t n = 0; n < block.size(); ++n) {
            const double tone = std::sin(2 * M_PI * 440 * double(index * block.size() + n) / 48000);
            switch (index % 6) {
            case 0: break;
            case 1: block[n] = static_cast<float>(0.01 * tone); break;
            case 2: block[n] = static_cast<float>(0.8 * tone); break;
            case 3: block[n] = static_cast<float>(1.5 * tone); break;
            case 4: block[n] = wide(random); break;
            default: block[n] = static_cast<float>(steps(random)) / 32767.0F;
            }
        }
        return block;
    }

    std::jthread thread_;
};

struct Side {
    explicit Side(bool processing, webrtc::AudioProcessing* module = nullptr)
        : factory(module ? PeerFactory({.allowLoopback = true}, device, *module)
                         : PeerFactory({.allowLoopback = true, .processing = processing}, device)),
          connection(factory, {}, processing,
                     {.candidateFound =
                          [this](const IceCandidateLine& line) {
                              if (other) other->addCandidate(line);
                          },
                      .iceStateChanged = [this](IceState state) { ice = state; }}) {}

    const std::shared_ptr<ZVTAudioDevice> device = std::make_shared<ZVTAudioDevice>();
    PeerFactory factory;
    PeerConnection connection;
    PeerConnection* other = nullptr;
    IceState ice = IceState::fresh;
};

/// The producer offers with processing on, the performer answers with it off, as the talk session does.
void call(Side& producer, Side& performer) {
    producer.other = &performer.connection;
    performer.other = &producer.connection;
    producer.connection.addTalkTransceiver();
    bool answered = false;
    producer.connection.createOffer(false, [&](const PeerConnection::Failure& failure, const QString& offer) {
        ASSERT_FALSE(failure) << failure->toStdString();
        producer.connection.setLocalDescription(SdpKind::offer, offer, [](const PeerConnection::Failure&) {});
        performer.connection.setRemoteDescription(SdpKind::offer, offer, [&](const PeerConnection::Failure& failed) {
            ASSERT_FALSE(failed);
            ASSERT_TRUE(performer.connection.attachTalkTrack());
            performer.connection.createAnswer([&](const PeerConnection::Failure&, const QString& answer) {
                performer.connection.setLocalDescription(SdpKind::answer, answer,
                                                         [](const PeerConnection::Failure&) {});
                producer.connection.setRemoteDescription(SdpKind::answer, answer,
                                                         [&](const PeerConnection::Failure&) { answered = true; });
            });
        });
    });
    ASSERT_TRUE(spinUntil([&] { return answered; }));
}

bool loud(const Samples& samples) {
    return std::ranges::any_of(samples, [](std::int16_t sample) { return std::abs(sample) > 1000; });
}

/// What passed through the performer's module in a call of a few seconds, with the performer's processing on or off.
struct Passage {
    KeepingModule::Kept kept;
    webrtc::AudioProcessing::Config config;
};

Passage talkThrough(bool processing) {
    const auto module = rtc::make_ref_counted<KeepingModule>();
    Side producer(true);
    Side performer(processing, module.get());
    call(producer, performer);
    const Voices voices(performer.device, producer.device);
    constexpr std::ptrdiff_t kBlocks = 300;
    EXPECT_TRUE(spinUntil([&] {
        const KeepingModule::Kept kept = module->kept();
        return std::ssize(kept.recorded) >= kBlocks &&
               std::ranges::count_if(kept.played, [](const auto& passed) { return loud(passed.in); }) >= kBlocks;
    }));
    return {module->kept(), module->GetConfig()};
}

/// Of the blocks of one direction, how many came back as they went in, after checking their shape.
std::size_t unchanged(const std::vector<KeepingModule::Passed>& blocks) {
    std::size_t same = 0;
    for (const KeepingModule::Passed& passed : blocks) {
        EXPECT_EQ(passed.outRate, passed.inRate);
        EXPECT_EQ(passed.inChannels, 1U);
        EXPECT_EQ(passed.outChannels, 1U);
        EXPECT_EQ(passed.in.size(), std::size_t(passed.inRate / 100));
        same += passed.out == passed.in;
    }
    return same;
}

// With processing off, every part of WebRTC's audio processing module is off, and it gives back each block as it
// came, the performer's voice at 48 kHz (soft, loud, clipped at both ends, noise over the whole range and of a few
// steps) and the producer's as it is played, at 48 kHz and, before the first packet, 16 kHz: so the factory leaves
// the module out.
TEST(TalkAudioProcessing, WithProcessingOffGivesBackEveryBlockAsItCameBothWays) {
    const Passage passage = talkThrough(false);
    const KeepingModule::Kept& kept = passage.kept;
    EXPECT_EQ(kept.floatBlocks, 0);
    EXPECT_FALSE(passage.config.echo_canceller.enabled);
    EXPECT_FALSE(passage.config.gain_controller1.enabled);
    EXPECT_FALSE(passage.config.gain_controller2.enabled);
    EXPECT_FALSE(passage.config.noise_suppression.enabled);
    EXPECT_FALSE(passage.config.high_pass_filter.enabled);
    EXPECT_FALSE(passage.config.transient_suppression.enabled);
    EXPECT_FALSE(passage.config.pre_amplifier.enabled);
    EXPECT_FALSE(passage.config.capture_level_adjustment.enabled);

    EXPECT_EQ(unchanged(kept.recorded), kept.recorded.size());
    EXPECT_EQ(unchanged(kept.played), kept.played.size());
    EXPECT_TRUE(std::ranges::all_of(kept.recorded, [](const auto& passed) { return passed.inRate == 48000; }));
    const auto clipped = std::ranges::count_if(kept.recorded, [](const auto& passed) {
        return std::ranges::count(passed.in, INT16_MIN) > 0 && std::ranges::count(passed.in, INT16_MAX) > 0;
    });
    EXPECT_GT(clipped, std::ssize(kept.recorded) / 8);
}

// The producer's side, with processing on, needs the module: it changes the voice.
TEST(TalkAudioProcessing, WithProcessingOnChangesTheVoice) {
    const Passage passage = talkThrough(true);
    EXPECT_TRUE(passage.config.echo_canceller.enabled);
    EXPECT_TRUE(passage.config.noise_suppression.enabled);
    EXPECT_LT(unchanged(passage.kept.recorded), passage.kept.recorded.size() / 2);
}

} // namespace
} // namespace zv
