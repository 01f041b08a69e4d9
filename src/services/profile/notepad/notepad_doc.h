#pragma once

/// A notepad as the payload of one profile record. Pure; any thread. Nothing fails: a line that fits no rule is
/// dropped.
///
///     V 1                    the version
///     P my\snotes            the notepad's key, escaped
///     T 3 7 1 0 Verse one    a tab: id, name clock, visible, closed, name
///     I 3 12 0 72            the tab's content, in the shared notebook's state lines: insertions (I),
///     X 3 12                 deletions (X), images (B), marks (M) and styles (S)
///
/// Content lines are only ever added, so two versions of a notepad merge as sets of lines.

#include "services/profile/blobs/profile_blobs.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zv::ZVNotepadDoc {

inline constexpr const char* kind = "notepad.doc";
inline constexpr int version = 1;
/// What the format declares for an encoded document; nothing here enforces it.
inline constexpr qsizetype maxBytes = 2 * 1024 * 1024;

struct Tab {
    std::uint64_t id = 0;
    std::uint64_t nlam = 0; ///< The name's logical clock: of two names, that with the larger one wins.
    bool vis = true;
    bool closed = false;
    QString name; ///< Without line breaks.

    /// Takes in another version of this tab. Ties, and the visibility, go to this one; closed stays closed.
    void absorb(const Tab& other);
    bool operator==(const Tab&) const = default;
};

struct Parsed {
    QString key;
    std::map<std::uint64_t, Tab> tabs;
    std::vector<std::uint64_t> order; ///< The tabs' ids by first appearance.
    /// Content lines by tab id, each once. Those without a tab are not written.
    std::map<std::uint64_t, QStringList> other;
    std::int64_t version = ZVNotepadDoc::version;

    /// Adds the tab, or lets the one with its id absorb it.
    void add(const Tab& tab);
    [[nodiscard]] QStringList linesOf(std::uint64_t tabId) const;
    bool operator==(const Parsed&) const = default;
};

/// The id of the notepad's record while records are not sealed.
[[nodiscard]] QString id(const QString& key);

[[nodiscard]] Parsed parse(const QString& text);
[[nodiscard]] Parsed parse(const QByteArray& document);
/// Tabs by ascending id, and in each an insertion after the one that it follows.
[[nodiscard]] QByteArray encode(const Parsed& document);
/// Raw lines as a document under this key; none when they hold no tab.
[[nodiscard]] std::optional<QByteArray> payload(const QString& raw, const QString& key);

/// Loses no tab and no line of either side.
[[nodiscard]] QByteArray merge(const QByteArray& local, const QByteArray& remote);
/// Whether `whole` already holds everything in `part`. Keys and visibility do not count.
[[nodiscard]] bool covers(const QByteArray& whole, const QByteArray& part);
/// The images that the document still shows, once for each place.
[[nodiscard]] std::vector<ZVProfileBlobs::Ref> images(const QByteArray& document);
/// Whether any inserted character is not deleted.
[[nodiscard]] bool hasText(const QString& raw);

} // namespace zv::ZVNotepadDoc
