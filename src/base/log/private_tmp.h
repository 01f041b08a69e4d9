#pragma once

#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

#include <optional>

/// Folders and files that only this user can read, made without being fooled by a symbolic link or by
/// something that another user planted at the path. Any thread.
namespace zv::ZVPrivateTmp {

/// True when the path is afterwards a real folder of this user's with mode 0700.
[[nodiscard]] bool ensureDir(const QString& dir);

/// Creates the file afresh with mode 0600, in place of whatever had its name. On failure nothing is left.
[[nodiscard]] bool write(QByteArrayView bytes, const QString& path);

/// The process that owns a file named "<prefix><pid>-<number><suffix>".
[[nodiscard]] std::optional<pid_t> pid(const QString& name, const QString& prefix, const QString& suffix);

/// Deletes such files of this process (`mine`) and of ended ones (`dead`), then the folder if that
/// empties it. Returns how many files went.
int sweep(const QString& dir, const QString& prefix, const QString& suffix, bool mine, bool dead);

} // namespace zv::ZVPrivateTmp
