#pragma once

#include "runtime/net/http_message.h"

#include <QByteArray>

#include <optional>

namespace zv {

/// The client's side of the HTTP exchange that opens a WebSocket (RFC 6455, section 4), without any I/O.
class WebSocketHandshake {
public:
    WebSocketHandshake();

    [[nodiscard]] QByteArray opening(const HttpRequest& request) const;

    /// Takes more of the server's answer, and returns true once it is whole: the head of an accepted
    /// upgrade, or the head and body of a refusal. Throws `NetError` when it is not a proper answer.
    bool receive(const QByteArray& bytes);

    /// From the moment that the head has arrived.
    [[nodiscard]] const std::optional<HttpResponse>& response() const { return response_; }
    [[nodiscard]] bool accepted() const;
    /// The frames that came right behind an accepted upgrade.
    [[nodiscard]] QByteArray takeRest() { return std::exchange(buffered_, {}); }

private:
    bool readHead();
    bool readBody();
    bool readChunks();

    QByteArray key_;
    QByteArray buffered_;
    /// How much of `buffered_` has been searched for the head's end without finding it, so that a head that comes a
    /// byte at a time is searched once in all rather than once a byte.
    qsizetype searchedHead_ = 0;
    /// The chunk whose size line has been read, while its data is still coming.
    struct Chunk {
        qsizetype start = 0; ///< of its data in `buffered_`
        qsizetype size = 0;
    };
    std::optional<Chunk> chunk_;
    qsizetype searchedChunk_ = 0; ///< as `searchedHead_`, for the next chunk's size line
    /// What the chunks of a refusal's body took beside their data, their extensions among it, so that it counts
    /// toward the answer's bound as well.
    qsizetype chunkLinesBytes_ = 0;
    std::optional<HttpResponse> response_;
};

} // namespace zv
