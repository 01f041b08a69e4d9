#pragma once

#include <QString>

namespace zv {

/// Why a camera did not start or a picture was not written, worded for the log.
struct ZVVideoError {
    static constexpr const char* domain = "ZVVideo";
    enum Code { camera = 1, notDrawn = 3, notWritten = 4 };

    QString text;
    Code code = camera;
};

} // namespace zv
