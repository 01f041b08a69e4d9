#pragma once

/// The big-endian formats that services speak with their peers.

#include <QByteArray>
#include <QtEndian>
#include <concepts>

namespace zv {

template <std::unsigned_integral Number>
[[nodiscard]] QByteArray bigEndian(Number value) {
    QByteArray bytes(sizeof(Number), 0);
    qToBigEndian(value, bytes.data());
    return bytes;
}

/// Reads fields in order. The first read past the end makes it fail for good (reads then give nothing,
/// or zero), so a parser takes all its fields and asks `ok()` once.
class ByteCursor {
public:
    explicit ByteCursor(QByteArray bytes) : bytes_(std::move(bytes)) {}

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] qsizetype remaining() const { return ok_ ? bytes_.size() - position_ : 0; }
    /// Every byte was read, and no more than that.
    [[nodiscard]] bool finished() const { return ok_ && remaining() == 0; }

    QByteArray take(qsizetype count) {
        ok_ = ok_ && count >= 0 && count <= remaining();
        if (!ok_) return {};
        position_ += count;
        return bytes_.sliced(position_ - count, count);
    }
    QByteArray rest() { return take(remaining()); }

    template <std::unsigned_integral Number>
    Number bigEndian() {
        const QByteArray field = take(sizeof(Number));
        return ok_ ? qFromBigEndian<Number>(field.constData()) : 0;
    }

private:
    QByteArray bytes_;
    qsizetype position_ = 0;
    bool ok_ = true;
};

} // namespace zv
