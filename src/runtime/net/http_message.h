#pragma once

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zv {

/// The longest answer that a request takes unless it says otherwise: ample for any answer of the service's
/// interfaces, a picture among them, and small enough that a server whose answer never ends cannot fill memory.
inline constexpr std::int64_t kDefaultMaxResponseBytes = std::int64_t{16} << 20;

/// The longest wait that an answer's "Retry-After" may ask for: beyond it a client would wait for good, or
/// past what a timer counts.
inline constexpr double kLongestRetryAfterSeconds = 24 * 60 * 60;

/// Header fields in the order given; names are compared without regard to case.
class HttpHeaders {
public:
    using Field = std::pair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields) : fields_(fields) {}

    /// Replaces a field of that name. An empty value is sent as one.
    void set(const QByteArray& name, const QByteArray& value);
    [[nodiscard]] std::optional<QByteArray> value(const QByteArray& name) const;

    /// False when a line break or a NUL would let a value pass for further fields.
    [[nodiscard]] bool isSafeToSend() const;

    [[nodiscard]] auto begin() const { return fields_.begin(); }
    [[nodiscard]] auto end() const { return fields_.end(); }

private:
    std::vector<Field> fields_;
};

struct HttpRequest {
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    QByteArray body;
    /// How long nothing may move, in either direction. For a limit on the whole, use `withTimeout`.
    double timeoutSeconds = 60;
    /// Bytes of body. A longer answer fails with `tooLarge`, as soon as its declared length or what has come
    /// is longer, chunked or not; a download that knows its length gives that.
    std::int64_t maxResponseBytes = kDefaultMaxResponseBytes;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    [[nodiscard]] bool isSuccess() const { return status >= 200 && status <= 299; }
    /// The seconds in "Retry-After"; none for a date, or for anything that is not a finite number. A longer
    /// wait than `kLongestRetryAfterSeconds` is held to it, and logged.
    [[nodiscard]] std::optional<double> retryAfter() const;
};

} // namespace zv
