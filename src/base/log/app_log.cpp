#include "base/log/app_log.h"

#include "base/log/private_tmp.h"
#include "os/files.h"
#include "os/folders.h"
#include "os/log_text.h"
#include "runtime/resources.h"
#include "runtime/text.h"

#include <QDateTime>
#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zv::ZVAppLog {
namespace {

struct LogFile {
    QString path;
    std::int64_t modified; ///< whole seconds
    std::int64_t size;
};

bool standardErrorGoesUnread() {
    struct stat status{};
    return !::isatty(STDERR_FILENO) && ::fstat(STDERR_FILENO, &status) == 0 && S_ISCHR(status.st_mode);
}

std::vector<LogFile> logsOldestFirst(const QDir& folder, const QString& role, const QString& keep) {
    std::vector<LogFile> logs;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Unsorted)) {
        const QString path = folder.filePath(name);
        if (!name.startsWith(role + '-') || !name.endsWith(".log") || path == keep) continue;
        struct stat status{};
        if (::lstat(qUtf8Printable(path), &status) == 0 && S_ISREG(status.st_mode)) {
            logs.push_back({path, status.st_mtim.tv_sec, status.st_size});
        }
    }
    std::ranges::stable_sort(logs, {}, &LogFile::modified);
    return logs;
}

/// Points both streams at the log, or says why they stay where they are.
std::optional<std::string> pointStandardStreamsAt(const QString& path) {
    os::AppendFile opened = os::openLogForAppending(toPath(path));
    if (!opened.file) return std::move(opened.refusal);
    ::dup2(opened.file.get(), STDOUT_FILENO);
    ::dup2(opened.file.get(), STDERR_FILENO);
    // Started with a standard stream closed, the log took its number: that one is the stream now, and stays open.
    if (opened.file.get() <= STDERR_FILENO) static_cast<void>(opened.file.release());
    // With a buffer of its own, or a stream that has been written to before would go on gathering lines.
    static char lineBuffer[BUFSIZ];
    std::setvbuf(stdout, lineBuffer, _IOLBF, sizeof lineBuffer);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return std::nullopt;
}

void writeToolkitMessage(QtMsgType /*type*/, const QMessageLogContext& context, const QString& text) {
    const bool named = context.category != nullptr && std::strcmp(context.category, "default") != 0;
    line(named ? QString::fromUtf8(context.category) + ": " + text : text);
}

} // namespace

QString defaultDir() {
    return fromPath(os::folder(os::Folder::logs) / "ZOLVANE");
}

QString fileName(const QString& role, double now) {
    return role + QDateTime::fromSecsSinceEpoch(qint64(now)).toString("-yyyyMMdd-HHmmss") + ".log";
}

std::optional<QString> redirect(const QString& role, const QString& dir, bool force, double now) {
    if (!force && !standardErrorGoesUnread()) return std::nullopt;
    if (!ZVPrivateTmp::ensureDir(dir)) return std::nullopt;

    QString path = QDir(dir).filePath(fileName(role, now));
    sweep(dir, role, path, now);
    if (const std::optional<std::string> refusal = pointStandardStreamsAt(path)) {
        line("журнал " + path + ": " + fromUtf8(*refusal) + " — его нет, строки идут в стандартный поток ошибок");
        return std::nullopt;
    }
    line(role + " pid " + QString::number(::getpid()) + ", журнал " + path);
    return path;
}

int sweep(const QString& dir, const QString& role, const QString& keep, double now) {
    const std::vector<LogFile> logs = logsOldestFirst(QDir(dir), role, keep);
    std::int64_t totalBytes = 0;
    for (const LogFile& log : logs) totalBytes += log.size;

    int deleted = 0;
    for (const LogFile& log : logs) {
        if (now - double(log.modified) <= keepSeconds && totalBytes <= maxTotalBytes) break;
        ::unlink(qUtf8Printable(log.path));
        totalBytes -= log.size;
        ++deleted;
    }
    return deleted;
}

void takeToolkitMessages() {
    qInstallMessageHandler(writeToolkitMessage);
}

void line(const QString& text) {
    const QString stamp = '[' + QTime::currentTime().toString("HH:mm:ss.zzz") + "] ";
    std::ignore = os::writeAll(STDERR_FILENO, stamp.toStdString() + os::loggable(text.toStdString()) + '\n');
}

} // namespace zv::ZVAppLog
