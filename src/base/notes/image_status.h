#pragma once

/// What the views learn of a note image by its id.

#include <QString>

namespace zv {

/// An image that has been stored, and queued if it is shared. `id` and `sha256` are the same text.
struct ZVImageHandle {
    QString id;
    int width = 0;
    int height = 0;
    int bytes = 0;
    QString mime;
    QString sha256;

    bool operator==(const ZVImageHandle&) const = default;
};

/// Whether an image is here.
struct ZVImageState {
    enum class Kind { ready, loading, failed, unknown };

    Kind kind = Kind::unknown;
    QString path; ///< for `ready`, with the size in pixels
    int width = 0;
    int height = 0;
    int percent = 0; ///< for `loading`
    QString reason;  ///< for `failed`

    [[nodiscard]] static ZVImageState ready(const QString& path, int width, int height) {
        return {Kind::ready, path, width, height};
    }
    [[nodiscard]] static ZVImageState loading(int percent) { return {.kind = Kind::loading, .percent = percent}; }
    [[nodiscard]] static ZVImageState failed(const QString& reason) { return {.kind = Kind::failed, .reason = reason}; }
    [[nodiscard]] static ZVImageState unknown() { return {}; }

    bool operator==(const ZVImageState&) const = default;
};

/// How far an own image has been sent.
struct ZVTransferState {
    enum class Kind { sending, local, waiting, delivered, failed };

    Kind kind = Kind::local;
    int percent = 0; ///< for `sending`

    bool operator==(const ZVTransferState&) const = default;
};

/// The progress of a transfer in either direction.
struct ZVImageFlight {
    enum class Kind { sending, receiving, stopped, delivered, receivingStopped };

    Kind kind = Kind::stopped;

    // For `sending` and `receiving`.
    int done = 0;
    int total = 0;
    bool waiting = false; ///< the link is down

    bool operator==(const ZVImageFlight&) const = default;
};

} // namespace zv
