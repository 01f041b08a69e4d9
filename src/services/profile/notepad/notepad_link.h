#pragma once

#include "services/profile/settings/settings_link.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zv {

/// Keeps each notepad of a host in one sealed profile record, with its images.
///
/// It rides on a settings link, which must outlive it: it uses that one's synchroniser, and uploads only while
/// that one is active. While the seal has neither a key nor leave to go without, it waits. Main thread only.
class ZVNotepadProfileLink {
public:
    /// Whoever keeps the notepads, each under a key.
    struct Host {
        /// By SHA; see `ZVProfileBlobs::Host`.
        struct Images {
            std::function<bool(const QString&)> has;
            std::function<std::optional<QByteArray>(const QString&)> read;
            std::function<bool(const ZVProfileBlobs::Ref&, const QByteArray&)> store;
            std::function<bool()> allowed;
        };

        std::function<QStringList()> keys;
        /// Tab and content lines; none when there is no such notepad.
        std::function<std::optional<QString>(const QString& key)> read;
        /// Replaces the notepad.
        std::function<void(const QString& key, const QByteArray& document)> store;
        std::optional<Images> images; ///< Without them, no image travels.
    };

    ZVNotepadProfileLink(ZVProfileSettingsLink& link, Host host, std::shared_ptr<ZVSealKeyStore> keys,
                         double delaySeconds, ZVAccountClock& clock);

    [[nodiscard]] ZVProfileSettingsLink& link() const { return link_; }
    /// None while the link waits for the seal key.
    [[nodiscard]] std::optional<QString> recordID(const QString& key) const;

    /// The newest text of each notepad is queued once the changes have paused for the delay.
    void localChanged(const QString& key, const QString& raw);
    /// Queues it now.
    void flush();
    /// Brings all notepads and records in step. Runs by itself after each activation, and when the key arrives.
    void reconcile();

private:
    /// The records that hold one notepad.
    struct Copies {
        std::optional<ZVProfileRecord> current;
        std::optional<ZVProfileRecord> unsealed; ///< From before the seal, under the id that anyone can work out.
    };

    void attachImages(const Host::Images& images);
    void applyRemote(const ZVProfileRecord& record);
    [[nodiscard]] std::map<QString, Copies> copiesByKey() const;
    void reconcileNotepad(const QString& key, const Copies& copies);
    [[nodiscard]] std::optional<QByteArray> localDocument(const QString& key) const;
    /// Gives the host whatever `remote` adds to `local`, and returns the two as one document.
    QByteArray mergeIntoHost(const QString& key, const std::optional<QByteArray>& local, const QByteArray& remote);
    /// Whether the key's current record holds the document afterwards.
    bool push(const QString& key, const QByteArray& document);
    void retire(const ZVProfileRecord& unsealed);

    ZVProfileSettingsLink& link_;
    Host host_;
    double delaySeconds_;
    ZVAccountClock& clock_;
    std::shared_ptr<ZVProfileSeal> seal_;

    std::map<QString, QString> pending_; ///< Raw text by key.
    bool applying_ = false;              ///< Changes reported now are the echo of a record from the service.
    Timer timer_;
    ZVProfileObservation observation_;
    Lifetime lifetime_;
};

} // namespace zv
