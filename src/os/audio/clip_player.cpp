#include "os/audio/clip_player.h"

#include "os/audio/daemon_connection.h"

#include <pipewire/stream.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace zv::os {

class ClipPlayer::Stream {
public:
    Stream(Clip clip, bool loop)
        : connection_(pipewire::DaemonConnection::Use::streaming, [] {}), clip_(std::move(clip)), loop_(loop) {}

    ~Stream() {
        const std::lock_guard lock(connection_);
        if (stream_) pw_stream_destroy(std::exchange(stream_, nullptr));
    }

    /// 0 or an errno.
    int start() {
        if (clip_.samples.empty() || clip_.sampleRate == 0) return EINVAL;
        const std::lock_guard lock(connection_);
        if (!connection_.started()) return ENOTCONN;
        if (const int error = connection_.connect()) return error;
        stream_ = pw_stream_new(connection_.core(), "ZOLVANE call sound",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback",
                                                  PW_KEY_MEDIA_ROLE, "Notification", nullptr));
        if (!stream_) return errno != 0 ? errno : EIO;
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = [](void* self) { static_cast<Stream*>(self)->process(); };
            return e;
        }();
        pw_stream_add_listener(stream_, &listener_, &events, this);

        std::uint8_t buffer[512];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
        spa_audio_info_raw format{};
        format.format = SPA_AUDIO_FORMAT_F32;
        format.rate = clip_.sampleRate;
        format.channels = 1;
        format.position[0] = SPA_AUDIO_CHANNEL_MONO;
        const spa_pod* params[] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &format)};
        const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                        PW_STREAM_FLAG_RT_PROCESS);
        if (const int result = pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1);
            result < 0) {
            return -result;
        }
        return 0;
    }

    [[nodiscard]] std::uint64_t framesPlayed() const { return played_.load(); }
    [[nodiscard]] bool finished() const { return finished_.load(); }

private:
    // The daemon's thread: copies the next stretch of the clip, wrapping when looped, silence after the end.
    void process() {
        pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
        if (!buffer) return;
        spa_data& data = buffer->buffer->datas[0];
        auto* out = static_cast<float*>(data.data);
        if (!out) {
            pw_stream_queue_buffer(stream_, buffer);
            return;
        }
        std::uint32_t frames = data.maxsize / sizeof(float);
        if (buffer->requested != 0) frames = std::min<std::uint32_t>(frames, buffer->requested);
        const std::size_t length = clip_.samples.size();
        for (std::uint32_t i = 0; i < frames; ++i) {
            if (position_ >= length && loop_) position_ = 0;
            out[i] = position_ < length ? clip_.samples[position_++] : 0.0f;
        }
        if (position_ >= length && !loop_) finished_.store(true);
        played_.fetch_add(frames);
        data.chunk->offset = 0;
        data.chunk->stride = sizeof(float);
        data.chunk->size = frames * sizeof(float);
        pw_stream_queue_buffer(stream_, buffer);
    }

    pipewire::DaemonConnection connection_;
    Clip clip_;
    bool loop_;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    std::size_t position_ = 0;
    std::atomic<std::uint64_t> played_{0};
    std::atomic<bool> finished_{false};
};

std::unique_ptr<ClipPlayer> ClipPlayer::play(Clip clip, bool loop) {
    auto stream = std::make_unique<Stream>(std::move(clip), loop);
    if (const int error = stream->start()) {
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<ClipPlayer>(new ClipPlayer(std::move(stream)));
}

ClipPlayer::ClipPlayer(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}

ClipPlayer::~ClipPlayer() = default;

std::uint64_t ClipPlayer::framesPlayed() const {
    return stream_->framesPlayed();
}

bool ClipPlayer::finished() const {
    return stream_->finished();
}

} // namespace zv::os
