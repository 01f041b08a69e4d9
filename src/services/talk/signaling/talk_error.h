#pragma once

#include "runtime/text.h"

#include <QString>

#include <stdexcept>

namespace zv {

/// A failure of the hub's room API or of a talk session, worded for the log.
struct ZVTalkError : std::runtime_error {
    static constexpr const char* domain = "ZVTalk";
    static constexpr int code = 1;

    explicit ZVTalkError(const QString& text) : std::runtime_error(text.toStdString()) {}
    [[nodiscard]] QString text() const { return fromUtf8(what()); }
};

} // namespace zv
