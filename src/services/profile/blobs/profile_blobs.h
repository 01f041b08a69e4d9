#pragma once

#include "services/profile/blobs/blob_index.h"
#include "services/profile/client/profile_access.h"
#include "services/profile/client/profile_client.h"
#include "services/profile/seal/profile_seal.h"
#include "services/profile/store/profile_store.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zv {

/// Moves the images that records of one kind refer to between the application and the service. Main thread only.
///
/// The host knows an image by the SHA of its plain bytes. On the service it has that same name or,
/// under a seal, the SHA of its sealed copy.
class ZVProfileBlobs {
public:
    /// Only `sha` is interpreted here; the rest goes back to the host with the downloaded bytes.
    struct Ref {
        QString sha;
        QString mime;
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t bytes = 0;

        bool operator==(const Ref&) const = default;
    };

    /// The application's side.
    struct Host {
        QString kind;
        std::function<std::vector<Ref>(const QByteArray& payload)> refs;
        std::function<bool(const QString& sha)> has;
        std::function<std::optional<QByteArray>(const QString& sha)> read;
        /// Says whether it kept the bytes, which have been checked against the SHA.
        std::function<bool(const Ref&, const QByteArray&)> store;
        /// Asked before a pass, and again before each transfer.
        std::function<bool()> canTransfer;
    };

    /// `seal` may be null.
    ZVProfileBlobs(Host host, std::filesystem::path indexURL, LogLine log, std::shared_ptr<ZVProfileSeal> seal);

    /// The images still in use that the service refused for their size.
    [[nodiscard]] const std::set<QString>& tooLargeNow() const { return tooLargeNow_; }

    /// Downloads what the host lacks, uploads what the service lacks, and deletes there what is no longer in use.
    /// One request at a time; the first error ends it. The store and the client must outlive the task.
    Task<> run(ProfileAccess access, const ZVProfileStore& store, const ZVProfileClient& client);

private:
    /// What one run works from, taken at its start.
    struct Pass {
        ProfileAccess access;
        const ZVProfileClient& client;
        std::optional<ZVSealKey> key;      ///< None when images travel as they are.
        std::map<QString, Ref> referenced; ///< By plain SHA.
        std::set<QString> settled;         ///< Those in records that the service has accepted.
        bool hasPendingRecord = false;
    };

    struct Upload {
        QString sha;
        QString name; ///< On the service.
    };

    void gatherReferences(Pass& pass, const ZVProfileStore& store) const;
    [[nodiscard]] std::optional<QString> sealedName(const Pass& pass, const QString& sha) const;

    Task<> download(const Pass& pass, Ref ref);

    [[nodiscard]] std::vector<Upload> uploadCandidates(const Pass& pass);
    Task<> uploadMissing(const Pass& pass, std::vector<Upload> chunk);
    [[nodiscard]] std::optional<QByteArray> bytesToUpload(const Pass& pass, const Upload& image) const;
    Task<> upload(const Pass& pass, Upload image);

    [[nodiscard]] std::set<QString> unusedNames(const Pass& pass) const;
    Task<> deleteFromService(const Pass& pass, QString name);

    Host host_;
    ProfileBlobIndex index_;
    LogLine log_;
    std::shared_ptr<ZVProfileSeal> seal_;
    std::set<QString> rejected_; ///< Not offered to the service again.
    std::set<QString> tooLargeNow_;
};

} // namespace zv
