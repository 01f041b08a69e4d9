// What a received 720p picture costs the decoder's thread: the codec's decode, and what the video link does with
// each decoded picture before the main thread sees it.

#include "services/talk/webrtc/video_codecs.h"
#include "services/video/frames/frame_pool.h"
#include "services/video/frames/i420_view.h"
#include "services/video/sources/test_pattern.h"
#include "support/h264/h264_coding.h"

#include <api/video/i420_buffer.h>
#include <api/video/video_frame.h>
#include <api/video_codecs/sdp_video_format.h>
#include <api/video_codecs/video_decoder.h>
#include <api/video_codecs/video_decoder_factory.h>
#include <api/video_codecs/video_encoder.h>
#include <api/video_codecs/video_encoder_factory.h>
#include <benchmark/benchmark.h>
#include <libyuv/convert.h>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zv {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 30;
constexpr unsigned kKbitsPerSecond = 1800;
/// Two seconds of the synthetic camera's picture, the first a key frame, decoded over and over.
constexpr int kPictures = 60;

/// The synthetic camera's pictures, coded as the session codes them.
std::vector<webrtc::EncodedImage> codedPictures(const webrtc::SdpVideoFormat& format) {
    const webrtc::VideoCodec codec = test::h264Settings(kWidth, kHeight, kFps, kKbitsPerSecond);
    const auto encoder = ZVTVideoCodecs::encoderFactory()->CreateVideoEncoder(format);
    test::KeptImages kept;
    if (!encoder || !test::startEncoder(*encoder, codec, kept)) return {};
    TestPattern pattern(kWidth, kHeight);
    for (int number = 0; number < kPictures; ++number) {
        const PixelView pixels = pattern.nextFrame(static_cast<double>(number) / kFps);
        const auto picture = webrtc::I420Buffer::Create(kWidth, kHeight);
        libyuv::NV12ToI420(pixels.planes[0].data, pixels.planes[0].stride, pixels.planes[1].data,
                           pixels.planes[1].stride, picture->MutableDataY(), picture->StrideY(),
                           picture->MutableDataU(), picture->StrideU(), picture->MutableDataV(), picture->StrideV(),
                           kWidth, kHeight);
        const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
        encoder->Encode(webrtc::VideoFrame::Builder()
                            .set_video_frame_buffer(picture)
                            .set_timestamp_rtp(static_cast<std::uint32_t>(number * 90000 / kFps))
                            .set_timestamp_us(std::int64_t{number} * 1000000 / kFps)
                            .build(),
                        number == 0 ? &key : nullptr);
    }
    encoder->Release();
    return std::move(kept.images);
}

double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Reads every byte of each frame handed to it, on a thread of its own, as the main thread reads what it draws.
class Reader {
public:
    Reader()
        : thread_([this](std::stop_token stop) {
              const double start = threadSeconds();
              std::unique_lock lock(mutex_);
              while (!stop.stop_requested()) {
                  wake_.wait(lock, stop, [this] { return frame_ != nullptr; });
                  if (!frame_) continue;
                  const ZVVFramePtr frame = std::exchange(frame_, nullptr);
                  lock.unlock();
                  const PixelView view = frame->pixelBuffer->view();
                  unsigned sum = 0;
                  for (int row = 0; row < view.height; ++row) {
                      for (int x = 0; x < view.width; ++x) sum += view.planes[0].row(row)[x];
                  }
                  for (int row = 0; row < (view.height + 1) / 2; ++row) {
                      for (int x = 0; x < view.width; ++x) sum += view.planes[1].row(row)[x];
                  }
                  benchmark::DoNotOptimize(sum);
                  lock.lock();
                  ++read_;
                  seconds_ = threadSeconds() - start;
              }
          }) {}

    void hand(ZVVFramePtr frame) {
        {
            const std::lock_guard lock(mutex_);
            frame_ = std::move(frame);
        }
        wake_.notify_one();
    }

    std::pair<std::int64_t, double> readAndSeconds() {
        const std::lock_guard lock(mutex_);
        return {read_, seconds_};
    }

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    ZVVFramePtr frame_;
    std::int64_t read_ = 0;
    double seconds_ = 0;
    std::jthread thread_;
};

/// Each decoded picture, taken as the video link takes it, or left.
class Taken final : public webrtc::DecodedImageCallback {
public:
    explicit Taken(bool copies) : copies_(copies) {}

    std::int32_t Decoded(webrtc::VideoFrame& decoded) override {
        ++pictures;
        if (!copies_) return 0;
        const auto pixels = decoded.video_frame_buffer()->ToI420();
        newest_ = pixels ? pool_.frameFromBuffer(i420View(*pixels), 0, 0, decoded.rotation()) : nullptr;
        if (reader) reader->hand(newest_);
        return 0;
    }

    std::int64_t pictures = 0;
    Reader* reader = nullptr;

private:
    bool copies_;
    ZVVPool pool_;
    ZVVFramePtr newest_; ///< Held until the next, as the stage holds the picture that it shows.
};

void decodeReceivedPicture(benchmark::State& state, bool copies, bool read = false) {
    const auto decoders = ZVTVideoCodecs::decoderFactory();
    const auto format = test::constrainedBaseline(ZVTVideoCodecs::encoderFactory()->GetSupportedFormats());
    const std::vector<webrtc::EncodedImage> coded =
        format ? codedPictures(*format) : std::vector<webrtc::EncodedImage>{};
    const auto decoder = format ? decoders->CreateVideoDecoder(*format) : nullptr;
    webrtc::VideoDecoder::Settings settings;
    settings.set_codec_type(webrtc::kVideoCodecH264);
    settings.set_number_of_cores(1);
    settings.set_max_render_resolution({kWidth, kHeight});
    if (coded.size() != kPictures || !decoder || !decoder->Configure(settings)) {
        state.SkipWithError("the application's H.264 coders would not code 720p");
        return;
    }
    Taken taken(copies);
    std::optional<Reader> reader;
    if (read) taken.reader = &reader.emplace();
    decoder->RegisterDecodeCompleteCallback(&taken);
    std::size_t next = 0;
    for (auto _ : state) {
        if (decoder->Decode(coded[next], false, 0) != 0) {
            state.SkipWithError("the decoder failed");
            break;
        }
        next = (next + 1) % coded.size();
    }
    decoder->Release();
    state.counters["pictures decoded"] = static_cast<double>(taken.pictures);
    if (reader) {
        const auto [frames, seconds] = reader->readAndSeconds();
        state.counters["µs a frame read on another thread"] =
            frames > 0 ? 1e6 * seconds / static_cast<double>(frames) : 0;
    }
}

BENCHMARK_CAPTURE(decodeReceivedPicture, decodedAlone, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeReceivedPicture, decodedAndTaken, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeReceivedPicture, decodedTakenAndRead, true, true)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace zv
