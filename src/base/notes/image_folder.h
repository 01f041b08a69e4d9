#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace zv {

/// The files of a session's note images: "<id>.jpg" or "<id>.png", its description "<id>.json", and
/// "<id>.part" while it arrives. It keeps no state, so any thread may use it.
///
/// A private folder has a fixed name in a place that others can write to. It is checked at every use, and
/// while a link or another user's folder has that name, nothing is read, written or deleted there.
class ImageFolder {
public:
    struct Meta {
        static constexpr int version = 1;

        QString sha;
        int size = 0;
        QString mime;
        int width = 0;
        int height = 0;
    };

    struct Usage {
        int count = 0;
        std::int64_t bytes = 0;
    };

    /// The longest file read here: the largest image the notepad takes.
    static constexpr int maxFileBytes = 32 * 1024 * 1024;

    ImageFolder(const QString& dir, bool isPrivate);

    /// Makes the folder if it is missing.
    [[nodiscard]] bool isUsable() const;

    [[nodiscard]] QString file(const Meta& meta) const;
    [[nodiscard]] bool hasFile(const Meta& meta) const;
    [[nodiscard]] std::optional<QByteArray> readFile(const Meta& meta) const;
    [[nodiscard]] bool writeFile(const Meta& meta, const QByteArray& bytes) const;

    /// None also for a description of another version or another id.
    [[nodiscard]] std::optional<Meta> readMeta(const QString& id) const;
    [[nodiscard]] bool writeMeta(const Meta& meta) const;

    /// The description of an image whose file is here too.
    [[nodiscard]] std::optional<Meta> completeImage(const QString& id) const;

    /// Writes image and description for this user only, in any kind of folder; both or neither.
    [[nodiscard]] bool writePrivately(const Meta& meta, const QByteArray& bytes) const;
    void removeImage(const Meta& meta) const;

    /// 0 when there is none.
    [[nodiscard]] std::int64_t partSize(const QString& id) const;
    [[nodiscard]] QByteArray readPart(const QString& id) const;
    [[nodiscard]] bool appendToPart(const QString& id, const QByteArray& bytes) const;
    [[nodiscard]] bool movePartIntoPlace(const Meta& meta) const;
    void removePart(const QString& id) const;

    /// Of the images and the partial files.
    [[nodiscard]] Usage usage() const;

    /// Leaves the folder empty. Links in it are removed, never followed.
    void wipe() const;

private:
    [[nodiscard]] QString metaFile(const QString& id) const { return dir_ + '/' + id + ".json"; }
    [[nodiscard]] QString partFile(const QString& id) const { return dir_ + '/' + id + ".part"; }
    [[nodiscard]] std::optional<QByteArray> read(const QString& path) const;
    [[nodiscard]] bool write(const QString& path, const QByteArray& bytes) const;
    void remove(const QString& path) const;

    QString dir_;
    bool isPrivate_;
};

} // namespace zv
