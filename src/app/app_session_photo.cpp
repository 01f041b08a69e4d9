#include "app/app_session.h"

#include "session/prefs/local_photo.h"

#include <QFileDialog>
#include <QImageReader>

namespace zv {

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
    if (!kept) return false;
    prefs.photoPath = kept;
    settingsState.photoImage = QImage(*kept);
    return true;
}

} // namespace zv
