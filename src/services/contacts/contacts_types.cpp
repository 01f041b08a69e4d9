#include "services/contacts/contacts_types.h"

#include "runtime/dates.h"
#include "runtime/raw_values.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zv {

namespace {

std::optional<double> dateMember(const Json& object, std::string_view key) {
    const auto text = jsonText(object, key);
    return text ? parseRfc3339(*text) : std::nullopt;
}

/// Any JSON number, cut toward zero, or a boolean as 0 or 1. A number beyond 64 bits has no value here
/// rather than an undefined conversion.
std::optional<std::int64_t> truncatedInteger(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // 2^63 itself is the first value that no longer fits.
        if (!std::isfinite(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

bool blockedFlag(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) {
        const double number = value.get<double>();
        return number == 1;
    }
    return false;
}

/// 1 to `maxBytes` bytes of "a" to "z", "0" to "9", `extra`, and "." when allowed.
bool validWord(const QString& text, int maxBytes, std::string_view extra, bool dot) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.size() > maxBytes) return false;
    return std::ranges::all_of(bytes, [&](char byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
               extra.find(byte) != std::string_view::npos || (dot && byte == '.');
    });
}

} // namespace

QString rawValue(ZVContactStatus status) {
    switch (status) {
    case ZVContactStatus::online: return QStringLiteral("online");
    case ZVContactStatus::inSession: return QStringLiteral("in_session");
    case ZVContactStatus::offline: return QStringLiteral("offline");
    }
    return {};
}

std::optional<ZVContactStatus> contactStatusFromRawValue(const QString& word) {
    return caseNamed(word, {ZVContactStatus::online, ZVContactStatus::inSession, ZVContactStatus::offline});
}

std::optional<ZVContactAvatar> ZVContactAvatar::fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto version = truncatedInteger(jsonMember(object, "version"));
    const auto ticket = jsonText(object, "ticket");
    if (!version || !ticket) return std::nullopt;
    return ZVContactAvatar{*version, *ticket, dateMember(object, "expires_at")};
}

std::optional<ZVContact> ZVContact::fromJson(const Json& object) {
    const auto id = jsonText(object, "id");
    const auto name = jsonText(object, "name");
    if (!id || !name) return std::nullopt;
    ZVContact contact;
    contact.id = *id;
    contact.name = *name;
    contact.avatar = ZVContactAvatar::fromJson(jsonMember(object, "avatar"));
    if (const auto status = jsonText(object, "status"))
        contact.status = contactStatusFromRawValue(*status).value_or(ZVContactStatus::offline);
    contact.blocked = blockedFlag(jsonMember(object, "blocked"));
    contact.lastSessionAt = dateMember(object, "last_session_at");
    return contact;
}

std::vector<ZVContact> ZVContact::listFromJson(const Json& array) {
    std::vector<ZVContact> contacts;
    if (!array.is_array()) return contacts;
    for (const Json& entry : array)
        if (auto contact = fromJson(entry)) contacts.push_back(std::move(*contact));
    return contacts;
}

QString ZVContactsError::description() const {
    switch (kind) {
    case Kind::account: return QStringLiteral("contacts: account ") + (accountError ? accountError->text() : QString());
    case Kind::notSignedIn: return QStringLiteral("contacts: not signed in");
    case Kind::offline: return QStringLiteral("contacts: offline");
    case Kind::invalidInput: return QStringLiteral("contacts: invalid input");
    case Kind::noKey: return QStringLiteral("contacts: no key");
    case Kind::callActive: return QStringLiteral("contacts: call active");
    case Kind::callGone: return QStringLiteral("contacts: call gone");
    case Kind::alreadyAnswering: return QStringLiteral("contacts: already answering");
    case Kind::rateLimited: return QStringLiteral("contacts: rate limited");
    case Kind::server: return QStringLiteral("contacts: server");
    case Kind::protocolError: return QStringLiteral("contacts: protocol error");
    }
    return {};
}

const char* ZVContactsError::what() const noexcept {
    switch (kind) {
    case Kind::account: return "contacts: account";
    case Kind::notSignedIn: return "contacts: not signed in";
    case Kind::offline: return "contacts: offline";
    case Kind::invalidInput: return "contacts: invalid input";
    case Kind::noKey: return "contacts: no key";
    case Kind::callActive: return "contacts: call active";
    case Kind::callGone: return "contacts: call gone";
    case Kind::alreadyAnswering: return "contacts: already answering";
    case Kind::rateLimited: return "contacts: rate limited";
    case Kind::server: return "contacts: server";
    case Kind::protocolError: return "contacts: protocol error";
    }
    return "contacts";
}

bool ZVContactsError::operator==(const ZVContactsError& other) const {
    return kind == other.kind && accountError == other.accountError;
}

namespace {
constexpr std::array kCallStates = {ZVCallState::calling,  ZVCallState::ringing,   ZVCallState::accepted,
                                    ZVCallState::declined, ZVCallState::cancelled, ZVCallState::missed,
                                    ZVCallState::busy,     ZVCallState::ended};
}

QString rawValue(ZVCallState state) {
    switch (state) {
    case ZVCallState::calling: return QStringLiteral("calling");
    case ZVCallState::ringing: return QStringLiteral("ringing");
    case ZVCallState::accepted: return QStringLiteral("accepted");
    case ZVCallState::declined: return QStringLiteral("declined");
    case ZVCallState::cancelled: return QStringLiteral("cancelled");
    case ZVCallState::missed: return QStringLiteral("missed");
    case ZVCallState::busy: return QStringLiteral("busy");
    case ZVCallState::ended: return QStringLiteral("ended");
    }
    return {};
}

std::optional<ZVCallState> callStateFromRawValue(const QString& word) {
    return caseNamed(word, kCallStates);
}

ZVStopRingingReason ZVStopRingingReason::from(const std::optional<QString>& wire) {
    using enum Kind;
    const QString text = wire.value_or(QString());
    if (text == u"accepted-elsewhere") return {acceptedElsewhere, {}};
    if (text == u"declined") return {declined, {}};
    if (text == u"cancelled") return {cancelled, {}};
    if (text == u"missed") return {missed, {}};
    return {other, text};
}

std::optional<ZVSessionSummary> ZVSessionSummary::normalized() const {
    constexpr int kNodeMaxBytes = 16;
    constexpr int kErrorMaxBytes = 32;
    constexpr qsizetype kMaxErrors = 10;
    constexpr std::int64_t kMaxDurationSeconds = 86'400;
    constexpr std::int64_t kMaxDrops = 10'000;

    if (!validWord(node, kNodeMaxBytes, "-", false)) return std::nullopt;
    ZVSessionSummary result = *this;
    result.errors.clear();
    for (const QString& word : errors) {
        if (result.errors.size() == kMaxErrors) break;
        if (validWord(word, kErrorMaxBytes, "_-", true)) result.errors.push_back(word);
    }
    result.durationSeconds = std::clamp<std::int64_t>(durationSeconds, 0, kMaxDurationSeconds);
    result.drops = std::clamp<std::int64_t>(drops, 0, kMaxDrops);
    return result;
}

Json ZVSessionSummary::json() const {
    Json body = Json::object();
    body["node"] = node;
    body["duration_s"] = durationSeconds;
    body["quality"] = rawValue(quality);
    body["drops"] = drops;
    Json words = Json::array();
    for (const QString& word : errors) words.push_back(word);
    body["errors"] = std::move(words);
    return body;
}

QString rawValue(ZVSessionSummary::Quality quality) {
    switch (quality) {
    case ZVSessionSummary::Quality::good: return QStringLiteral("good");
    case ZVSessionSummary::Quality::fair: return QStringLiteral("fair");
    case ZVSessionSummary::Quality::poor: return QStringLiteral("poor");
    }
    return {};
}

std::optional<ZVSessionSummary::Quality> sessionQualityFromRawValue(const QString& word) {
    using Q = ZVSessionSummary::Quality;
    return caseNamed(word, {Q::good, Q::fair, Q::poor});
}

} // namespace zv
