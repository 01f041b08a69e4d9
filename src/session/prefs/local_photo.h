#pragma once

/// The performer's photo kept on this computer, in "ZOLVANE Doveda" of the user's data folder: the one the
/// account tab saves while nobody is signed in ("photo.jpg"), and the one picked in the settings window
/// ("photo." and the picked file's extension). The caller keeps the path in use in the preferences.
/// Main thread; the files are small. Only a plain file within `kMaxPhotoBytes` is read, so that a pipe picked or left
/// at a photo's name keeps nobody waiting and no huge file is read whole; a link is followed, as the user made it.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <optional>

namespace zv {

class LocalPhotoFiles {
public:
    /// Longer than any picture whose image the application would decode.
    static constexpr std::size_t kMaxPhotoBytes = 64 << 20;

    /// The folder of the photos; the default is the one in the user's data folder.
    explicit LocalPhotoFiles(std::optional<std::filesystem::path> folder = std::nullopt);

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

    /// The content of the photo at `path`; none without a path or when it cannot be read, with errno set: EFBIG for a
    /// file longer than `kMaxPhotoBytes`, EINVAL for one that is not a plain file.
    [[nodiscard]] static std::optional<QByteArray> load(const std::optional<QString>& path);

    /// Replaces "photo.jpg" whole; its path, or none when it could not be written, which leaves the old one.
    [[nodiscard]] std::optional<QString> save(const QByteArray& data) const;

    /// Copies a picked file in as "photo.<extension>" ("png" without one). The copy replaces the old file only
    /// once it is whole, so a failed copy, or picking the stored photo itself, keeps the photo. None when it is not
    /// copied, with errno set: as for `load` when the picked file was not read.
    [[nodiscard]] std::optional<QString> adopt(const QString& picked) const;

    /// Deletes the photo at `path`; a failure is of no consequence.
    static void remove(const std::optional<QString>& path);

private:
    std::filesystem::path folder_;
};

} // namespace zv
