#include "services/profile/blobs/blob_index.h"

#include "runtime/json.h"
#include "services/profile/client/profile_client.h"

#include <tuple>

namespace zv {

ProfileBlobIndex::ProfileBlobIndex(std::filesystem::path url) : url_(std::move(url)) {
    const Json file = readJsonFile(url_).value_or(Json());
    const auto names = jsonTexts(file, "shas");
    if (!names) return;

    knownAccount_ = jsonText(file, "account");
    for (const QString& name : *names) {
        if (ZVProfileClient::validSHA(name)) known_.insert(name);
    }
}

void ProfileBlobIndex::bind(const QString& account) {
    if (knownAccount_ == account) return;
    knownAccount_ = account;
    known_.clear();
    save();
}

void ProfileBlobIndex::add(const QString& name) {
    if (known_.insert(name).second) save();
}

void ProfileBlobIndex::remove(const QString& name) {
    if (known_.erase(name) > 0) save();
}

void ProfileBlobIndex::save() const {
    Json file = {{"shas", known_}};
    if (knownAccount_) file["account"] = *knownAccount_;
    std::ignore = writeJsonFile(url_, file);
}

} // namespace zv
