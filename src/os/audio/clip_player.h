#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zv::os {

/// A short mono sound played on the desktop's default output, as a notification would be, once or looped.
/// Used on one thread, the main one; the daemon's thread reads the samples.
class ClipPlayer {
public:
    struct Clip {
        std::vector<float> samples; ///< Mono, -1...1.
        std::uint32_t sampleRate = 48000;
    };

    /// Null when the daemon cannot be reached or will not take the stream; errno tells why.
    [[nodiscard]] static std::unique_ptr<ClipPlayer> play(Clip clip, bool loop);

    /// Silences the sound at once.
    ~ClipPlayer();

    /// How many frames the daemon has taken so far, for tests and for knowing that a clip has ended.
    [[nodiscard]] std::uint64_t framesPlayed() const;
    /// True once a clip played once has been handed over whole.
    [[nodiscard]] bool finished() const;

private:
    class Stream;
    explicit ClipPlayer(std::unique_ptr<Stream> stream);

    std::unique_ptr<Stream> stream_;
};

} // namespace zv::os
