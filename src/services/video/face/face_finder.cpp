#include "services/video/face/face_finder.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <mutex>

namespace zv {
namespace {

/// A face worth following is still found in a picture this small.
constexpr double kSearchSide = 320;
constexpr double kScaleStep = 1.1;
constexpr int kAgreeingDetections = 3;

cv::Mat greyOf(const PixelView& pixels) {
    const bool colour = pixels.format == PixelFormat::bgra;
    const cv::Mat borrowed(pixels.height, pixels.width, colour ? CV_8UC4 : CV_8UC1,
                           const_cast<std::uint8_t*>(pixels.planes[0].data), pixels.planes[0].stride);
    const double scale = std::min(1.0, kSearchSide / std::max(pixels.width, pixels.height));
    cv::Mat grey;
    cv::resize(borrowed, grey, {}, scale, scale, cv::INTER_AREA);
    if (colour) cv::cvtColor(grey, grey, cv::COLOR_BGRA2GRAY);
    return grey;
}

cv::Mat upright(const cv::Mat& picture, int degrees) {
    cv::Mat turned;
    switch (degrees) {
    case 90: cv::rotate(picture, turned, cv::ROTATE_90_CLOCKWISE); return turned;
    case 180: cv::rotate(picture, turned, cv::ROTATE_180); return turned;
    case 270: cv::rotate(picture, turned, cv::ROTATE_90_COUNTERCLOCKWISE); return turned;
    default: return picture;
    }
}

std::vector<cv::Rect> detect(const cv::Mat& picture) {
    static std::mutex mutex;
    static cv::CascadeClassifier cascade(ZV_FACE_CASCADE);
    const std::lock_guard lock(mutex);
    cv::setNumThreads(0); // The other cores belong to the take.
    std::vector<cv::Rect> boxes;
    cascade.detectMultiScale(picture, boxes, kScaleStep, kAgreeingDetections);
    return boxes;
}

} // namespace

std::vector<QRectF> findFaces(const ZVVFrame& frame) {
    try {
        const cv::Mat picture = upright(greyOf(frame.pixelBuffer->view()), frame.uprightTurn());
        const double width = picture.cols;
        const double height = picture.rows;
        std::vector<QRectF> faces;
        for (const cv::Rect& box : detect(picture)) {
            faces.emplace_back(box.x / width, box.y / height, box.width / width, box.height / height);
        }
        return faces;
    } catch (const cv::Exception&) {
        return {};
    }
}

} // namespace zv
