#pragma once

/// What profile.json holds. An account's stash has the same form.

#include "services/profile/store/profile_record.h"

#include <map>
#include <optional>
#include <vector>

namespace zv {

/// A record with the marks that steer its upload.
struct ProfileEntry {
    ZVProfileRecord record;
    bool dirty = false;          ///< It has a local change that the service has not accepted.
    bool tooLarge = false;       ///< The service refused that change for its size; the next one clears this.
    std::int64_t ver = 0;        ///< Counts its changes in this store.
    std::int64_t q = 0;          ///< Its place in the upload queue.
    std::optional<QString> acct; ///< Its account; none for what was made while nobody was signed in.

    [[nodiscard]] bool isQueued() const { return dirty && !tooLarge; }

    [[nodiscard]] static ProfileEntry decode(JsonRecord record);
    [[nodiscard]] Json json() const;
    bool operator==(const ProfileEntry&) const = default;
};

[[nodiscard]] Json profileEntriesJson(const std::vector<ProfileEntry>& entries);

struct ProfileFile {
    using Baseline = std::map<QString, QByteArray>;

    std::int64_t v = 1;  ///< The format's version: carried along, never examined.
    std::int64_t av = 1; ///< The version of the entries' account tags.
    std::optional<QString> account;
    std::optional<QString> cursor; ///< Where the next pull goes on.
    std::optional<Baseline> base;  ///< The settings as they were at the last sign-out.
    std::int64_t qseq = 0;         ///< The last queue number handed out.
    std::vector<ProfileEntry> entries;
    bool sealRepull = false;          ///< Sealed records were passed over for want of the key.
    std::optional<QString> sealedKey; ///< The key under which the sealed kind was last queued.

    /// A file from before the account tags gets them here.
    [[nodiscard]] static ProfileFile decode(JsonRecord record);
    [[nodiscard]] Json json() const;
};

} // namespace zv
