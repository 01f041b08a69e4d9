#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>

/// HTTP messages as the stand-in servers see them.
namespace zv::standin {

struct Request {
    QByteArray method;
    QString host;
    QString path; ///< As sent, with its escapes.
    QUrlQuery query;
    std::map<QByteArray, QByteArray> headers; ///< By lower-case name.
    QByteArray body;
    QString tlsVersion; ///< "1.2" or "1.3".

    /// Reads a request line and its header lines; none when they are not HTTP.
    [[nodiscard]] static std::optional<Request> parseHead(const QByteArray& head);

    /// Empty when absent.
    [[nodiscard]] QByteArray header(const QByteArray& name) const;
    [[nodiscard]] QString bearerToken() const;
    /// The last segment of the path, unescaped.
    [[nodiscard]] QString lastSegment() const;

    /// The body; an empty object when it is not a JSON object.
    [[nodiscard]] nlohmann::json json() const;
    /// A text member of the body; empty when absent.
    [[nodiscard]] QString text(const char* member) const;
};

/// Handlers return one, or throw one to stop early.
struct Response {
    int status = 200;
    QByteArray body;
    std::map<QByteArray, QByteArray> headers;

    [[nodiscard]] static Response json(const nlohmann::json& body, int status = 200);

    /// The status line and headers, up to and including the empty line.
    [[nodiscard]] QByteArray head() const;
};

} // namespace zv::standin
