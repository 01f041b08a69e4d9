#include "services/profile/store/profile_file.h"

#include "runtime/encoding.h"

namespace zv {
namespace {

std::optional<ProfileFile::Baseline> decodeBaseline(const std::optional<JsonRecord>& record) {
    if (!record) return std::nullopt;
    ProfileFile::Baseline baseline;
    for (const auto& member : record->json().items())
        baseline[fromUtf8(member.key())] = JsonRecord::valueOf(parseBase64(record->required<QString>(member.key())));
    return baseline;
}

Json baselineJson(const ProfileFile::Baseline& baseline) {
    Json object = Json::object();
    for (const auto& [address, payload] : baseline) object[address.toStdString()] = toBase64(payload);
    return object;
}

void addAccountTags(ProfileFile& file) {
    for (ProfileEntry& entry : file.entries) {
        if (!entry.acct) entry.acct = file.account;
    }
    file.av = 1;
}

} // namespace

ProfileEntry ProfileEntry::decode(JsonRecord record) {
    return {
        .record = ZVProfileRecord::decode(record.required<JsonRecord>("record")),
        .dirty = record.required<bool>("dirty"),
        .tooLarge = record.required<bool>("tooLarge"),
        .ver = record.required<std::int64_t>("ver"),
        .q = record.required<std::int64_t>("q"),
        .acct = record.optional<QString>("acct"),
    };
}

Json ProfileEntry::json() const {
    Json object = {{"record", record.json()}, {"dirty", dirty}, {"tooLarge", tooLarge}, {"ver", ver}, {"q", q}};
    if (acct) object["acct"] = *acct;
    return object;
}

Json profileEntriesJson(const std::vector<ProfileEntry>& entries) {
    Json array = Json::array();
    for (const ProfileEntry& entry : entries) array.push_back(entry.json());
    return array;
}

ProfileFile ProfileFile::decode(JsonRecord record) {
    ProfileFile file{
        .v = record.required<std::int64_t>("v"),
        .av = record.optional<std::int64_t>("av").value_or(0),
        .account = record.optional<QString>("account"),
        .cursor = record.optional<QString>("cursor"),
        .base = decodeBaseline(record.optional<JsonRecord>("base")),
        .qseq = record.required<std::int64_t>("qseq"),
        .entries = record.list("entries", ProfileEntry::decode),
        .sealRepull = record.optional<bool>("sealRepull").value_or(false),
        .sealedKey = record.optional<QString>("sealedKey"),
    };
    if (file.av < 1) addAccountTags(file);
    return file;
}

Json ProfileFile::json() const {
    Json object = {{"v", v}, {"av", av}, {"qseq", qseq}, {"entries", profileEntriesJson(entries)}};
    if (account) object["account"] = *account;
    if (cursor) object["cursor"] = *cursor;
    if (base) object["base"] = baselineJson(*base);
    if (sealRepull) object["sealRepull"] = true;
    if (sealedKey) object["sealedKey"] = *sealedKey;
    return object;
}

} // namespace zv
