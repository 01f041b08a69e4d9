#include "engine/link/sealing_controller.h"

#include "engine/util/cycle_code.h"
#include "engine/util/format.h"

#include <algorithm>
#include <cinttypes>
#include <functional>
#include <memory>

namespace zv {
namespace {

constexpr double kHandshakeSeconds = 3;
constexpr double kGraceSeconds = 2;
constexpr double kDropLineSeconds = 1;
constexpr std::size_t kMaxEarlyBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxTailBytes = 256;

/// The code of a failure that is not the sealing core's.
constexpr int kNoCode = 0;

constexpr const char* kTooManyEarlyFrames = "до конца рукопожатия шифрования пришло слишком много запечатанных кадров";

// The handshake

const char* failureText(int code) {
    switch (code) {
    case kSealOtherVersion: return "версия шифрования у собеседника другая — обновите приложение";
    case kSealNotAuthentic: return "ключ комнаты не тот (или рукопожатие подменено в пути)";
    case kSealMalformed: return "сообщение рукопожатия не по формату";
    default: return "отказ ядра шифрования";
    }
}

int fail(zv_sealc& controller, int code, std::string text, std::string& message) {
    zv_seal_hs_abort(controller.handshake);
    controller.state = SealingState::idle;
    controller.last_failure = code;
    controller.wrong_key = controller.wrong_key || code == kSealNotAuthentic;
    ++controller.totals.handshakeFailures;
    message = std::move(text);
    return -1;
}

/// One step of the core. Its reply goes straight into the output: the transport is not attached yet.
int stepHandshake(zv_sealc& controller, zv_xc& xc, std::optional<ByteView> received) {
    std::array<std::uint8_t, kHandshakeLongBytes> reply{};
    std::size_t length = 0;
    const int result = zv_seal_hs_step(controller.handshake, received, reply, length, controller.session);
    if (length > 0) {
        const ByteSpan room = zv_buf_reserve(xc.tx, kFrameHeaderBytes + length);
        zv_buf_commit(xc.tx, zv_enc_frame(room, FrameType::handshake, 0, ByteView(reply).first(length)));
    }
    return result;
}

/// Removes bytes from the middle of a buffer; what lies before them keeps its order.
void cutOut(zv_buf& buffer, std::size_t offset, std::size_t length) {
    const ByteSpan upToEnd = buffer.unread().first(offset + length);
    std::shift_right(upToEnd.begin(), upToEnd.end(), static_cast<std::ptrdiff_t>(length));
    zv_buf_consume(buffer, length);
}

int establish(zv_sealc& controller, Ticks now) {
    controller.state = SealingState::sealed;
    ++controller.totals.sessions;
    zv_logf(
        controller.log,
        "шифрование: сессия установлена за %.1f мс (обмен ключами на это соединение), код сверки %04u; дальше все кадры — в конверте",
        ticksToMs(ticksSince(controller.handshake_start, now)), controller.session.check_code);
    return 1;
}

int waitForPeer(zv_sealc& controller, Ticks now, std::string& message) {
    if (ticksToSeconds(ticksSince(controller.handshake_start, now)) <= kHandshakeSeconds) return 0;
    return fail(
        controller, kNoCode,
        "собеседник не ответил на рукопожатие шифрования за срок — у него шифрование выключено (нет ключа комнаты) или сборка старая",
        message);
}

// Receiving

/// A datagram that was under way during a reconnect still carries the old keys.
int openWithPreviousKeys(zv_sealc& controller, ByteView envelope, std::size_t& length) {
    if (zv_now() >= controller.previous_expiry) {
        zv_seal_close(controller.previous);
        return kSealNotAuthentic;
    }
    const int result = zv_seal_open(controller.previous, kChannelDatagram, envelope, controller.plain, length);
    if (result == 0) --controller.session.drops.badTag;
    ++(result == 0 ? controller.previous_opened : controller.previous_failed);
    return result;
}

int openEnvelope(zv_sealc& controller, int channel, ByteView envelope, zv_frame& frame) {
    std::size_t length = 0;
    const Ticks start = zv_now();
    int result = zv_seal_open(controller.session, channel, envelope, controller.plain, length);
    controller.open_timing.add(zv_now() - start);

    if (result == kSealNotAuthentic && channel == kChannelDatagram && controller.previous.active) {
        result = openWithPreviousKeys(controller, envelope, length);
    }
    if (result != 0 || parseWholeFrame(ByteView(controller.plain).first(length), frame)) return result;
    ++controller.session.drops.notEnvelope;
    return kSealMalformed;
}

/// Drops envelopes from the front until one opens; that one is left for the caller to consume.
int nextOpened(zv_sealc& controller, zv_buf& buffer, int channel, zv_frame& frame, std::size_t& consume) {
    for (;;) {
        zv_frame envelope;
        if (const int parsed = zv_parse(buffer.unread(), envelope, consume); parsed != 1) return parsed;
        const int result = openEnvelope(controller, channel, buffer.unread().first(consume), frame);
        if (result == 0) return 1;
        if (result == kSealGap) {
            zv_logf(
                controller.log,
                "шифрование: в надёжном потоке пропуск или перестановка кадров (кадр подлинный, но не следующий по счёту) — поток повреждён в пути, соединение надо закрыть");
            return -1;
        }
        zv_buf_consume(buffer, consume);
    }
}

int takeOpened(zv_sealc& controller, zv_buf& buffer, int channel, zv_frame& frame) {
    std::size_t length = 0;
    const int result = nextOpened(controller, buffer, channel, frame, length);
    if (result == 1) zv_buf_consume(buffer, length);
    return result;
}

// Ending

std::string dropsText(const SealDrops& drops) {
    return formatted("подпись %" PRIu64 ", повтор %" PRIu64 ", старше окна %" PRIu64 ", не конверт %" PRIu64,
                     drops.badTag, drops.replay, drops.tooOld, drops.notEnvelope);
}

void accountForConnection(zv_sealc& controller) {
    const zv_seal_sess& session = controller.session;
    zv_logf(controller.log,
            "шифрование: соединение закрыто — запечатано %" PRIu64 ", открыто %" PRIu64
            ", отброшено на приёме: %s; не запечатано (не ушло) %" PRIu64 "; ключи соединения стёрты",
            controller.sealed, session.opened, dropsText(session.drops).c_str(), controller.seal_failed);
    zv_logf(controller.log,
            "шифрование: открыто по каналам — поток S0 / TCP %" PRIu64 ", поток S1 %" PRIu64 ", датаграммы %" PRIu64
            "; пропусков в надёжных потоках %" PRIu64,
            session.opened_on[kChannelMain], session.opened_on[kChannelSecond], session.opened_on[kChannelDatagram],
            session.gaps);

    zv_sealc::Totals& totals = controller.totals;
    totals.sealed += controller.sealed;
    totals.opened += session.opened;
    totals.drops.badTag += session.drops.badTag;
    totals.drops.replay += session.drops.replay;
    totals.drops.tooOld += session.drops.tooOld;
    totals.drops.notEnvelope += session.drops.notEnvelope;
}

void keepDatagramKey(zv_sealc& controller) {
    zv_seal_sess& previous = controller.previous;
    previous = controller.session;
    wipeRecord(previous.send_keys);
    wipeRecord(previous.receive_keys[kChannelMain]);
    wipeRecord(previous.receive_keys[kChannelSecond]);
    controller.previous_expiry = zv_now() + ticksFromSeconds(kGraceSeconds);
}

void wipeSecrets(zv_sealc& controller) {
    zv_seal_hs_abort(controller.handshake);
    zv_seal_close(controller.session);
    zv_seal_close(controller.previous);
    os::wipe(controller.room_secret);
    os::wipe(controller.plain);
}

} // namespace

zv_sealc::~zv_sealc() {
    wipeSecrets(*this);
}

void zv_sealc_init(zv_sealc& controller, SealRole role, const SealKey* room_secret, zv_log* log) {
    std::destroy_at(&controller);
    std::construct_at(&controller);
    controller.role = role;
    controller.log = log;
    if (!room_secret) return;
    controller.on = true;
    controller.room_secret = *room_secret;
    controller.plain.resize(kFrameHeaderBytes + kMaxFramePayloadBytes);
}

void zv_sealc_hyb(zv_sealc& controller, bool hybrid) {
    controller.hybrid = hybrid;
}

void zv_sealc_attach_tr(zv_sealc& controller, zv_tr& tr) {
    tr.seal = controller.on ? SealHook(std::bind_front(zv_sealc_seal, std::ref(controller))) : nullptr;
}

void zv_sealc_begin(zv_sealc& controller, zv_xc& xc, Ticks now) {
    if (!controller.on) return;
    zv_sealc_end(controller);
    controller.connection = &xc;
    xc.rx_hook = std::bind_front(zv_sealc_next, std::ref(controller));
    controller.state = SealingState::handshake;

    const int started = zv_seal_hs_start(controller.handshake, controller.role, controller.room_secret);
    const int result = started < 0 ? started : stepHandshake(controller, xc, std::nullopt);
    if (result < 0) controller.last_failure = result;
    controller.handshake_start = result < 0 ? 0 : now;
}

int zv_sealc_step(zv_sealc& controller, zv_xc& xc, Ticks now, std::string& message) {
    message.clear();
    if (!controller.on || controller.state == SealingState::sealed) return 1;
    if (controller.state == SealingState::idle) return fail(controller, kNoCode, "рукопожатие не начато", message);
    if (xc.rx_s1.size() + xc.rx_dg.size() > kMaxEarlyBytes) {
        return fail(controller, kSealMalformed, kTooManyEarlyFrames, message);
    }

    // The peer finishes first, so its envelopes can overtake its last handshake message.
    for (std::size_t earlyBytes = 0; earlyBytes <= kMaxEarlyBytes;) {
        zv_frame frame;
        std::size_t length = 0;
        const int parsed = zv_parse(xc.rx.unread().subspan(earlyBytes), frame, length);
        if (parsed == 0) return waitForPeer(controller, now, message);
        if (parsed < 0) {
            return fail(controller, kSealMalformed, "вместо рукопожатия шифрования пришёл не кадр движка", message);
        }
        if (frame.type == FrameType::sealed) {
            earlyBytes += length;
            continue;
        }
        if (frame.type != FrameType::handshake) {
            return fail(
                controller, kNoCode,
                formatted(
                    "собеседник прислал открытый кадр (тип %u) вместо рукопожатия — у него шифрование выключено (нет ключа комнаты)",
                    static_cast<unsigned>(frame.type)),
                message);
        }
        const int result = stepHandshake(controller, xc, frame.payload);
        cutOut(xc.rx, earlyBytes, length);
        if (result < 0) return fail(controller, result, failureText(result), message);
        if (result == 0) return establish(controller, now);
    }
    return fail(controller, kSealMalformed, kTooManyEarlyFrames, message);
}

int zv_sealc_seal(zv_sealc& controller, int channel, ByteView frame, ByteSpan out, std::size_t& length) {
    int result = kSealWrongState;
    if (controller.state == SealingState::sealed) {
        const Ticks start = zv_now();
        result = zv_seal_frame(controller.session, channel, frame, out, length);
        controller.seal_timing.add(zv_now() - start);
    }
    ++(result == 0 ? controller.sealed : controller.seal_failed);
    return result;
}

int zv_sealc_next(zv_sealc& controller, zv_buf& buffer, zv_frame& frame, std::size_t& consume) {
    if (controller.state != SealingState::sealed) return 0;
    zv_xc& xc = *controller.connection;
    const bool isMain = &buffer == &xc.rx;
    const bool isQuic = zv_xc_kind(xc) == ConnectionKind::quic;

    // One TCP stream carries the envelopes of every channel.
    int result = nextOpened(controller, buffer, isMain && isQuic ? kChannelMain : kChannelAny, frame, consume);
    if (result != 0 || !isMain) return result;

    consume = 0;
    if (isQuic || controller.hybrid) result = takeOpened(controller, xc.rx_dg, kChannelDatagram, frame);
    if (isQuic && result == 0) result = takeOpened(controller, xc.rx_s1, kChannelSecond, frame);
    return result;
}

void zv_sealc_tail(zv_sealc& controller, zv_buf& out, std::size_t length) {
    if (!controller.on || length > out.size()) return;
    std::array<std::uint8_t, kMaxTailBytes> copy{};
    const ByteSpan tail = out.unread().last(length);
    const ByteView frame = ByteWriter(copy).bytes(tail).written();
    os::wipe(tail);
    out.endOffset -= length;

    // A frame that did not fit the copy is empty now, and so fails to seal.
    std::size_t sealedLength = 0;
    const ByteSpan room = zv_buf_reserve(out, frame.size() + kSealOverhead);
    if (zv_sealc_seal(controller, kChannelMain, frame, room, sealedLength) == 0) zv_buf_commit(out, sealedLength);
    os::wipe(copy);
}

ZV_SESSION_ROUND_CODE bool zv_sealc_poll(zv_sealc& controller, Ticks now) {
    const SealDrops& drops = controller.session.drops;
    if (drops.total() != controller.drops_logged &&
        ticksToSeconds(ticksSince(controller.drops_logged_at, now)) >= kDropLineSeconds) {
        controller.drops_logged = drops.total();
        controller.drops_logged_at = now;
        zv_logf(controller.log,
                "шифрование: отброшено кадров на приёме — подпись не сошлась %" PRIu64 ", повтор %" PRIu64
                ", старше окна %" PRIu64 ", не конверт %" PRIu64 "; принято %" PRIu64 "; сессия живёт",
                drops.badTag, drops.replay, drops.tooOld, drops.notEnvelope, controller.session.opened);
    }
    return controller.seal_failed > 0;
}

void zv_sealc_end(zv_sealc& controller) {
    if (!controller.on) return;
    if (controller.state == SealingState::sealed) accountForConnection(controller);
    if (controller.hybrid && controller.session.active) keepDatagramKey(controller);
    zv_seal_hs_abort(controller.handshake);
    zv_seal_close(controller.session);
    controller.state = SealingState::idle;
    controller.connection = nullptr;
    controller.sealed = controller.seal_failed = controller.drops_logged = 0;
}

void zv_sealc_report(zv_sealc& controller) {
    if (!controller.on) return;
    zv_sealc_end(controller);
    const zv_sealc::Totals& totals = controller.totals;
    zv_logf(controller.log,
            "ИТОГ шифрования (R399): соединений с сессией %" PRIu64 ", отказов рукопожатия %" PRIu64
            "; запечатано %" PRIu64 ", открыто %" PRIu64 ", отброшено на приёме: %s",
            totals.sessions, totals.handshakeFailures, totals.sealed, totals.opened, dropsText(totals.drops).c_str());
    zv_logf(controller.log, "ИТОГ шифрования, время на сетевом потоке: запечатать — %s; открыть — %s",
            controller.seal_timing.text().c_str(), controller.open_timing.text().c_str());
}

void zv_sealc_free(zv_sealc& controller) {
    zv_sealc_end(controller);
    zv_sealc_init(controller, controller.role, nullptr, nullptr);
}

void zv_sealc_wipe(void* memory, std::size_t length) {
    os::wipe(memory, length);
}

ShownSealing zv_sealc_shown_state(const zv_sealc& controller) {
    if (!controller.on) return ShownSealing::off;
    if (controller.wrong_key) return ShownSealing::wrongKey;
    return controller.state == SealingState::sealed ? ShownSealing::sealed : ShownSealing::waiting;
}

int zv_sealc_shown_code(const zv_sealc& controller) {
    return zv_sealc_shown_state(controller) == ShownSealing::sealed ? controller.session.check_code : -1;
}

} // namespace zv
