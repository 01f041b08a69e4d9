#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zv {

/// WebRTC's sound card, with no hardware behind it. The engine owns the real one, and its talk thread pushes the
/// performer's voice and pulls the producer's in mono blocks of 10 ms. Neither waits or allocates here.
class ZVTAudioDevice {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr std::size_t kBlockSamples = 480;

    /// WebRTC's end of the device.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void deliverRecorded(std::span<const std::int16_t, kBlockSamples> block) = 0;
        [[nodiscard]] virtual bool fetchPlayout(std::span<std::int16_t, kBlockSamples> block) = 0;
    };

    struct Counters {
        std::uint64_t pushed = 0;
        std::uint64_t dropped = 0;
        std::uint64_t pulled = 0;
        std::uint64_t pullIdle = 0;
    };

    // One thread at a time.

    void push(std::span<const float, kBlockSamples> block);
    /// False, with the block untouched, when nothing is being played.
    bool pull(std::span<float, kBlockSamples> block);

    // The talk session.

    /// No block passes until `reopen`. Waits up to 100 ms for one that is under way.
    void close();
    void reopen() { closed_ = false; }
    [[nodiscard]] Counters counters() const { return {pushed_, dropped_, pulled_, pullIdle_}; }

    // WebRTC.

    void initializeWithDelegate(Delegate& delegate) { delegate_ = &delegate; }
    /// The delegate is not in use once this returns.
    void terminateDevice();
    void setPlaying(bool playing) { playing_ = playing; }
    void setRecording(bool recording) { recording_ = recording; }
    [[nodiscard]] bool isInitialized() const { return delegate_ != nullptr; }
    [[nodiscard]] bool isPlaying() const { return playing_; }
    [[nodiscard]] bool isRecording() const { return recording_; }

private:
    /// A delegate that this gives stays usable until `leave`.
    [[nodiscard]] Delegate* enter();
    void leave() { --busy_; }
    bool waitIdle() const;

    std::atomic<Delegate*> delegate_ = nullptr;
    std::atomic<bool> playing_ = false;
    std::atomic<bool> recording_ = false;
    std::atomic<bool> closed_ = false;
    std::atomic<int> busy_ = 0;
    std::atomic<std::uint64_t> pushed_ = 0;
    std::atomic<std::uint64_t> dropped_ = 0;
    std::atomic<std::uint64_t> pulled_ = 0;
    std::atomic<std::uint64_t> pullIdle_ = 0;
};

/// The engine's talk callbacks. The context is `ZVTalkSession::audioContext`, or null; a block is 480 samples.
void zvt_push(void* context, const float* block);
/// 1 when the block was filled, else 0.
int zvt_pull(void* context, float* block);

} // namespace zv
