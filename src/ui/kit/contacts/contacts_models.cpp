#include "ui/kit/contacts/contacts_models.h"

#include "runtime/text.h"

#include <QDateTime>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace zv {
namespace {

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

const char* localeName(ZVContactsLang lang) {
    return lang == ZVContactsLang::ru ? "ru_RU" : "en_GB";
}

std::optional<QDate> calendarDay(double date, const QTimeZone& zone) {
    if (!std::isfinite(date) || std::abs(date) > 1e14) return std::nullopt;
    const QDate day = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date * 1000)), zone).date();
    if (!day.isValid()) return std::nullopt;
    return day;
}

} // namespace

namespace ZVAvatarPalette {

int index(const QString& id) {
    std::uint32_t hash = 0x811C9DC5u;
    for (const char byte : id.toUtf8()) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 0x01000193u;
    }
    return static_cast<int>(hash % 6);
}

QString initial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return "?";
    return graphemePrefix(trimmed, 1).toUpper();
}

} // namespace ZVAvatarPalette

ZVPresenceDot presenceDot(ZVContactStatus status) {
    switch (status) {
    case ZVContactStatus::online: return ZVPresenceDot::online;
    case ZVContactStatus::inSession: return ZVPresenceDot::busy;
    case ZVContactStatus::offline: return ZVPresenceDot::offline;
    }
    return ZVPresenceDot::offline;
}

std::uint32_t rgb(ZVPresenceDot dot) {
    switch (dot) {
    case ZVPresenceDot::online: return 0x6FD064;
    case ZVPresenceDot::busy: return 0xE8B86A;
    case ZVPresenceDot::offline: return 0x5A514A;
    }
    return 0x5A514A;
}

std::uint32_t rgb(ZVSubTone tone) {
    switch (tone) {
    case ZVSubTone::online: return 0x8FCB84;
    case ZVSubTone::busy: return 0xE8B86A;
    case ZVSubTone::dim: return 0x8E857B;
    }
    return 0x8E857B;
}

QString ZVContactDates::fmt(const QString& skeleton, double date, ZVContactsLang lang) const {
    // Making a formatter costs far more than formatting; rows are derived on every read, so each is made once.
    thread_local std::map<std::tuple<ZVContactsLang, QString, QByteArray>, std::unique_ptr<icu::SimpleDateFormat>>
        formats;
    auto& format = formats[{lang, skeleton, zone.id()}];
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(localeName(lang));
        const std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) return {};
        const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
        auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status)) return {};
        made->adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(QString::fromLatin1(zone.id()))));
        format = std::move(made);
    }
    icu::UnicodeString out;
    format->format(date * 1000.0, out);
    return fromIcu(out);
}

QString ZVContactDates::day(double date, const ZVContactsText& text) const {
    return fmt("dMMM", date, text.lang);
}

QString ZVContactDates::recent(double date, const ZVContactsText& text) const {
    const auto then = calendarDay(date, zone);
    const auto today = calendarDay(now, zone);
    if (!then || !today) return day(date, text);
    const qint64 days = then->daysTo(*today);
    if (days <= 0) return text(ZVContactsKey::today);
    if (days == 1) return text(ZVContactsKey::yesterday);
    if (days <= 6) return fmt("EEE", date, text.lang);
    return day(date, text);
}

ZVContactRowModel ZVContactRowModel::make(const ZVContact& contact, const ZVContactsText& text,
                                          const ZVContactDates& dates) {
    ZVContactRowModel row;
    row.id = contact.id;
    row.name = contact.name;
    row.initial = ZVAvatarPalette::initial(contact.name);
    row.palette = ZVAvatarPalette::index(contact.id);
    row.dot = presenceDot(contact.status);
    switch (contact.status) {
    case ZVContactStatus::online:
        row.sub = text(ZVContactsKey::online);
        row.subTone = ZVSubTone::online;
        row.canCall = !contact.blocked;
        break;
    case ZVContactStatus::inSession:
        row.sub = text(ZVContactsKey::inSession);
        row.subTone = ZVSubTone::busy;
        break;
    case ZVContactStatus::offline:
        row.sub = contact.lastSessionAt
                      ? text(ZVContactsKey::lastSession, dates.fmt("dMMM", *contact.lastSessionAt, text.lang))
                      : text(ZVContactsKey::offline);
        row.subTone = ZVSubTone::dim;
        break;
    }
    row.callLabel = text(ZVContactsKey::callName, contact.name);
    return row;
}

ZVContactsKey key(ZVContactMenuItem item) {
    switch (item) {
    case ZVContactMenuItem::call: return ZVContactsKey::call;
    case ZVContactMenuItem::inviteByLink: return ZVContactsKey::inviteByLink;
    case ZVContactMenuItem::remove: return ZVContactsKey::remove;
    case ZVContactMenuItem::block: return ZVContactsKey::block;
    }
    return ZVContactsKey::call;
}

ZVCallRefusal callRefusal(const ZVContactsError& error) {
    switch (error.kind) {
    case ZVContactsError::Kind::noKey: return ZVCallRefusal::noKey;
    case ZVContactsError::Kind::callActive: return ZVCallRefusal::callActive;
    case ZVContactsError::Kind::offline:
    case ZVContactsError::Kind::notSignedIn: return ZVCallRefusal::offline;
    default: return ZVCallRefusal::other;
    }
}

ZVCallRefusal callRefusal(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ZVContactsError& contactsError) {
        return callRefusal(contactsError);
    } catch (...) {}
    return ZVCallRefusal::other;
}

std::vector<ZVCallSheetButton> ZVCallSheetModel::buttons() const {
    if (phase == Phase::ringing) return {ZVCallSheetButton::cancel};
    return {ZVCallSheetButton::close, ZVCallSheetButton::callAgain};
}

std::optional<ZVCallSheetModel> ZVCallSheetModel::make(const std::optional<ZVOutgoingCall>& outgoing,
                                                       const std::optional<std::pair<QString, ZVCallRefusal>>& refusal,
                                                       const Lookup& contact, const ZVContactsText& text) {
    ZVCallSheetModel sheet;
    ZVContactsKey stateKey = ZVContactsKey::noConnection;
    if (refusal) {
        sheet.contactID = refusal->first;
        sheet.phase = Phase::ended;
        switch (refusal->second) {
        case ZVCallRefusal::noKey: stateKey = ZVContactsKey::needsLinkSession; break;
        case ZVCallRefusal::offline: stateKey = ZVContactsKey::noConnection; break;
        case ZVCallRefusal::callActive: stateKey = ZVContactsKey::busy; break;
        case ZVCallRefusal::other: stateKey = ZVContactsKey::noConnection; break;
        }
    } else if (!outgoing) {
        return std::nullopt;
    } else {
        sheet.contactID = outgoing->to;
        sheet.phase = Phase::ended;
        switch (outgoing->state) {
        case ZVCallState::calling:
        case ZVCallState::ringing:
            sheet.phase = Phase::ringing;
            stateKey = outgoing->retrying ? ZVContactsKey::callingRetry : ZVContactsKey::calling;
            break;
        case ZVCallState::accepted:
        case ZVCallState::cancelled: return std::nullopt;
        case ZVCallState::declined: stateKey = ZVContactsKey::declined; break;
        case ZVCallState::missed: stateKey = ZVContactsKey::noAnswer; break;
        case ZVCallState::busy: stateKey = ZVContactsKey::busy; break;
        case ZVCallState::ended:
            if (!outgoing->failure) return std::nullopt;
            stateKey = outgoing->failure->kind == ZVContactsError::Kind::noKey ? ZVContactsKey::needsLinkSession
                                                                               : ZVContactsKey::noConnection;
            break;
        }
    }
    const auto found = contact ? contact(sheet.contactID) : std::nullopt;
    sheet.name = found ? found->name : QString();
    sheet.initial = ZVAvatarPalette::initial(sheet.name);
    sheet.palette = ZVAvatarPalette::index(sheet.contactID);
    sheet.stateText = text(stateKey);
    sheet.tone = sheet.phase == Phase::ringing ? Tone::dim : Tone::amber;
    sheet.title = text(ZVContactsKey::callWith, sheet.name);
    return sheet;
}

ZVIncomingBannerModel ZVIncomingBannerModel::make(const ZVIncomingCall& call, const QString& appName,
                                                  const ZVContactsText& text) {
    return {
        .callID = call.callID,
        .fromID = call.fromID,
        .name = call.fromName,
        .initial = ZVAvatarPalette::initial(call.fromName),
        .palette = ZVAvatarPalette::index(call.fromID),
        .sub = text(ZVContactsKey::isCalling),
        .notificationSub = text(ZVContactsKey::appIsCalling, appName),
        .label = text(ZVContactsKey::incomingFrom, call.fromName),
    };
}

} // namespace zv
