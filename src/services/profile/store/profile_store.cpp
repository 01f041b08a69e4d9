// The store's file, its index and its observers.

#include "services/profile/store/profile_store.h"

#include "os/files.h"
#include "os/folders.h"
#include "runtime/json.h"
#include "runtime/numbers.h"

#include <QFile>

namespace zv {

ZVProfileStore::ZVProfileStore(std::filesystem::path url, ZVAccountClock& clock, LogLine log)
    : url_(std::move(url)), clock_(clock), log_(std::move(log)) {
    load();
}

std::filesystem::path ZVProfileStore::defaultURL(ZVAppKind app) {
    return os::folder(os::Folder::data) / ("com.vantrell.zolvane." + rawValue(app).toStdString()) / "profile.json";
}

void ZVProfileStore::load() {
    // One that cannot be read (a pipe, a folder, one longer than any store grows) counts as missing and stays.
    const auto content = os::readStoredFile(url_, kMaxJsonFileBytes);
    if (!content) return;
    auto decoded = decodeRecord(parseJson(*content), File::decode);
    if (!decoded) return setUndecodableFileAside();
    file_ = std::move(*decoded);
    rebuildIndex();
}

void ZVProfileStore::setUndecodableFileAside() {
    const std::string name = "profile.corrupt-" + std::to_string(saturate(clock_.now())) + ".json";
    QFile::rename(url_, url_.parent_path() / name); // never replaces an earlier one
    log_("профиль: файл не разобран, отложен");
}

void ZVProfileStore::save() {
    writeAtomic(file_.json(), url_);
}

void ZVProfileStore::writeAtomic(const Json& content, const std::filesystem::path& target) const {
    if (!writeJsonFile(target, content)) return;
    log_("профиль: запись файла не удалась");
    throw ZVProfileError(ZVProfileError::Kind::storageFailed);
}

void ZVProfileStore::rebuildIndex() {
    index_.clear();
    for (std::size_t position = 0; position < file_.entries.size(); ++position)
        index_[profileRecordKey(file_.entries[position].record)] = position;
}

void ZVProfileStore::replaceEntries(std::vector<Entry> entries) {
    file_.entries = std::move(entries);
    rebuildIndex();
    ++revision_;
}

void ZVProfileStore::setAccount(const QString& account) {
    if (std::exchange(file_.account, account) != account) save();
}

void ZVProfileStore::setCursor(const QString& cursor) {
    if (std::exchange(file_.cursor, cursor) != cursor) save();
}

void ZVProfileStore::setSealRepull(bool wanted) {
    if (std::exchange(file_.sealRepull, wanted) != wanted) save();
}

void ZVProfileStore::restartPull() {
    file_.cursor.reset();
    file_.sealRepull = false;
    save();
}

void ZVProfileStore::eraseAll() {
    file_ = {};
    replaceEntries({});
    save();
}

ZVProfileObservation ZVProfileStore::observe(const QString& kind, ProfileObserver observer) {
    return ZVProfileObservation(observers_[kind].add(std::move(observer)));
}

void ZVProfileStore::notify(const ZVProfileRecord& record, ZVProfileOrigin origin) {
    if (record.deleted) return notifyRemoved(record, origin);
    observers_[record.kind].notify({record.kind, record.id, record, origin});
}

void ZVProfileStore::notifyRemoved(const ZVProfileRecord& record, ZVProfileOrigin origin) {
    observers_[record.kind].notify({record.kind, record.id, std::nullopt, origin});
}

} // namespace zv
