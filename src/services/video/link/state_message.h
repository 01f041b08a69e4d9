#pragma once

#include "runtime/json.h"

#include <QByteArray>
#include <QRectF>

#include <optional>

namespace zv {

/// What each side of a video link tells the other about its picture, on every change and once a second.
struct VideoStateMessage {
    bool cameraOn = false;
    int level = 0;
    QRectF screen; ///< Empty unless a screen is shared.
    QRectF face;

    [[nodiscard]] QByteArray encode() const;
    /// None unless the text is a JSON object.
    [[nodiscard]] static std::optional<VideoStateMessage> decode(const QByteArray& text);
};

/// Four numbers as a rectangle inside the unit square; empty for anything else, and for a sliver.
[[nodiscard]] QRectF zvv_rect4(const Json& value);

} // namespace zv
