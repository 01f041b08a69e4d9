#include "services/talk/webrtc/picture_source.h"

#include "services/video/frames/frame_pool.h"

#include "support/realtime/realtime_guard.h"

#include <api/video/video_frame.h>
#include <api/video/video_sink_interface.h>
#include <gmock/gmock.h>

#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace zv {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::size_t kPictureBytes = std::size_t{kWidth} * kHeight * 3 / 2;

/// Holds on to what the encoder would, or lets go of it at once.
struct Sink final : rtc::VideoSinkInterface<webrtc::VideoFrame> {
    void OnFrame(const webrtc::VideoFrame& frame) override {
        ++frames;
        last = frame.video_frame_buffer();
        rotation = frame.rotation();
        if (keeps) kept.push_back(last);
    }

    bool keeps = false;
    int frames = 0;
    int rotation = 0;
    rtc::scoped_refptr<webrtc::VideoFrameBuffer> last;
    std::vector<rtc::scoped_refptr<webrtc::VideoFrameBuffer>> kept;
};

/// A picture of one colour in `format`: luma 81 and chroma 90 and 240 in video range, which is pure red.
struct Picture {
    explicit Picture(PixelFormat format) : format(format) {
        const int chromaWidth = kWidth / 2;
        const int chromaHeight = kHeight / 2;
        switch (format) {
        case PixelFormat::bgra:
            bytes.resize(std::size_t{kWidth} * kHeight * 4);
            for (std::size_t at = 0; at < bytes.size(); at += 4) std::memcpy(&bytes[at], "\x00\x00\xff\xff", 4);
            planes = {{{bytes.data(), kWidth * 4}}};
            break;
        case PixelFormat::nv12Video:
        case PixelFormat::nv12Full:
            bytes.assign(std::size_t{kWidth} * kHeight, 81);
            for (int index = 0; index < chromaWidth * chromaHeight; ++index) {
                bytes.push_back(90);
                bytes.push_back(240);
            }
            planes = {{{bytes.data(), kWidth}, {bytes.data() + std::size_t{kWidth} * kHeight, kWidth}}};
            break;
        case PixelFormat::i420:
            bytes.assign(std::size_t{kWidth} * kHeight, 81);
            bytes.resize(bytes.size() + std::size_t{chromaWidth} * chromaHeight, 90);
            bytes.resize(bytes.size() + std::size_t{chromaWidth} * chromaHeight, 240);
            planes = {{{bytes.data(), kWidth},
                       {bytes.data() + std::size_t{kWidth} * kHeight, chromaWidth},
                       {bytes.data() + std::size_t{kWidth} * kHeight * 5 / 4, chromaWidth}}};
            break;
        }
    }

    [[nodiscard]] PixelView view() const {
        return {.format = format, .width = kWidth, .height = kHeight, .planes = planes};
    }

    PixelFormat format;
    std::vector<std::uint8_t> bytes;
    std::array<PixelView::Plane, 3> planes = {};
};

struct Feeding {
    Feeding() { track().AddOrUpdateSink(&sink, rtc::VideoSinkWants()); }
    ~Feeding() { track().RemoveSink(&sink); }

    [[nodiscard]] webrtc::VideoTrackSourceInterface& track() const { return *source; }

    void feed(const Picture& picture, int count = 1) {
        for (int index = 0; index < count; ++index) source->feed(picture.view(), 0, (++fed) / 30.0);
    }

    const rtc::scoped_refptr<PictureSource> source = rtc::make_ref_counted<PictureSource>(false);
    Sink sink;
    int fed = 0;
};

TEST(TalkPictureSource, ConvertsEveryFormatToTheSamePicture) {
    for (const PixelFormat format : {PixelFormat::bgra, PixelFormat::nv12Video, PixelFormat::i420}) {
        SCOPED_TRACE(static_cast<int>(format));
        Feeding feeding;
        feeding.feed(Picture(format));
        ASSERT_EQ(feeding.sink.frames, 1);
        const auto i420 = feeding.sink.last->ToI420();
        ASSERT_EQ(i420->width(), kWidth);
        ASSERT_EQ(i420->height(), kHeight);
        for (const auto [plane, expected] : {std::pair{i420->DataY(), 81}, {i420->DataU(), 90}, {i420->DataV(), 240}})
            EXPECT_NEAR(plane[100], expected, 2);
        EXPECT_NEAR(i420->DataY()[(kHeight - 1) * i420->StrideY() + kWidth - 1], 81, 2);
    }
}

// Thirty new pictures a second, each freed on another thread, left the allocator holding freed ones in several
// threads' arenas, and the memory of a long session rose in steps.
TEST(TalkPictureSource, ReusesTheBuffersThatTheEncoderLetGoOf) {
    const Picture picture(PixelFormat::bgra);
    Feeding feeding;
    feeding.feed(picture, 2);
    const auto violations = test::watchRealtime([&] { feeding.feed(picture, 60); });
    EXPECT_EQ(feeding.sink.frames, 62);
    EXPECT_LT(violations.largestBlock, kPictureBytes);
}

TEST(TalkPictureSource, GivesEveryPictureABufferWhileTheEncoderKeepsMoreThanThePool) {
    const Picture picture(PixelFormat::nv12Video);
    Feeding feeding;
    feeding.sink.keeps = true;
    feeding.feed(picture, 20);
    ASSERT_EQ(feeding.sink.kept.size(), 20U);
    std::vector<const std::uint8_t*> pixels;
    pixels.reserve(feeding.sink.kept.size());
    for (const auto& buffer : feeding.sink.kept) pixels.push_back(buffer->GetI420()->DataY());
    std::ranges::sort(pixels);
    EXPECT_EQ(std::ranges::unique(pixels).begin(), pixels.end());
    EXPECT_EQ(feeding.sink.kept.back()->GetI420()->DataY()[0], 81);
}

/// An NV12 picture of one luma and one pair of chroma values, in a buffer of its own as the synthetic camera draws.
std::shared_ptr<const PixelBuffer> keptPicture(int width, int height, std::uint8_t cb, std::uint8_t cr) {
    auto picture = std::make_shared<PixelBuffer>(PixelFormat::nv12Video, width, height);
    for (int row = 0; row < picture->rows(0); ++row) std::fill_n(picture->row(0, row), width, 81);
    for (int row = 0; row < picture->rows(1); ++row) {
        for (int at = 0; at < (width + 1) / 2; ++at) {
            picture->row(1, row)[2 * at] = cb;
            picture->row(1, row)[2 * at + 1] = cr;
        }
    }
    return picture;
}

TEST(TalkPictureSource, SendsAKeptPictureWithItsOwnLumaAndItsChromaSplit) {
    Feeding feeding;
    const auto picture = keptPicture(kWidth, kHeight, 90, 240);
    feeding.source->feedKept(picture, 0, 1);
    ASSERT_EQ(feeding.sink.frames, 1);
    const auto sent = feeding.sink.last->ToI420();
    EXPECT_EQ(sent->DataY(), picture->view().planes[0].data);
    const int last = (kHeight / 2 - 1) * sent->StrideU() + kWidth / 2 - 1;
    EXPECT_EQ(std::tuple(sent->DataU()[0], sent->DataU()[last], sent->DataV()[0], sent->DataV()[last]),
              std::tuple(90, 90, 240, 240));

    // An odd size has a last chroma column and row of its own, which the source crops to even sizes from.
    const auto odd = keptPicture(65, 37, 90, 240);
    feeding.source->feedKept(odd, 0, 2);
    const auto oddSent = feeding.sink.last->ToI420();
    const int oddLast = (oddSent->ChromaHeight() - 1) * oddSent->StrideV() + oddSent->ChromaWidth() - 1;
    EXPECT_EQ(std::tuple(oddSent->width(), oddSent->height(), oddSent->DataU()[oddLast], oddSent->DataV()[oddLast]),
              std::tuple(64, 36, 90, 240));
    feeding.source->adaptOutput(640, 360, 30);
    feeding.source->feedKept(picture, 0, 3);
    const auto scaled = feeding.sink.last->ToI420();
    EXPECT_EQ(std::tuple(scaled->width(), scaled->height()), std::tuple(640, 360));
    EXPECT_NEAR(scaled->DataV()[100], 240, 2);
}

// The local video hands the encoder its preview's copy of a camera's, a share's or the phone's picture, which the
// source reads where it lies: the encoder must see the same planes as from the picture converted at once, in every
// format, at odd sizes (whose last chroma column and row stand alone) and in every rotation.
TEST(TalkPictureSource, SendsThePreviewsCopyAsTheSamePlanesAsTheConvertedPicture) {
    struct Case {
        PixelFormat format;
        int width, height, rotation;
    };
    // One pool and one source throughout, as the format and the size change from one picture to the next.
    ZVVPool pool;
    Feeding kept;
    for (const auto& [format, width, height, rotation] :
         {Case{PixelFormat::i420, 1280, 720, 0}, Case{PixelFormat::i420, 65, 37, 90},
          Case{PixelFormat::i420, 3, 3, 270}, Case{PixelFormat::nv12Video, 65, 37, 180},
          Case{PixelFormat::nv12Full, 129, 5, 0}, Case{PixelFormat::nv12Video, 2, 2, 90},
          Case{PixelFormat::bgra, 65, 37, 270}, Case{PixelFormat::nv12Full, 65, 37, 0}}) {
        SCOPED_TRACE(testing::Message() << int(format) << " " << width << "x" << height << " " << rotation);
        const int chromaWidth = (width + 1) / 2;
        const int chromaHeight = (height + 1) / 2;
        const int lumaStride = (format == PixelFormat::bgra ? 4 * width : width) + 3;
        const int chromaStride = (format == PixelFormat::i420 ? chromaWidth : 2 * chromaWidth) + 5;
        std::vector<std::uint8_t> bytes(std::size_t(lumaStride) * height +
                                        2 * std::size_t(chromaStride) * chromaHeight);
        for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<std::uint8_t>(at * 37 + at / 251);
        const std::uint8_t* chroma = bytes.data() + std::size_t(lumaStride) * height;
        PixelView pixels{format, width, height, {{{bytes.data(), lumaStride}}}};
        if (format != PixelFormat::bgra) pixels.planes[1] = {chroma, chromaStride};
        if (format == PixelFormat::i420)
            pixels.planes[2] = {chroma + std::size_t(chromaStride) * chromaHeight, chromaStride};

        Feeding converted;
        converted.source->feed(pixels, rotation, 1);
        const ZVVFramePtr copy = pool.frameFromBuffer(pixels, 1, 1, rotation);
        const int sentBefore = kept.sink.frames;
        kept.source->feedKept(copy->pixelBuffer, rotation, sentBefore + 1);
        ASSERT_EQ(std::tuple(converted.sink.frames, kept.sink.frames), std::tuple(1, sentBefore + 1));
        EXPECT_EQ(kept.sink.rotation, rotation);
        const auto expected = converted.sink.last->ToI420();
        const auto sent = kept.sink.last->ToI420();
        ASSERT_EQ(std::tuple(sent->width(), sent->height()), std::tuple(expected->width(), expected->height()));
        const auto rows = [](const std::uint8_t* data, int stride, int rowBytes, int count) {
            std::vector<std::vector<std::uint8_t>> out;
            for (int row = 0; row < count; ++row)
                out.emplace_back(data + std::ptrdiff_t{row} * stride, data + std::ptrdiff_t{row} * stride + rowBytes);
            return out;
        };
        EXPECT_EQ(rows(sent->DataY(), sent->StrideY(), sent->width(), sent->height()),
                  rows(expected->DataY(), expected->StrideY(), expected->width(), expected->height()));
        EXPECT_EQ(rows(sent->DataU(), sent->StrideU(), sent->ChromaWidth(), sent->ChromaHeight()),
                  rows(expected->DataU(), expected->StrideU(), expected->ChromaWidth(), expected->ChromaHeight()));
        EXPECT_EQ(rows(sent->DataV(), sent->StrideV(), sent->ChromaWidth(), sent->ChromaHeight()),
                  rows(expected->DataV(), expected->StrideV(), expected->ChromaWidth(), expected->ChromaHeight()));
    }
}

// The chroma planes are reused, but never one that a picture still held by the encoder reads.
TEST(TalkPictureSource, KeepsTheChromaOfEveryPictureThatTheEncoderHolds) {
    Feeding feeding;
    feeding.sink.keeps = true;
    for (int index = 0; index < 20; ++index) {
        const auto cb = static_cast<std::uint8_t>(index);
        feeding.source->feedKept(keptPicture(64, 36, cb, 200), 0, (index + 1) / 30.0);
        if (index % 3 == 0) feeding.sink.kept.clear();
    }
    ASSERT_EQ(feeding.sink.frames, 20);
    ASSERT_EQ(feeding.sink.kept.size(), 1U);
    feeding.sink.kept.clear();
    std::vector<rtc::scoped_refptr<webrtc::VideoFrameBuffer>> held;
    for (int index = 0; index < 12; ++index) {
        feeding.source->feedKept(keptPicture(64, 36, static_cast<std::uint8_t>(100 + index), 200), 0, index + 1.0);
        held.push_back(feeding.sink.last);
    }
    for (int index = 0; index < 12; ++index) EXPECT_EQ(held[index]->ToI420()->DataU()[5], 100 + index) << index;
}

} // namespace
} // namespace zv
