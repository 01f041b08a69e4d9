#include "services/profile/store/profile_record.h"

#include "runtime/dates.h"
#include "runtime/encoding.h"
#include "runtime/raw_values.h"

#include <QRegularExpression>

namespace zv {

QString rawValue(ZVProfileApp app) {
    switch (app) {
    case ZVProfileApp::studio: return "studio";
    case ZVProfileApp::artist: return "artist";
    case ZVProfileApp::both: break;
    }
    return "both";
}

std::optional<ZVProfileApp> profileAppFromRawValue(const QString& text) {
    return caseNamed(text, {ZVProfileApp::studio, ZVProfileApp::artist, ZVProfileApp::both});
}

ZVProfileRecord ZVProfileRecord::decode(JsonRecord record) {
    return {
        .kind = record.required<QString>("kind"),
        .id = record.required<QString>("id"),
        .app = JsonRecord::valueOf(profileAppFromRawValue(record.required<QString>("app"))),
        .rev = record.required<std::int64_t>("rev"),
        .updatedAt = fromSecondsSince2001(record.required<double>("updatedAt")),
        .deleted = record.required<bool>("deleted"),
        .payload = JsonRecord::valueOf(parseBase64(record.required<QString>("payload"))),
    };
}

Json ZVProfileRecord::json() const {
    return {
        {"kind", kind},
        {"id", id},
        {"app", rawValue(app)},
        {"rev", rev},
        {"updatedAt", toSecondsSince2001(updatedAt)},
        {"deleted", deleted},
        {"payload", toBase64(payload)},
    };
}

bool isValidProfileKey(const QString& kind, const QString& id) {
    static const QRegularExpression kindPattern(R"(\A[a-z0-9._-]{1,48}\z)");
    static const QRegularExpression idPattern(R"(\A[A-Za-z0-9._-]{1,64}\z)");
    return kindPattern.match(kind).hasMatch() && idPattern.match(id).hasMatch();
}

QString profileRecordKey(const QString& kind, const QString& id) {
    return kind + QChar(QChar::Null) + id;
}

QString profileRecordKey(const ZVProfileRecord& record) {
    return profileRecordKey(record.kind, record.id);
}

} // namespace zv
