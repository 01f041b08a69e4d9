#include "services/account/account_types.h"

#include "runtime/dates.h"
#include "runtime/raw_values.h"

namespace zv {
namespace {

std::optional<double> optionalDate(JsonRecord record, std::string_view key,
                                   AccountDateForm form = AccountDateForm::rfc3339) {
    if (jsonMember(record.json(), key).is_null()) return std::nullopt;
    if (form == AccountDateForm::secondsSince2001) return fromSecondsSince2001(record.required<double>(key));
    return JsonRecord::valueOf(parseRfc3339(record.required<QString>(key)));
}

double requiredDate(JsonRecord record, std::string_view key) {
    return JsonRecord::valueOf(optionalDate(record, key));
}

Json dateJson(double date, AccountDateForm form) {
    if (form == AccountDateForm::secondsSince2001) return toSecondsSince2001(date);
    return formatRfc3339(date, DatePrecision::milliseconds);
}

} // namespace

QString rawValue(ZVAppKind kind) {
    return kind == ZVAppKind::studio ? "studio" : "artist";
}

QString rawValue(ZVLocale locale) {
    return locale == ZVLocale::en ? "en" : "ru";
}

QString rawValue(ZVCodePurpose purpose) {
    return purpose == ZVCodePurpose::verifyEmail ? "verify_email" : "reset_password";
}

std::optional<ZVAppKind> appKindFromRawValue(const QString& text) {
    return caseNamed(text, {ZVAppKind::studio, ZVAppKind::artist});
}

std::optional<ZVLocale> localeFromRawValue(const QString& text) {
    return caseNamed(text, {ZVLocale::en, ZVLocale::ru});
}

std::optional<ZVCodePurpose> codePurposeFromRawValue(const QString& text) {
    return caseNamed(text, {ZVCodePurpose::verifyEmail, ZVCodePurpose::resetPassword});
}

ZVDeviceInfo ZVDeviceInfo::decode(JsonRecord record) {
    return {record.required<QString>("id"), record.required<QString>("name"), record.required<QString>("app"),
            record.required<QString>("app_version"), record.required<QString>("os")};
}

Json ZVDeviceInfo::json() const {
    return {{"id", id}, {"name", name}, {"app", app}, {"app_version", appVersion}, {"os", os}};
}

ZVUser ZVUser::decodeWith(JsonRecord record, AccountDateForm dates) {
    const auto avatar = record.optional<JsonRecord>("avatar");
    return {
        .id = record.required<QString>("id"),
        .email = record.optional<QString>("email"),
        .name = record.required<QString>("name"),
        .emailVerified = record.required<bool>("email_verified"),
        .signIn = record.required<QStringList>("sign_in"),
        .plan = record.required<QString>("plan"),
        .createdAt = optionalDate(record, "created_at", dates),
        .avatar = avatar ? std::optional(ZVAvatarRef{avatar->required<std::int64_t>("version")}) : std::nullopt,
        .dev = record.optional<bool>("dev"),
    };
}

Json ZVUser::json(AccountDateForm dates) const {
    Json record = {{"id", id}, {"name", name}, {"email_verified", emailVerified}, {"sign_in", signIn}, {"plan", plan}};
    if (email) record["email"] = *email;
    if (createdAt) record["created_at"] = dateJson(*createdAt, dates);
    if (avatar) record["avatar"]["version"] = avatar->version;
    if (dev) record["dev"] = *dev;
    return record;
}

ZVAuthSession ZVAuthSession::decode(JsonRecord record) {
    const ZVRefreshed tokens = ZVRefreshed::decode(record);
    return {ZVUser::decode(record.required<JsonRecord>("user")), tokens.accessToken, tokens.accessExpiresAt,
            tokens.refreshToken, requiredDate(record, "refresh_expires_at")};
}

ZVRefreshed ZVRefreshed::decode(JsonRecord record) {
    return {record.required<QString>("access_token"), requiredDate(record, "access_expires_at"),
            record.required<QString>("refresh_token")};
}

ZVAccountDevice ZVAccountDevice::decode(JsonRecord record) {
    return {ZVDeviceInfo::decode(record), optionalDate(record, "created_at"), optionalDate(record, "last_seen_at"),
            record.required<bool>("current")};
}

ZVSigningKey ZVSigningKey::decode(JsonRecord record) {
    return {record.required<QString>("kid"), record.required<QString>("alg"), record.required<QString>("public_key"),
            optionalDate(record, "not_after")};
}

} // namespace zv
