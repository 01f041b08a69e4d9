#include "base/log/private_tmp.h"

#include "os/file_descriptor.h"
#include "os/files.h"

#include <QDir>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace zv::ZVPrivateTmp {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;

/// Whether the path itself, not what it may link to, has this file type and belongs to this user.
bool isOwn(const QString& path, mode_t type) {
    struct stat status{};
    return ::lstat(qUtf8Printable(path), &status) == 0 && (status.st_mode & S_IFMT) == type &&
           status.st_uid == ::geteuid();
}

os::FileDescriptor createAfresh(const char* path) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    os::FileDescriptor file(::open(path, kFlags, os::kPrivateFileMode));
    if (!file && errno == EEXIST && ::unlink(path) == 0) file.reset(::open(path, kFlags, os::kPrivateFileMode));
    return file;
}

bool hasEnded(pid_t process) {
    return ::kill(process, 0) != 0 && errno != EPERM;
}

} // namespace

bool ensureDir(const QString& dir) {
    // A trailing slash would make the system follow a link in the last place.
    const std::string path = QDir::cleanPath(dir).toStdString();
    struct stat status{};
    if (::lstat(path.c_str(), &status) != 0) {
        // Looked at again, since someone else may have been first to create it.
        if (os::createPrivateFolders(path) || ::lstat(path.c_str(), &status) != 0) return false;
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
    if ((status.st_mode & ACCESSPERMS) != kPrivateFolderMode) ::chmod(path.c_str(), kPrivateFolderMode);
    return true;
}

bool write(QByteArrayView bytes, const QString& path) {
    const std::string name = path.toStdString();
    os::FileDescriptor file = createAfresh(name.c_str());
    if (!file) return false;
    ::fchmod(file.get(), os::kPrivateFileMode);

    const bool written = !os::writeAll(file.get(), std::string_view(bytes.data(), std::size_t(bytes.size())));
    if (written && ::close(file.release()) == 0) return true;
    ::unlink(name.c_str());
    return false;
}

std::optional<pid_t> pid(const QString& name, const QString& prefix, const QString& suffix) {
    const QRegularExpression form(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + "([0-9]+)-[0-9]+" + QRegularExpression::escape(suffix)));
    const pid_t process = form.match(name).captured(1).toInt();
    return process >= 1 ? std::optional(process) : std::nullopt;
}

int sweep(const QString& dir, const QString& prefix, const QString& suffix, bool mine, bool dead) {
    if (!isOwn(QDir::cleanPath(dir), S_IFDIR)) return 0;
    const QDir folder(dir);
    int deleted = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        const auto process = pid(name, prefix, suffix);
        if (!process) continue;
        const bool stale = *process == ::getpid() ? mine : dead && hasEnded(*process);
        const QString path = folder.filePath(name);
        if (stale && isOwn(path, S_IFREG) && ::unlink(qUtf8Printable(path)) == 0) ++deleted;
    }
    ::rmdir(qUtf8Printable(dir));
    return deleted;
}

} // namespace zv::ZVPrivateTmp
