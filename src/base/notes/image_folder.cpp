#include "base/notes/image_folder.h"

#include "base/log/private_tmp.h"
#include "base/notes/image_prep.h"
#include "os/file_descriptor.h"
#include "os/files.h"
#include "runtime/json.h"
#include "runtime/resources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>

#include <cstdio>
#include <utility>

namespace zv {
namespace {

using Meta = ImageFolder::Meta;

QByteArray encodeMeta(const Meta& meta) {
    return dumpJson({{"v", Meta::version},
                     {"sha", meta.sha},
                     {"size", meta.size},
                     {"mime", meta.mime},
                     {"w", meta.width},
                     {"h", meta.height}});
}

std::optional<int> intMember(const Json& object, const char* key) {
    const auto value = jsonInteger(object, key);
    return value && std::in_range<int>(*value) ? std::optional(int(*value)) : std::nullopt;
}

std::optional<Meta> decodeMeta(const QByteArray& bytes) {
    const Json stored = parseJson(bytes).value_or(Json());
    const bool knownVersion = jsonMember(stored, "v").is_null() || jsonInteger(stored, "v") == Meta::version;
    const auto sha = jsonText(stored, "sha");
    const auto size = intMember(stored, "size");
    const auto mime = jsonText(stored, "mime");
    const auto width = intMember(stored, "w");
    const auto height = intMember(stored, "h");
    if (!knownVersion || !sha || !size || !mime || !width || !height) return std::nullopt;
    return Meta{*sha, *size, *mime, *width, *height};
}

mode_t fileMode(bool isPrivate) {
    return isPrivate ? os::kPrivateFileMode : os::kPublicFileMode;
}

} // namespace

ImageFolder::ImageFolder(const QString& dir, bool isPrivate) : dir_(QDir::cleanPath(dir)), isPrivate_(isPrivate) {
    std::ignore = isUsable();
}

bool ImageFolder::isUsable() const {
    return isPrivate_ ? ZVPrivateTmp::ensureDir(dir_) : QDir().mkpath(dir_);
}

QString ImageFolder::file(const Meta& meta) const {
    return dir_ + '/' + meta.sha + (meta.mime == kPngMime ? ".png" : ".jpg");
}

bool ImageFolder::hasFile(const Meta& meta) const {
    return isUsable() && QFileInfo(file(meta)).isFile();
}

std::optional<QByteArray> ImageFolder::readFile(const Meta& meta) const {
    return read(file(meta));
}

bool ImageFolder::writeFile(const Meta& meta, const QByteArray& bytes) const {
    return write(file(meta), bytes);
}

std::optional<Meta> ImageFolder::readMeta(const QString& id) const {
    const auto bytes = isImageId(id) ? read(metaFile(id)) : std::nullopt;
    const auto meta = bytes ? decodeMeta(*bytes) : std::nullopt;
    return meta && meta->sha == id ? meta : std::nullopt;
}

bool ImageFolder::writeMeta(const Meta& meta) const {
    // An offer that is repeated should not cost a trip to the disk each time.
    const QByteArray encoded = encodeMeta(meta);
    return read(metaFile(meta.sha)) == encoded || write(metaFile(meta.sha), encoded);
}

std::optional<Meta> ImageFolder::completeImage(const QString& id) const {
    const auto meta = readMeta(id);
    return meta && hasFile(*meta) ? meta : std::nullopt;
}

bool ImageFolder::writePrivately(const Meta& meta, const QByteArray& bytes) const {
    if (!isUsable() || !ZVPrivateTmp::write(bytes, file(meta))) return false;
    if (ZVPrivateTmp::write(encodeMeta(meta), metaFile(meta.sha))) return true;
    removeImage(meta);
    return false;
}

void ImageFolder::removeImage(const Meta& meta) const {
    remove(file(meta));
}

std::int64_t ImageFolder::partSize(const QString& id) const {
    const QFileInfo part(partFile(id));
    return isUsable() && part.isFile() ? part.size() : 0;
}

QByteArray ImageFolder::readPart(const QString& id) const {
    return read(partFile(id)).value_or(QByteArray());
}

bool ImageFolder::appendToPart(const QString& id, const QByteArray& bytes) const {
    if (!isUsable()) return false;
    const os::FileDescriptor part(::open(qUtf8Printable(partFile(id)),
                                         O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, fileMode(isPrivate_)));
    return part && !os::writeAll(part.get(), bytes.toStdString());
}

bool ImageFolder::movePartIntoPlace(const Meta& meta) const {
    return isUsable() && std::rename(qUtf8Printable(partFile(meta.sha)), qUtf8Printable(file(meta))) == 0;
}

void ImageFolder::removePart(const QString& id) const {
    remove(partFile(id));
}

ImageFolder::Usage ImageFolder::usage() const {
    Usage used;
    if (!isUsable()) return used;
    for (const QFileInfo& entry :
         QDir(dir_).entryInfoList({"*.jpg", "*.png", "*.part"}, QDir::Files | QDir::CaseSensitive)) {
        ++used.count;
        used.bytes += entry.size();
    }
    return used;
}

void ImageFolder::wipe() const {
    if (!isUsable()) return;
    std::error_code ignored;
    std::filesystem::remove_all(toPath(dir_), ignored);
    std::ignore = isUsable();
}

std::optional<QByteArray> ImageFolder::read(const QString& path) const {
    const auto content = isUsable() ? os::readStoredFile(toPath(path), maxFileBytes) : std::nullopt;
    return content ? std::optional(QByteArray::fromStdString(*content)) : std::nullopt;
}

bool ImageFolder::write(const QString& path, const QByteArray& bytes) const {
    return isUsable() && !os::writeFileAtomically(toPath(path), bytes.toStdString(), fileMode(isPrivate_));
}

void ImageFolder::remove(const QString& path) const {
    if (isUsable()) QFile::remove(path);
}

} // namespace zv
