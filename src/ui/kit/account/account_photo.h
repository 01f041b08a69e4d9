#pragma once

#include "runtime/properties.h"
#include "services/account/account_session.h"
#include "services/account/avatar_cache.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <optional>

namespace zv {

/// The user's photo: the account's avatar while someone is signed in, else the one kept on this computer.
/// Main thread only.
class AccountPhoto {
    template <class T>
    using State = Published<T, AccountPhoto>;

public:
    /// Where the photo lives while nobody is signed in.
    struct LocalStore {
        std::function<std::optional<QByteArray>()> load;
        std::function<bool(const QByteArray& jpeg)> save;
        std::function<void()> remove;
    };

    enum class Problem { unreadable, clipboardEmpty, notSaved, notRemoved };

    /// The session must outlive it.
    AccountPhoto(ZVAccountSession& session, std::optional<ZVAvatarCache> cache);

    State<bool> busy; ///< The service is being told of a change.
    Observable<std::optional<Problem>> problem;

    /// Null when there is none.
    [[nodiscard]] QImage image() const;
    [[nodiscard]] bool exists() const;
    /// Whether there is anywhere to keep a photo.
    [[nodiscard]] bool isEditable() const;

    /// Shows what the store loads, at once.
    void attachLocal(LocalStore store);
    /// Shows the account's avatar as the session has it now: from the cache, else from the service.
    void loadAvatar();

    /// Takes a square picture.
    void save(const QImage& picture);
    void remove();

private:
    /// One picture of one user.
    struct AvatarId {
        QString user;
        std::int64_t version = 0;

        bool operator==(const AvatarId&) const = default;
    };

    [[nodiscard]] std::optional<AvatarId> wantedAvatar() const;
    void showAvatar(const AvatarId& id, const QByteArray& jpeg);
    Task<> download(AvatarId id);
    Task<> upload(QString user, QByteArray jpeg);
    void changeAvatar(Task<> change, Problem onFailure);
    Task<> runChange(Task<> change, Problem onFailure);

    ZVAccountSession& session_;
    std::optional<ZVAvatarCache> cache_;
    Observable<std::optional<LocalStore>> local_;
    Observable<QImage> localImage_;
    Observable<QImage> avatar_;
    Observable<std::optional<AvatarId>> avatarId_; ///< Whose picture `avatar_` is.
    Observation follow_;
    TaskHandle download_;
    TaskScope tasks_;
};

} // namespace zv
