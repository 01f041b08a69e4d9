#pragma once

#include <string>

namespace zv {

/// What our own H.264 encoder and decoder take of one core for one side of the session's video, and nothing else:
/// the synthetic camera's picture coded at its size and rate, at the bit rate that the session sent, and the coded
/// stream decoded again, a frame at a time as the camera gives it. The row of the whole session sets it beside its
/// figure, as the part of the application's share that the codec fixes. Called on the benchmark's main thread, with
/// nothing else of the benchmark running.
struct CodecFloor {
    double percentOfOneCore = 0;
    /// The encoder's calls alone, beside the application's encoder thread: its share, and its processor time a frame.
    double encoderPercentOfOneCore = 0;
    double encoderMillisecondsAFrame = 0;
    double framesEncodedASecond = 0;
    double framesDecodedASecond = 0;
    double kbitsPerSecond = 0; ///< What the encoder made of its target.
    std::string encoder;       ///< The implementations' own names.
    std::string decoder;
    std::string error; ///< Empty unless the codec could not be set up or failed on a frame.
};

[[nodiscard]] CodecFloor measureCodecFloor(int width, int height, int fps, double kbitsPerSecond, double seconds);

} // namespace zv
