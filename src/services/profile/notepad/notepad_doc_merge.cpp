// Joining and comparing documents, and what one still shows.

#include "runtime/numbers.h"
#include "services/profile/notepad/content_line.h"
#include "services/profile/notepad/notepad_doc.h"

#include <algorithm>
#include <set>

namespace zv::ZVNotepadDoc {
namespace {

bool isAtLeastAsNew(const Tab& tab, const Tab& other) {
    if (other.closed && !tab.closed) return false;
    return tab.nlam > other.nlam || (tab.nlam == other.nlam && tab.name == other.name);
}

bool holdsAll(const QStringList& lines, const QStringList& wanted) {
    const std::set<QString> held(lines.begin(), lines.end());
    return std::ranges::all_of(wanted, [&](const QString& line) { return held.contains(line); });
}

/// The lines of all tabs, less those whose element was deleted in their own tab.
std::vector<ContentLine> undeletedLines(const Parsed& document) {
    std::vector<ContentLine> undeleted;
    for (const auto& [tabId, texts] : document.other) {
        const std::vector<ContentLine> lines(texts.begin(), texts.end());
        std::set<QString> deleted;
        for (const ContentLine& line : lines) {
            if (line.isDeletion()) deleted.insert(line[ContentLine::element]);
        }
        std::ranges::copy_if(lines, std::back_inserter(undeleted),
                             [&](const ContentLine& line) { return !deleted.contains(line[ContentLine::element]); });
    }
    return undeleted;
}

std::optional<ZVProfileBlobs::Ref> imageOn(const ContentLine& line) {
    const QString sha = line[ContentLine::sha];
    const QString mime = line[ContentLine::mime];
    if (!line.isImage() || !ZVProfileClient::validSHA(sha)) return std::nullopt;
    if (mime != "image/jpeg" && mime != "image/png") return std::nullopt;

    const auto width = parseInteger(line[ContentLine::width]);
    const auto height = parseInteger(line[ContentLine::height]);
    const auto bytes = parseInteger(line[ContentLine::bytes]);
    if (!width || !height || !bytes) return std::nullopt;
    return ZVProfileBlobs::Ref{sha, mime, *width, *height, *bytes};
}

} // namespace

QByteArray merge(const QByteArray& local, const QByteArray& remote) {
    Parsed merged = parse(local);
    const Parsed theirs = parse(remote);
    if (merged.key.isEmpty()) merged.key = theirs.key;
    for (const auto& [tabId, tab] : theirs.tabs) {
        merged.add(tab);
        QStringList& lines = merged.other[tabId];
        lines << theirs.linesOf(tabId);
        lines.removeDuplicates();
    }
    return encode(merged);
}

bool covers(const QByteArray& whole, const QByteArray& part) {
    const Parsed ours = parse(whole);
    const Parsed theirs = parse(part);
    return std::ranges::all_of(theirs.order, [&](std::uint64_t tabId) {
        return ours.tabs.contains(tabId) && isAtLeastAsNew(ours.tabs.at(tabId), theirs.tabs.at(tabId)) &&
               holdsAll(ours.linesOf(tabId), theirs.linesOf(tabId));
    });
}

std::vector<ZVProfileBlobs::Ref> images(const QByteArray& document) {
    std::vector<ZVProfileBlobs::Ref> refs;
    for (const ContentLine& line : undeletedLines(parse(document))) {
        if (const auto ref = imageOn(line)) refs.push_back(*ref);
    }
    return refs;
}

bool hasText(const QString& raw) {
    return std::ranges::any_of(undeletedLines(parse(raw)), &ContentLine::isInsertion);
}

} // namespace zv::ZVNotepadDoc
