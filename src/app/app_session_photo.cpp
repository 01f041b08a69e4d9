#include "app/app_session.h"

#include "os/files.h"
#include "session/prefs/local_photo.h"

#include <QFileDialog>
#include <QImage>
#include <QImageReader>

#include <cerrno>

namespace zv {
namespace {

/// What came of a photo, and why, from the errno of the read or write that failed.
QString photoFailure(const QString& what) {
    const int error = errno;
    if (error == EFBIG)
        return "photo: " + what + ", it is longer than " + QString::number(LocalPhotoFiles::kMaxPhotoBytes >> 20) +
               " MiB";
    if (error == EINVAL || error == EISDIR) return "photo: " + what + ", it is not a plain file";
    return "photo: " + what + ": " + QString::fromStdString(os::errorText(error));
}

} // namespace

void AppSession::attachLocalPhoto() {
    // While nobody is signed in, the account tab keeps its photo on this computer, as the settings window does.
    account->attachLocalPhoto(ZVAccountHub::LocalPhoto{
        .load = [this, alive = lifetime_.token()]() -> std::optional<QByteArray> {
            if (alive.expired()) return std::nullopt;
            const std::optional<QString> path = prefs.photoPath();
            std::optional<QByteArray> photo = LocalPhotoFiles::load(path);
            if (path && !photo) log(photoFailure("the stored one is not shown"));
            return photo;
        },
        .save =
            [this, alive = lifetime_.token()](const QByteArray& jpeg) {
                if (alive.expired()) return false;
                const std::optional<QString> saved = LocalPhotoFiles().save(jpeg);
                if (!saved) return false;
                prefs.photoPath = saved;
                settingsState.photoImage = QImage(*saved);
                return true;
            },
        .remove =
            [this, alive = lifetime_.token()] {
                if (alive.expired()) return;
                LocalPhotoFiles::remove(prefs.photoPath());
                prefs.photoPath = std::nullopt;
                settingsState.photoImage = QImage();
            },
    });
}

void AppSession::showStoredPhoto() {
    // Not by its name: a pipe left there would hold up the start for good.
    const std::optional<QString> path = prefs.photoPath();
    const std::optional<QByteArray> photo = LocalPhotoFiles::load(path);
    if (path && !photo) log(photoFailure("the stored one is not shown"));
    if (!photo) return;
    const QImage image = QImage::fromData(*photo);
    if (!image.isNull()) settingsState.photoImage = image;
}

void AppSession::pickPhoto() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) patterns << "*." + QString(format);
    QFileDialog dialog(mainWindow, QString(), QString(), "(" + patterns.join(' ') + ")");
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    adoptPhoto(dialog.selectedFiles().front());
}

bool AppSession::adoptPhoto(const QString& picked) {
    const std::optional<QString> kept = LocalPhotoFiles().adopt(picked);
    if (!kept) {
        log(photoFailure("the picked file is not kept"));
        return false;
    }
    prefs.photoPath = kept;
    settingsState.photoImage = QImage(*kept);
    return true;
}

} // namespace zv
