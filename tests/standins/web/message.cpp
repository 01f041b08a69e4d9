#include "standins/web/message.h"

#include <QUrl>

namespace zv::standin {

std::optional<Request> Request::parseHead(const QByteArray& head) {
    QByteArrayList lines = head.trimmed().split('\n');
    const QByteArrayList start = lines.takeFirst().trimmed().split(' ');
    if (start.size() != 3) return std::nullopt;

    Request request;
    const QString target = QString::fromUtf8(start[1]);
    request.method = start[0];
    request.path = target.section('?', 0, 0);
    request.query.setQuery(target.section('?', 1));
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) return std::nullopt;
        request.headers[line.left(colon).toLower()] = line.mid(colon + 1).trimmed();
    }
    request.host = QString::fromUtf8(request.header("Host")).section(':', 0, 0);
    return request;
}

QByteArray Request::header(const QByteArray& name) const {
    const auto found = headers.find(name.toLower());
    return found == headers.end() ? QByteArray() : found->second;
}

QString Request::bearerToken() const {
    const QString value = QString::fromUtf8(header("Authorization"));
    return value.startsWith("Bearer ") ? value.section(' ', 1) : QString();
}

QString Request::lastSegment() const {
    return QUrl::fromPercentEncoding(path.section('/', -1).toUtf8());
}

nlohmann::json Request::json() const {
    nlohmann::json parsed = nlohmann::json::parse(body.toStdString(), nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

QString Request::text(const char* member) const {
    const nlohmann::json value = json()[member];
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

Response Response::json(const nlohmann::json& body, int status) {
    return {status, QByteArray::fromStdString(body.dump()), {{"Content-Type", "application/json"}}};
}

QByteArray Response::head() const {
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Stand-in\r\n";
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    return text + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
}

} // namespace zv::standin
