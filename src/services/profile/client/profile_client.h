#pragma once

#include "services/account/account_error.h"
#include "services/account/api_route.h"
#include "services/profile/store/profile_record.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace zv {

/// The profile API: one request for each operation, never repeated. Main thread only.
/// Operations take the access token first, and throw `ZVAccountError`.
class ZVProfileClient {
public:
    /// A local change, and the service's revision on which it was made.
    struct Outgoing {
        QString kind;
        QString id;
        ZVProfileApp app = ZVProfileApp::both;
        double updatedAt = 0;
        QByteArray payload;
        std::int64_t baseRev = 0;
    };

    struct Page {
        std::vector<ZVProfileRecord> items;
        std::optional<QString> next; ///< The cursor for the following request.
        bool more = false;
    };

    struct Stored {
        std::int64_t rev = 0;
        bool operator==(const Stored&) const = default;
    };
    /// The base revision is not the service's.
    struct Conflict {
        std::optional<ZVProfileRecord> current;
        bool operator==(const Conflict&) const = default;
    };
    struct TooLarge {
        bool operator==(const TooLarge&) const = default;
    };
    struct Deleted {
        bool operator==(const Deleted&) const = default;
    };
    struct Missing {
        bool operator==(const Missing&) const = default;
    };
    struct Failed {
        QString code;
        bool operator==(const Failed&) const = default;
    };

    using PutResult = std::variant<Stored, Conflict, TooLarge>;
    using DeleteResult = std::variant<Deleted, Missing, Conflict>;
    using BatchItem = std::variant<Stored, Conflict, Failed>;

    /// `tooLarge` is about the blob alone; `overQuota` about the account's space.
    enum class BlobPutResult { created, exists, hashMismatch, tooLarge, overQuota };

    static constexpr qsizetype kMaxHaveDigests = 500;
    /// The longest blob that `getBlob` takes in: a note's image, 24 MiB at most once prepared
    /// (`ZVImagePrep::resultLimit`), and its sealed copy a few bytes longer, with room to spare.
    static constexpr std::int64_t kMaxBlobBytes = std::int64_t{32} << 20;

    ZVProfileClient(std::shared_ptr<ZVApiRoute> route, LogLine log);
    ZVProfileClient(const QUrl& baseURL, std::optional<HttpSession> urlSession, LogLine log);

    [[nodiscard]] const QUrl& baseURL() const { return route_->primary(); }

    // Records. A kind or an id that is not safe in a path is an `invalidRequest`.

    Task<Page> list(QString access, std::optional<QString> since, int limit) const;
    Task<PutResult> put(QString access, Outgoing item) const;
    Task<DeleteResult> deleteItem(QString access, QString kind, QString id, std::int64_t baseRev) const;
    /// One answer for each item, in their order.
    Task<std::vector<BatchItem>> batch(QString access, std::vector<Outgoing> items) const;

    // Blobs, named by the SHA-256 of their bytes. Checking bytes against their name is the caller's job.

    /// 64 lower-case hexadecimal digits.
    [[nodiscard]] static bool validSHA(const QString& text);

    /// These two give none for a blob that the service does not have.
    Task<std::optional<QByteArray>> getBlob(QString access, QString sha) const;
    Task<std::optional<std::int64_t>> headBlob(QString access, QString sha) const;
    /// Gives those that the service lacks.
    Task<QStringList> have(QString access, QStringList shas) const;
    Task<BlobPutResult> putBlob(QString access, QString sha, QByteArray data) const;
    Task<> deleteBlob(QString access, QString sha) const;

private:
    struct Call {
        QByteArray method;
        QString path;
        QString detail; ///< Follows the path, but stays out of the log: an id, a digest, a query.
        std::optional<QByteArray> body;
        QByteArray contentType = "application/json";
        std::set<int> pass; ///< The failing statuses that the operation turns into results itself.
        std::int64_t maxResponseBytes = kDefaultMaxResponseBytes;
    };

    Task<HttpResponse> perform(QString access, Call call) const;

    std::shared_ptr<ZVApiRoute> route_;
    LogLine log_;
};

} // namespace zv
