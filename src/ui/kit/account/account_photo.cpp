#include "ui/kit/account/account_photo.h"

#include <QBuffer>

namespace zv {
namespace {

constexpr int kPhotoSide = 512;
constexpr int kJpegQuality = 88;

QImage decoded(const QByteArray& jpeg) {
    return QImage::fromData(jpeg);
}

QByteArray jpegOf(const QImage& picture) {
    const QImage square =
        picture.scaled(kPhotoSide, kPhotoSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QImage cut =
        square.copy((square.width() - kPhotoSide) / 2, (square.height() - kPhotoSide) / 2, kPhotoSide, kPhotoSide);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    cut.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", kJpegQuality);
    return jpeg;
}

} // namespace

AccountPhoto::AccountPhoto(ZVAccountSession& session, std::optional<ZVAvatarCache> cache)
    : session_(session), cache_(std::move(cache)) {
    // The signed-in user's avatar follows the session: a new user, or a new version, loads anew.
    follow_ = Observation([this] {
        const auto wanted = wantedAvatar();
        untracked([&] {
            if (wanted == avatarId_.peek()) return;
            if (!wanted) {
                avatar_ = QImage();
                avatarId_ = std::nullopt;
                return;
            }
            loadAvatar();
        });
    });
}

std::optional<AccountPhoto::AvatarId> AccountPhoto::wantedAvatar() const {
    const auto user = session_.user();
    if (!user || !user->avatar) return std::nullopt;
    return AvatarId{user->id, user->avatar->version};
}

QImage AccountPhoto::image() const {
    return session_.user() ? avatar_() : localImage_();
}

bool AccountPhoto::exists() const {
    return !image().isNull();
}

bool AccountPhoto::isEditable() const {
    return session_.user().has_value() || local_().has_value();
}

void AccountPhoto::attachLocal(LocalStore store) {
    const auto jpeg = store.load ? store.load() : std::nullopt;
    localImage_ = jpeg ? decoded(*jpeg) : QImage();
    local_ = std::move(store);
}

void AccountPhoto::loadAvatar() {
    const auto wanted = wantedAvatar();
    if (!wanted) return;
    if (const auto cached = cache_ ? cache_->read(wanted->user, wanted->version) : std::nullopt) {
        return showAvatar(*wanted, *cached);
    }
    download_.cancel();
    download_ = tasks_.start(download(*wanted));
}

void AccountPhoto::showAvatar(const AvatarId& id, const QByteArray& jpeg) {
    avatar_ = decoded(jpeg);
    avatarId_ = id;
}

Task<> AccountPhoto::download(AvatarId id) {
    try {
        const ZVAccountClient::Avatar fetched = co_await session_.fetchAvatar();
        if (wantedAvatar() != id) co_return; // another user, or another picture, by now
        if (cache_) cache_->write(fetched.jpeg, id.user, fetched.version);
        showAvatar(id, fetched.jpeg);
    } catch (const ZVAccountError&) {
        // The initials stand in; the next change of the session tries again.
    }
}

void AccountPhoto::save(const QImage& picture) {
    if (picture.isNull()) {
        problem = Problem::unreadable;
        return;
    }
    const QByteArray jpeg = jpegOf(picture);
    if (const auto user = session_.user()) {
        return changeAvatar(upload(user->id, jpeg), Problem::notSaved);
    }
    if (!local_.peek() || !local_.peek()->save || !local_.peek()->save(jpeg)) {
        problem = Problem::notSaved;
        return;
    }
    localImage_ = decoded(jpeg);
    problem = std::nullopt;
}

Task<> AccountPhoto::upload(QString user, QByteArray jpeg) {
    const std::int64_t version = co_await session_.putAvatar(jpeg);
    if (cache_) cache_->write(jpeg, user, version);
    if (session_.user() && session_.user()->id == user) showAvatar({user, version}, jpeg);
}

void AccountPhoto::remove() {
    if (session_.user()) {
        return changeAvatar(
            [](ZVAccountSession& session, std::optional<ZVAvatarCache> cache) -> Task<> {
                co_await session.deleteAvatar();
                if (cache) cache->clear();
            }(session_, cache_),
            Problem::notRemoved);
    }
    if (const auto& local = local_.peek(); local && local->remove) local->remove();
    localImage_ = QImage();
    problem = std::nullopt;
}

void AccountPhoto::changeAvatar(Task<> change, Problem onFailure) {
    tasks_.start(runChange(std::move(change), onFailure));
}

Task<> AccountPhoto::runChange(Task<> change, Problem onFailure) {
    busy = true;
    problem = std::nullopt;
    try {
        co_await change;
    } catch (const ZVAccountError&) {
        problem = onFailure;
    }
    busy = false;
}

} // namespace zv
