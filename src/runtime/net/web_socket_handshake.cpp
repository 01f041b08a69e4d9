#include "runtime/net/web_socket_handshake.h"

#include "os/crypto.h"
#include "runtime/encoding.h"
#include "runtime/net/net_error.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace zv {
namespace {

constexpr int kSwitchingProtocols = 101;
constexpr qsizetype kMaxAnswerBytes = 65536;
constexpr QByteArrayView kLineEnd = "\r\n";
constexpr QByteArrayView kHeadEnd = "\r\n\r\n";

QByteArray acceptValueFor(const QByteArray& key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

HttpResponse parseHead(const QByteArray& head) {
    static const QRegularExpression statusLine(R"(\AHTTP/1\.[01] ([1-5][0-9][0-9])\b)");
    QByteArrayList lines = head.split('\n');
    const QRegularExpressionMatch status = statusLine.match(QString::fromLatin1(lines.takeFirst()));
    if (!status.hasMatch()) throw NetError(NetError::Code::badResponse);

    HttpResponse response{status.captured(1).toInt()};
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) response.headers.set(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return response;
}

} // namespace

WebSocketHandshake::WebSocketHandshake() {
    std::array<std::uint8_t, 16> nonce{};
    os::randomBytes(nonce);
    key_ = toByteArray(nonce).toBase64();
}

QByteArray WebSocketHandshake::opening(const HttpRequest& request) const {
    QByteArray target = request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) target.prepend('/');

    QByteArray text = "GET " + target + " HTTP/1.1\r\n";
    text += "Host: " + request.url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    text += "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n";
    text += "Sec-WebSocket-Key: " + key_ + "\r\n";
    for (const auto& [name, value] : request.headers) text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

bool WebSocketHandshake::receive(const QByteArray& bytes) {
    buffered_ += bytes;
    if (!response_ && !readHead()) return false;
    if (!accepted())
        return readBody() || buffered_.size() + response_->body.size() + chunkLinesBytes_ > kMaxAnswerBytes;

    const HttpHeaders& headers = response_->headers;
    const bool proper = headers.value("Upgrade").value_or("").toLower() == "websocket" &&
                        headers.value("Sec-WebSocket-Accept") == acceptValueFor(key_) &&
                        !headers.value("Sec-WebSocket-Extensions");
    if (!proper) throw NetError(NetError::Code::badResponse);
    return true;
}

bool WebSocketHandshake::accepted() const {
    return response_ && response_->status == kSwitchingProtocols;
}

bool WebSocketHandshake::readHead() {
    // The end may straddle what was searched and what came since.
    const qsizetype end = buffered_.indexOf(kHeadEnd, std::max<qsizetype>(0, searchedHead_ - (kHeadEnd.size() - 1)));
    if (end < 0 && buffered_.size() > kMaxAnswerBytes) throw NetError(NetError::Code::tooLarge);
    if (end < 0) {
        searchedHead_ = buffered_.size();
        return false;
    }
    response_ = parseHead(buffered_.left(end));
    buffered_.remove(0, end + kHeadEnd.size());
    return true;
}

/// A body of no declared length ends only with the connection.
bool WebSocketHandshake::readBody() {
    if (response_->headers.value("Transfer-Encoding").value_or("").toLower() == "chunked") return readChunks();
    response_->body += takeRest();
    const auto length = response_->headers.value("Content-Length");
    return length && response_->body.size() >= length->toLongLong();
}

bool WebSocketHandshake::readChunks() {
    for (;;) {
        if (!chunk_) {
            // As for the head: a size line that comes a byte at a time is searched once in all.
            const qsizetype lineEnd =
                buffered_.indexOf(kLineEnd, std::max<qsizetype>(0, searchedChunk_ - (kLineEnd.size() - 1)));
            if (lineEnd < 0) {
                searchedChunk_ = buffered_.size();
                return false;
            }
            const qsizetype size = buffered_.left(lineEnd).split(';').first().toInt(nullptr, 16);
            if (size <= 0) return true;
            chunk_ = Chunk{.start = lineEnd + kLineEnd.size(), .size = size};
        }
        const qsizetype end = chunk_->start + chunk_->size + kLineEnd.size();
        if (buffered_.size() < end) return false;
        response_->body += buffered_.mid(chunk_->start, chunk_->size);
        buffered_.remove(0, end);
        chunkLinesBytes_ += chunk_->start + kLineEnd.size();
        chunk_.reset();
        searchedChunk_ = 0;
    }
}

} // namespace zv
