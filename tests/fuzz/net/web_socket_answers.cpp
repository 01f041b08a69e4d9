// What a server, or anything between, answers to the opening of a WebSocket: any bytes, arriving in pieces of a
// length that the first byte sets, and then over and over in pieces of 8 kB or more, so that the answer's
// bounds are reached.

#include "runtime/net/net_error.h"
#include "runtime/net/web_socket_handshake.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace zv;

/// The longest head, and the longest body of a refusal, that the handshake keeps.
constexpr qsizetype kLongestPartBytes = 65536;

/// Hands the answer over piece by piece until it is whole or refused.
void receive(const QByteArray& answer, qsizetype pieceBytes) {
    WebSocketHandshake handshake;
    try {
        for (qsizetype at = 0; at < answer.size(); at += pieceBytes) {
            if (handshake.receive(answer.mid(at, pieceBytes))) {
                if (!handshake.response()) std::abort();
                return;
            }
        }
    } catch (const NetError&) {}
}

/// Hands the answer over again and again, and wants the handshake to keep no more of it than its bounds: a head
/// that has not ended by then is refused, and a refusal's body is whole once it is that long.
void receiveOverAndOver(const QByteArray& answer) {
    const QByteArray piece = answer.repeated(1 + 8192 / answer.size());
    WebSocketHandshake handshake;
    try {
        for (qsizetype given = piece.size(); given <= 4 * kLongestPartBytes; given += piece.size()) {
            if (handshake.receive(piece)) return;
            const auto& response = handshake.response();
            if (!response && given > kLongestPartBytes + piece.size()) std::abort();
            if (response && response->body.size() > kLongestPartBytes + piece.size()) std::abort();
        }
    } catch (const NetError&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const qsizetype pieceBytes = 1 + data[0];
    const QByteArray answer(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (answer.isEmpty()) return 0;
    receive(answer, pieceBytes);
    receiveOverAndOver(answer);
    return 0;
}
