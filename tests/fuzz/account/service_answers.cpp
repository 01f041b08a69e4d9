// What the account service answers, and what the profile service answers about the records it keeps: any bytes as
// the body of each answer, and as the wait that a refusal asks for, read as the client reads them, and an account so
// read kept and read back as the sign-in keeps it.

#include "runtime/dates.h"
#include "services/account/account_error.h"
#include "services/account/account_types.h"
#include "services/account/stored_session.h"
#include "services/profile/client/profile_wire.h"
#include "services/profile/store/profile_record.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace zv;

/// A date read from the service is one that it can be written as again.
void checkDate(const std::optional<double>& date) {
    if (date && !std::isfinite(*date)) std::abort();
}

/// The account as kept between starts reads back as the one that was kept.
void keepAndReadBack(const ZVAuthSession& signedIn) {
    const ZVStoredSession kept{.user = signedIn.user,
                               .accessToken = signedIn.accessToken,
                               .accessExpiresAt = signedIn.accessExpiresAt,
                               .accessSavedAt = signedIn.accessExpiresAt,
                               .refreshToken = signedIn.refreshToken,
                               .refreshExpiresAt = signedIn.refreshExpiresAt};
    const auto again = decodeRecord(parseJson(dumpJson(kept.json())), ZVStoredSession::decode);
    if (!again) std::abort();
    ZVUser user = again->user;
    if (user.createdAt && kept.user.createdAt && std::abs(*user.createdAt - *kept.user.createdAt) < 1e-3)
        user.createdAt = kept.user.createdAt;
    if (user != kept.user || again->accessToken != kept.accessToken || again->refreshToken != kept.refreshToken)
        std::abort();
    static_cast<void>(ZVJWT::times(again->accessToken));
}

/// A record from the service, kept in the store's file, reads back as the record that came.
void keepAndReadBack(const ZVProfileRecord& pulled) {
    auto again = decodeRecord(parseJson(dumpJson(pulled.json())), ZVProfileRecord::decode);
    if (!again || std::abs(again->updatedAt - pulled.updatedAt) >= 1e-3) std::abort();
    again->updatedAt = pulled.updatedAt;
    if (*again != pulled) std::abort();
}

void readAccountAnswers(const QByteArray& body) {
    const std::optional<Json> document = parseJson(body);
    if (const auto signedIn = decodeRecord(document, ZVAuthSession::decode)) {
        checkDate(signedIn->user.createdAt);
        checkDate(signedIn->accessExpiresAt);
        keepAndReadBack(*signedIn);
    }
    if (const auto refreshed = decodeRecord(document, ZVRefreshed::decode)) checkDate(refreshed->accessExpiresAt);
    static_cast<void>(decodeRecord(document, ZVUser::decode));
    static_cast<void>(
        decodeRecord(document, [](JsonRecord record) { return record.list("devices", ZVAccountDevice::decode); }));
    static_cast<void>(
        decodeRecord(document, [](JsonRecord record) { return record.list("keys", ZVSigningKey::decode); }));
    static_cast<void>(serviceErrorCode(body));
    static_cast<void>(ZVJWT::times(QString::fromUtf8(body)));
}

/// The same bytes as the "Retry-After" of a refusal: a wait of a finite number of seconds, at most a day, or none.
void readRetryAfter(const QByteArray& header) {
    const HttpResponse refused{429, {{"Retry-After", header}}, {}};
    const std::optional<double> wait = ZVAccountError::from(refused).retryAfter;
    if (wait && (!std::isfinite(*wait) || *wait > kLongestRetryAfterSeconds)) std::abort();
}

void readProfileAnswers(const QByteArray& body) {
    try {
        for (const ZVProfileRecord& record : profile_wire::page(body).items) {
            if (record.deleted && !record.payload.isEmpty()) std::abort();
            keepAndReadBack(record);
        }
    } catch (const ZVAccountError&) {}
    try {
        static_cast<void>(profile_wire::stored(body));
    } catch (const ZVAccountError&) {}
    try {
        static_cast<void>(profile_wire::conflict(body));
    } catch (const ZVAccountError&) {}
    for (const std::size_t sent : {1, 3}) {
        try {
            if (profile_wire::batchResults(body, sent).size() != sent) std::abort();
        } catch (const ZVAccountError&) {}
    }
    try {
        static_cast<void>(profile_wire::missing(body));
    } catch (const ZVAccountError&) {}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readAccountAnswers(body);
    readRetryAfter(body);
    readProfileAnswers(body);
    return 0;
}
