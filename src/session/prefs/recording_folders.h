#pragma once

/// Where the blackbox's recordings go, and what is known of that place. Nothing is kept here: each answer comes
/// from the file system, by calls that block. An absent folder stands for the default one.

#include "base/status/disk_report.h"
#include "runtime/json.h"
#include "session/prefs/volume_traits.h"

#include <exception>
#include <functional>
#include <vector>

namespace zv {

class SessionModel;

/// A folder that the performer chose. It is known by its path alone, so one that is moved counts as unavailable.
struct RecordingFolder {
    QString path;

    [[nodiscard]] Json toJson() const { return {{"path", path}}; }
    [[nodiscard]] static std::optional<RecordingFolder> fromJson(const Json& stored);

    bool operator==(const RecordingFolder&) const = default;
};

/// Why a place cannot take recordings; the settings word it.
struct RecordingFolderError : std::exception {
    enum Kind { network, notWritable, notOwn };

    Kind kind;

    RecordingFolderError(Kind failure) : kind(failure) {}
    [[nodiscard]] const char* what() const noexcept override {
        constexpr const char* kNames[] = {"network", "notWritable", "notOwn"};
        return kNames[kind];
    }

    bool operator==(const RecordingFolderError& other) const { return kind == other.kind; }
};

struct RecordingFolderStatus {
    QString path;
    bool custom = false;
    bool available = false;
    QString volume;
    std::optional<QString> cloud; ///< the service that synchronises it
    bool unencrypted = false;     ///< on an external volume that is known not to be encrypted

    /// "Studio › … › Music › Takes"
    [[nodiscard]] QString breadcrumbs() const;

    bool operator==(const RecordingFolderStatus&) const = default;
};

namespace RecordingFolders {

using Choice = std::optional<RecordingFolder>;
using TraitsReader = std::function<std::optional<VolumeTraits>(const QString& path)>;

inline constexpr const char* ownName = "Vantrell Blackbox";
inline constexpr std::size_t maxPrevious = 3;

[[nodiscard]] QString defaultPath();

/// Makes our own private folder inside a chosen place; none when the place is the default folder.
/// Throws `RecordingFolderError`.
[[nodiscard]] Choice make(const QString& place, const TraitsReader& traits = VolumeTraits::of);

[[nodiscard]] bool inTrash(const QString& path);
/// Whether recordings can be written there now.
[[nodiscard]] bool available(const QString& path);
/// Also true of a folder that cannot be read: its drive may only be unplugged.
[[nodiscard]] bool mayHoldTakes(const QString& path);

/// The earlier folders that the engine must go on looking after when the choice changes, newest first.
[[nodiscard]] std::vector<RecordingFolder> previous(std::vector<RecordingFolder> stored, const Choice& from,
                                                    const Choice& to);

[[nodiscard]] std::optional<QString> cloudService(const QString& path, const QString& home);
[[nodiscard]] RecordingFolderStatus status(const Choice& folder, const QString& home,
                                           const TraitsReader& traits = VolumeTraits::of);
[[nodiscard]] ZVDiskReport disk(const Choice& folder, const QString& home,
                                const ZVDiskReport::SpaceReader& read = ZVDiskSpace::read);

} // namespace RecordingFolders

/// Makes the model's disk report follow whichever folder `folder` names, now and at each `refreshDisk`.
void watchDisk(SessionModel& model, QString home, std::function<RecordingFolders::Choice()> folder,
               ZVDiskReport::SpaceReader read = ZVDiskSpace::read);

} // namespace zv
