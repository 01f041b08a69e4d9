#pragma once

/// The notebook that producer and performer edit at the same time. Local edits queue protocol lines for the peer,
/// received lines merge in, and both sides end with the same tabs. docs/notebook.md has the line formats.
///
/// It has no lock of its own: callers hold the CONTROL lock. Positions count the visible Unicode scalars of a tab.
/// Edits return 0, or -1 when they are refused and nothing has changed.

#include "engine/notebook/tab.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {
namespace notebook {

/// What a received line waits for: a tab (character 0), or a character in a tab.
struct Awaited {
    Id tab = 0;
    Id character = 0;
    auto operator<=>(const Awaited&) const = default;
};

/// Received lines that refer to something that has not arrived, each filed under what it waits for, so that an
/// arrival takes again only the lines that waited for it.
struct PendingLines {
    struct Line {
        std::string text;
        Awaited awaited;
    };
    std::map<std::uint64_t, Line> byArrival;
    std::map<Awaited, std::vector<std::uint64_t>> byAwaited;
    std::size_t bytes = 0; ///< Of the lines with a line feed each.
    std::uint64_t nextArrival = 0;
};

} // namespace notebook

struct zv_nt {
    /// In a key of `zv_nt_find`: asks for a view in place of the tab.
    static constexpr std::uint64_t kViewBit = std::uint64_t{1} << 63;

    notebook::Role role = notebook::Role::performer;
    bool linked = false;
    std::uint64_t clock = 0;
    std::vector<zv_nt_tab> tabs; ///< By ascending id.
    notebook::Id shownTab = 0;   ///< The tab the producer shows.
    notebook::Id screenTab = 0;  ///< The tab the performer shows.
    zv_nt_tab view;

    std::string output;                      ///< Lines that wait to be sent.
    std::optional<std::size_t> presenceLine; ///< Where in `output` the waiting Y line begins.
    notebook::PendingLines pending;
    notebook::Awaited awaited;               ///< What the last line that could not apply yet waits for.
    std::vector<notebook::Awaited> arrivals; ///< What the last line that applied brought.

    bool versionSent = false;
    bool peerVersion2 = false;     ///< The peer has said "V 2" in this link.
    bool peerEverVersion2 = false; ///< It has in any link.

    std::uint64_t changes = 0; ///< Rises with every change that the application should redraw.
    std::uint64_t linesReceived = 0;
    std::uint64_t linesRefused = 0;
    std::uint64_t linesRefusedByRights = 0;
    std::uint64_t linesQueued = 0;
    std::uint64_t linesOverBounds = 0; ///< Received lines refused because the notebook was full.
    std::uint64_t linesRetried = 0;    ///< Waiting lines taken again, once something they waited for came.
    std::uint64_t editsOverBounds = 0; ///< Local edits refused for the same reason.
};

void zv_nt_init(zv_nt& book, notebook::Role role);

// The link.

/// Starts or ends a link. A new link begins with everything the peer may have missed.
void zv_nt_link(zv_nt& book, bool up);

/// Applies received lines. Returns how many applied, counting earlier ones that had to wait for them.
int zv_nt_rx(zv_nt& book, std::string_view lines);

/// The lines that wait to be sent; valid until the notebook is next changed.
[[nodiscard]] std::string_view zv_nt_out(const zv_nt& book);
void zv_nt_out_done(zv_nt& book, std::size_t bytesSent);

// Reading. Closed tabs are left out.

[[nodiscard]] std::size_t zv_nt_count(const zv_nt& book);
[[nodiscard]] const zv_nt_tab* zv_nt_at(const zv_nt& book, std::size_t position);

/// The tab with this id, or null. With `kViewBit` it gives a view of the tab's formats, and for that bit alone the
/// version marker; each view replaces the one before.
[[nodiscard]] const zv_nt_tab* zv_nt_find(zv_nt& book, std::uint64_t key);

/// The visible text of a tab as UTF-8, or the text of a view.
[[nodiscard]] std::string zv_nt_text(const zv_nt_tab& tab);

/// The description lines of a tab's formats.
[[nodiscard]] std::string zv_nt_fmt(const zv_nt_tab& tab, bool withPresence);

// Tabs.

/// Returns the new tab's id.
notebook::Id zv_nt_tab_new(zv_nt& book, std::string_view name);

/// Producer only.
int zv_nt_tab_rename(zv_nt& book, notebook::Id tab, std::string_view name);
int zv_nt_tab_close(zv_nt& book, notebook::Id tab);

/// Performer only.
int zv_nt_tab_ask_rename(zv_nt& book, notebook::Id tab, std::string_view name);
int zv_nt_screen(zv_nt& book, notebook::Id tab);

// Editing.

/// Takes the tab's new full text or, when `text` begins with the byte 1, a packet of edit commands.
/// A packet gives -1 when any of its commands failed.
int zv_nt_set_text(zv_nt& book, notebook::Id tab, std::string_view text);

int zv_nt_mark(zv_nt& book, notebook::Id tab, std::size_t from, std::size_t to, notebook::MarkKind kind,
               std::string_view value);

/// Styles every paragraph that meets [from, to).
int zv_nt_para(zv_nt& book, notebook::Id tab, std::size_t from, std::size_t to, notebook::ParagraphStyle style);

/// Inserts an image, which gets a new id.
int zv_nt_image(zv_nt& book, notebook::Id tab, std::size_t position, zv_nt_img image);

/// Tells the peer where the caret and selection are.
int zv_nt_presence(zv_nt& book, notebook::Id tab, std::size_t from, std::size_t to, std::uint64_t state);

} // namespace zv
