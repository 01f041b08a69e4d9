#pragma once

/// The performer's photo kept on this computer, in "ZOLVANE Doveda" of the user's data folder: the one the
/// account tab saves while nobody is signed in ("photo.jpg"), and the one picked in the settings window
/// ("photo." and the picked file's extension). The caller keeps the path in use in the preferences.
/// Main thread; the files are small.

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>

namespace zv {

class LocalPhotoFiles {
public:
    /// The folder of the photos; the default is the one in the user's data folder.
    explicit LocalPhotoFiles(std::optional<std::filesystem::path> folder = std::nullopt);

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

    /// The content of the photo at `path`; none without a path or when it cannot be read.
    [[nodiscard]] static std::optional<QByteArray> load(const std::optional<QString>& path);

    /// Replaces "photo.jpg" whole; its path, or none when it could not be written, which leaves the old one.
    [[nodiscard]] std::optional<QString> save(const QByteArray& data) const;

    /// Copies a picked file in as "photo.<extension>" ("png" without one). The copy replaces the old file only
    /// once it is whole, so a failed copy, or picking the stored photo itself, keeps the photo.
    [[nodiscard]] std::optional<QString> adopt(const QString& picked) const;

    /// Deletes the photo at `path`; a failure is of no consequence.
    static void remove(const std::optional<QString>& path);

private:
    std::filesystem::path folder_;
};

} // namespace zv
