#include "codec_floor.h"

#include "os/files.h"
#include "services/talk/webrtc/video_codecs.h"
#include "services/video/frames/pixel_buffer.h"
#include "services/video/sources/test_pattern.h"
#include "support/h264/h264_coding.h"

#include <api/video/i420_buffer.h>
#include <api/video/video_frame.h>
#include <api/video_codecs/sdp_video_format.h>
#include <api/video_codecs/video_decoder.h>
#include <api/video_codecs/video_decoder_factory.h>
#include <api/video_codecs/video_encoder.h>
#include <api/video_codecs/video_encoder_factory.h>
#include <libyuv.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace zv {
namespace {

class Counted final : public webrtc::DecodedImageCallback {
public:
    std::int32_t Decoded(webrtc::VideoFrame&) override {
        ++frames;
        return 0;
    }
    std::int64_t frames = 0;
};

/// The processor time of the calling thread.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// The user and system time of one of this process's threads so far.
double threadSecondsOf(pid_t thread) {
    const std::string stat = os::readFile("/proc/self/task/" + std::to_string(thread) + "/stat").value_or("");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // After the name, the state is the third field, and user and system time the fourteenth and fifteenth.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int skipped = 3; skipped < 14 && fields >> field; ++skipped) {}
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::set<pid_t> threadsOfThisProcess() {
    std::set<pid_t> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        threads.insert(static_cast<pid_t>(std::stol(task.path().filename().string())));
    }
    return threads;
}

} // namespace

CodecFloor measureCodecFloor(int width, int height, int fps, double kbitsPerSecond, double seconds) {
    if (kbitsPerSecond < 1) return {.error = "no bit rate that the session sent, to code the floor at"};
    CodecFloor floor;
    const auto encoders = ZVTVideoCodecs::encoderFactory();
    const auto decoders = ZVTVideoCodecs::decoderFactory();
    const auto format = test::constrainedBaseline(encoders->GetSupportedFormats());
    if (!format) return {.error = "the application's encoders offer no H.264 in its constrained baseline"};
    const std::set<pid_t> threadsBefore = threadsOfThisProcess();

    const auto kbits = static_cast<unsigned>(kbitsPerSecond);
    webrtc::VideoCodec codec = test::h264Settings(width, height, fps, kbits);
    codec.SetFrameDropEnabled(true);
    const int cores = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));

    const std::unique_ptr<webrtc::VideoEncoder> encoder = encoders->CreateVideoEncoder(*format);
    const std::unique_ptr<webrtc::VideoDecoder> decoder = decoders->CreateVideoDecoder(*format);
    webrtc::VideoDecoder::Settings decoding;
    decoding.set_codec_type(webrtc::kVideoCodecH264);
    decoding.set_number_of_cores(cores);
    decoding.set_max_render_resolution({width, height});
    constexpr std::size_t kMaxPayloadBytes = 1200;
    if (!encoder || !decoder ||
        encoder->InitEncode(&codec, webrtc::VideoEncoder::Settings(webrtc::VideoEncoder::Capabilities(false), cores,
                                                                   kMaxPayloadBytes)) != 0 ||
        !decoder->Configure(decoding)) {
        return {.error = "the application's H.264 encoder or decoder would not start at this size"};
    }
    floor.encoder = encoder->GetEncoderInfo().implementation_name;
    floor.decoder = decoder->GetDecoderInfo().implementation_name;
    test::KeptImages coded;
    Counted decoded;
    encoder->RegisterEncodeCompleteCallback(&coded);
    decoder->RegisterDecodeCompleteCallback(&decoded);
    webrtc::VideoBitrateAllocation allocation;
    allocation.SetBitrate(0, 0, kbits * 1000);
    encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, fps));

    // The picture is drawn and handed over as the application hands it to its encoder; neither counts.
    TestPattern pattern(width, height);
    const auto frameTime = std::chrono::duration<double>(1.0 / fps);
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const auto end = settled + std::chrono::duration<double>(seconds);
    double codingSeconds = 0;
    double encodingSeconds = 0;
    std::int64_t framesInSpan = 0;
    std::int64_t encodedInSpan = 0;
    std::int64_t decodedBeforeSpan = 0;
    std::size_t bytesInSpan = 0;
    bool measuring = false;
    auto next = std::chrono::steady_clock::now();
    for (std::int64_t number = 0; std::chrono::steady_clock::now() < end; ++number) {
        std::this_thread::sleep_until(next);
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameTime);
        if (!measuring && std::chrono::steady_clock::now() >= settled) {
            measuring = true;
            decodedBeforeSpan = decoded.frames;
        }
        const PixelView pixels = pattern.nextFrame(static_cast<double>(number) / fps);
        const rtc::scoped_refptr<webrtc::I420Buffer> picture = webrtc::I420Buffer::Create(width, height);
        libyuv::NV12ToI420(pixels.planes[0].data, pixels.planes[0].stride, pixels.planes[1].data,
                           pixels.planes[1].stride, picture->MutableDataY(), picture->StrideY(),
                           picture->MutableDataU(), picture->StrideU(), picture->MutableDataV(), picture->StrideV(),
                           width, height);
        const webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                             .set_video_frame_buffer(picture)
                                             .set_timestamp_rtp(static_cast<std::uint32_t>(number * 90000 / fps))
                                             .set_timestamp_us(number * 1000000 / fps)
                                             .build();
        const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
        coded.images.clear();
        const double before = threadSeconds();
        if (encoder->Encode(frame, number == 0 ? &key : nullptr) != 0) {
            return {.error = "the application's H.264 encoder failed on frame " + std::to_string(number)};
        }
        const double encoded = threadSeconds();
        for (const webrtc::EncodedImage& image : coded.images) {
            if (decoder->Decode(image, false, 0) != 0) {
                return {.error = "the application's H.264 decoder failed on frame " + std::to_string(number)};
            }
        }
        if (measuring) {
            codingSeconds += threadSeconds() - before;
            encodingSeconds += encoded - before;
            ++framesInSpan;
            encodedInSpan += static_cast<std::int64_t>(coded.images.size());
            for (const webrtc::EncodedImage& image : coded.images) bytesInSpan += image.size();
        }
    }
    // Threads that the codec started for itself count with it; its calls made on this thread, alone.
    for (const pid_t thread : threadsOfThisProcess()) {
        if (!threadsBefore.contains(thread) && thread != ::gettid()) {
            codingSeconds += threadSecondsOf(thread);
        }
    }
    encoder->Release();
    decoder->Release();
    floor.percentOfOneCore = 100 * codingSeconds / seconds;
    floor.encoderPercentOfOneCore = 100 * encodingSeconds / seconds;
    floor.encoderMillisecondsAFrame = framesInSpan > 0 ? 1000 * encodingSeconds / static_cast<double>(framesInSpan) : 0;
    floor.framesEncodedASecond = static_cast<double>(encodedInSpan) / seconds;
    floor.framesDecodedASecond = static_cast<double>(decoded.frames - decodedBeforeSpan) / seconds;
    floor.kbitsPerSecond = static_cast<double>(bytesInSpan) * 8 / 1000 / seconds;
    return floor;
}

} // namespace zv
