#include "base/status/link_status.h"

#include "base/language/kit_catalog.h"
#include "base/status/disk_copy.h"
#include "runtime/text.h"

#include <QRegularExpression>

#include <algorithm>

namespace zv {
namespace {

using Kind = ZVDiskWarning::Kind;
using Place = ZVDiskWarning::Place;

constexpr int kHertzPerKilohertz = 1000;

/// Only a grade leaves the lines free for a note.
bool hasRoomForNote(const ZVLinkStatusText& status) {
    return status.state <= ZVLinkState::poor && !status.hasLines();
}

bool isDiskState(ZVLinkState state) {
    return state >= ZVLinkState::diskLow;
}

QString rateText(int rate, ZVLang lang) {
    const QString number =
        formatText(rate % kHertzPerKilohertz == 0 ? "%.0f" : "%.1f", double(rate) / kHertzPerKilohertz);
    return withDecimalSeparator(number, lang) + QChar(QChar::Nbsp) + ZVKitCatalog::text("link.khz", lang);
}

} // namespace

ZVLinkState ZVLinkInputs::state() const {
    const auto diskIs = [this](Kind kind) { return disk && disk->kind == kind; };
    if (linkRefused) return ZVLinkState::linkRefused;
    if (keyMismatch) return ZVLinkState::notSecured;
    if (diskIs(Kind::full)) return ZVLinkState::diskFull;
    if (serverDown) return ZVLinkState::noServer;
    if (peerOffline) return ZVLinkState::peerOffline;
    if (reconnecting) return ZVLinkState::reconnecting;
    if (grade == ZVLinkGrade::poor) return ZVLinkState::poor;
    if (diskIs(Kind::low)) return ZVLinkState::diskLow;
    if (diskIs(Kind::offline)) return ZVLinkState::diskOffline;
    if (diskIs(Kind::journalOff)) return ZVLinkState::journalOff;
    if (grade == ZVLinkGrade::fair || wifiStall) return ZVLinkState::fair;
    return ZVLinkState::good;
}

ZVLinkStatusText ZVLinkStatusCopy::base(ZVLinkState state, ZVLinkRole role, ZVLang lang, const QString& peer) {
    const auto explained = [&](ZVLinkTone tone, const QString& secondLine) {
        const Placeholders names{{"name", peerDisplayName(peer, role, lang)}, {"peer", peer}};
        const auto line = [&](const QString& name) {
            return ZVKitCatalog::text("link." + rawValue(state) + '.' + name, lang, names);
        };
        return ZVLinkStatusText{state, tone, line("pill"), line("line1"), line(secondLine)};
    };
    const bool inStudio = role == ZVLinkRole::studio;
    const Place place = inStudio ? Place::project : Place::recordings;

    switch (state) {
    case ZVLinkState::good: return {state, ZVLinkTone::ok, word(ZVLinkGrade::good)};
    case ZVLinkState::fair: return {state, ZVLinkTone::amber, word(ZVLinkGrade::fair)};
    case ZVLinkState::poor: return {state, ZVLinkTone::red, word(ZVLinkGrade::poor)};
    case ZVLinkState::reconnecting: return explained(ZVLinkTone::amber, "line2");
    case ZVLinkState::noServer:
    case ZVLinkState::linkRefused: return explained(ZVLinkTone::red, rawValue(role));
    case ZVLinkState::peerOffline: return explained(ZVLinkTone::quiet, rawValue(role));
    case ZVLinkState::audioStopped: return explained(ZVLinkTone::red, rawValue(role));
    case ZVLinkState::notSecured:
        return explained(ZVLinkTone::amber, inStudio && peer.isEmpty() ? "studioNoName" : rawValue(role));
    case ZVLinkState::diskLow: return ZVDiskCopy::status({Kind::low, place}, lang);
    case ZVLinkState::diskFull: return ZVDiskCopy::status({Kind::full, place}, lang);
    case ZVLinkState::diskOffline: return ZVDiskCopy::status({Kind::offline, place}, lang);
    case ZVLinkState::journalOff: return ZVDiskCopy::status({Kind::journalOff, Place::system}, lang);
    }
    Q_UNREACHABLE();
}

ZVLinkStatusText ZVLinkStatusCopy::text(ZVLinkState state, ZVLinkRole role, ZVLang lang, const QString& peer,
                                        bool secure) {
    ZVLinkStatusText status = base(state, role, lang, peer);
    if (state == ZVLinkState::notSecured) {
        status.lock = ZVLinkLock::open;
    } else if (secure) {
        status.lock = ZVLinkLock::closed;
        status.lockTip = ZVKitCatalog::text("link.protected", lang);
    }
    return status;
}

ZVLinkStatusText ZVLinkStatusCopy::peerLeft(ZVLinkRole role, ZVLang lang, const QString& peer) {
    const Placeholders name{{"name", peerDisplayName(peer, role, lang)}};
    return {ZVLinkState::peerOffline, ZVLinkTone::quiet, ZVKitCatalog::text("link.peerLeft.pill", lang, name),
            ZVKitCatalog::text("link.peerLeft.line1", lang, name)};
}

QString ZVLinkStatusCopy::offlineShort(ZVLang lang) {
    return ZVKitCatalog::text("link.offline", lang);
}

bool ZVLinkStatusCopy::forbiddenOnScreen(const QString& text) {
    static const QStringList techWords{"awdl",    "wi-fi",   "wifi", "вай-фай", "airdrop",
                                       "handoff", "airplay", "ghz",  "ггц"};
    static const QStringList forbiddenWords = QStringList{"relay", "%", "jitter", "джиттер"} + techWords;
    static const QRegularExpression duration(R"(\d+([.,]\d+)?\s?(мс|ms|с|s)(\b|$))",
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::UseUnicodePropertiesOption);

    const QString lowered = text.toLower();
    return std::ranges::any_of(forbiddenWords, [&](const QString& each) { return lowered.contains(each); }) ||
           text.contains(duration);
}

ZVLinkStatusText ZVLinkStatusText::withResample(std::optional<int> rate, ZVLinkRole role, ZVLang lang) const {
    if (rate.value_or(0) < 1 || !hasRoomForNote(*this)) return *this;
    const auto note = [&](const QString& name) {
        return ZVKitCatalog::text("link.resample." + name, lang, {{"rate", rateText(*rate, lang)}});
    };
    ZVLinkStatusText result = *this;
    result.line1 = note(rawValue(role) + ".line1");
    result.line2 = note(rawValue(role) + ".line2");
    result.compact = note("compact");
    if (state == ZVLinkState::good) {
        result.pill = note("pill");
        result.tone = ZVLinkTone::amber;
    }
    return result;
}

ZVLinkStatusText ZVLinkStatusText::withRecWait(bool waiting, ZVLang lang) const {
    ZVLinkStatusText result = *this;
    if (waiting && hasRoomForNote(*this)) result.line1 = result.compact = ZVKitCatalog::text("link.recWait", lang);
    return result;
}

ZVLinkStatusText ZVLinkStatusText::withDisk(const std::optional<ZVDiskWarning>& warning, ZVLang lang) const {
    if (!warning || !isDiskState(state)) return *this;
    ZVLinkStatusText result = ZVDiskCopy::status(*warning, lang);
    result.lock = lock;
    result.lockTip = lockTip;
    return result;
}

QString ZVLinkAdvice::title(ZVLang lang) {
    return ZVKitCatalog::text("link.advice.title", lang);
}

QString ZVLinkAdvice::text(ZVLinkRole role, ZVLang lang, bool own, bool peer) {
    if (role == ZVLinkRole::studio && peer)
        return ZVKitCatalog::text(own ? "link.advice.both" : "link.advice.peer", lang);
    return own ? ZVKitCatalog::text("link.advice.own", lang) : QString();
}

} // namespace zv
