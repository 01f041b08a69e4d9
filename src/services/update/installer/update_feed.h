#pragma once

/// The signed list of releases; docs/updates.md describes its format.

#include "runtime/json.h"

#include <stdexcept>
#include <vector>

namespace zv {

class UpdateError : public std::runtime_error {
public:
    static constexpr const char* domain = "com.vantrell.zolvane.update";

    enum class Code {
        sessionInProgress = 1,
        notInstalled = 2, ///< the program does not run from a per-user install
        noUpdate = 1001,
        badFeed = 1002,
        network = 2001,
        badPackage = 3001,
        disk = 4001,
        cancelled = 5001,
    };

    UpdateError(Code code, const QString& description) : std::runtime_error(description.toStdString()), code_(code) {}

    [[nodiscard]] Code code() const { return code_; }
    [[nodiscard]] QString description() const { return fromUtf8(what()); }

private:
    Code code_;
};

/// Whether `text` is a URL whose scheme is exactly "https" or "http".
[[nodiscard]] bool isWebAddress(const QString& text);
/// Whether `text` is a URL whose scheme is exactly "https".
[[nodiscard]] bool isSecureWebAddress(const QString& text);

/// Where the feed is and who signs it: two entries of the application's information.
struct UpdateFeedSource {
    static constexpr const char* kAddressEntry = "UpdateFeedURL";
    static constexpr const char* kKeyEntry = "UpdatePublicKey"; ///< Ed25519, in base64

    QString url;
    QByteArray publicKey;

    [[nodiscard]] static std::optional<UpdateFeedSource> from(const Json& info);
};

/// A file that a feed offers.
struct UpdatePackage {
    QString url; ///< https alone: the digest comes from the feed, but what is fetched in the clear is seen by all
    std::int64_t length = 0;
    QString sha256;                  ///< 64 hex digits, lower case
    std::int64_t unpackedLength = 0; ///< of an application's archive once decompressed; 0 for another file

    /// None unless the address, the length and the digest are all usable.
    [[nodiscard]] static std::optional<UpdatePackage> checked(const QString& url, std::int64_t length,
                                                              const QString& sha256);

    /// Whether `file` has this length and digest.
    [[nodiscard]] bool matches(const std::filesystem::path& file) const;

    bool operator==(const UpdatePackage&) const = default;
};

/// One release.
struct UpdateItem {
    QString displayVersion;
    QString version; ///< the build number, as text
    QString channel; ///< empty for a stable release
    std::optional<UpdatePackage> package;
    Json properties = Json::object(); ///< the whole item

    [[nodiscard]] std::int64_t build() const;
    [[nodiscard]] bool informationOnly() const { return !package; }
};

/// A signed feed, opened.
struct UpdateFeed {
    std::int64_t published = 0; ///< when it was signed, in seconds since 1970; 0 for a feed that does not say
    std::vector<UpdateItem> items;
};

/// The feed and its items, in order. Nothing is parsed before the signature has been checked. Throws `UpdateError`.
[[nodiscard]] UpdateFeed openUpdateFeed(const QByteArray& signedFeed, const QByteArray& publicKey);

/// The highest build above the running one, among the stable items and those on an allowed channel.
[[nodiscard]] std::optional<UpdateItem> bestUpdate(const std::vector<UpdateItem>& items, std::int64_t runningBuild,
                                                   const QStringList& allowedChannels);

} // namespace zv
