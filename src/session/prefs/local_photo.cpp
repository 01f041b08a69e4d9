#include "session/prefs/local_photo.h"

#include "os/files.h"
#include "os/folders.h"
#include "runtime/resources.h"

#include <QFileInfo>

#include <system_error>

namespace zv {

LocalPhotoFiles::LocalPhotoFiles(std::optional<std::filesystem::path> folder)
    : folder_(folder ? *folder : os::folder(os::Folder::data) / "ZOLVANE Doveda") {}

std::optional<QByteArray> LocalPhotoFiles::load(const std::optional<QString>& path) {
    if (!path) return std::nullopt;
    const auto content = os::readStoredFile(toPath(*path), kMaxPhotoBytes);
    if (!content) return std::nullopt;
    return QByteArray::fromStdString(*content);
}

std::optional<QString> LocalPhotoFiles::save(const QByteArray& data) const {
    const auto target = folder_ / "photo.jpg";
    if (os::writeFileAtomically(target, std::string_view(data.constData(), data.size()))) return std::nullopt;
    return fromPath(target);
}

std::optional<QString> LocalPhotoFiles::adopt(const QString& picked) const {
    const QString extension = QFileInfo(picked).suffix();
    const auto target = folder_ / toPath("photo." + (extension.isEmpty() ? QString("png") : extension));
    // Read whole before anything is replaced: the picked file may be the stored photo itself.
    const auto content = os::readStoredFile(toPath(picked), kMaxPhotoBytes);
    if (!content) return std::nullopt;
    if (os::writeFileAtomically(target, *content)) return std::nullopt;
    return fromPath(target);
}

void LocalPhotoFiles::remove(const std::optional<QString>& path) {
    if (!path) return;
    std::error_code ignored;
    std::filesystem::remove(toPath(*path), ignored);
}

} // namespace zv
