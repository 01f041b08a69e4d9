/// Applying the peer's protocol lines.

#include "engine/notebook/fields.h"
#include "engine/notebook/outbox.h"
#include "engine/notebook/tab_list.h"
#include "engine/notebook/utf8.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace zv {

using namespace notebook;
using enum Outcome;

namespace {

constexpr std::size_t kMaxLineBytes = 999;
constexpr std::size_t kMaxPendingBytes = 64 * 1024;

/// A later clock would put our own ids on the view bit, and then make them wrap.
constexpr std::uint64_t kLatestClock = clockOf(zv_nt::kViewBit) - 1;

Id readReference(FieldReader& fields) {
    const Id id = fields.number();
    const bool hasAuthor = authorOf(id) == Role::producer || authorOf(id) == Role::performer;
    fields.require(id == 0 || (hasAuthor && clockOf(id) <= kLatestClock));
    return id;
}

Id readId(FieldReader& fields) {
    const Id id = readReference(fields);
    fields.require(id != 0);
    return id;
}

bool readSide(FieldReader& fields) {
    const std::uint64_t side = fields.number();
    fields.require(side <= 1);
    return side == 1;
}

void raiseClock(zv_nt& book, std::uint64_t clock) {
    book.clock = std::max(book.clock, clock);
}

Outcome changed(zv_nt& book) {
    ++book.changes;
    return applied;
}

Outcome waitFor(zv_nt& book, Awaited awaited) {
    book.awaited = awaited;
    return notYet;
}

/// Applies `change` to a tab's contents if the peer may make it. `id` is the change's own; 0 when it has none.
/// `needs` are the characters that the change refers to, 0 for the start of the tab.
template <class Change>
Outcome changeTab(zv_nt& book, const FieldReader& fields, Id tabId, Id id, std::initializer_list<Id> needs,
                  Change change) {
    if (!fields.finished()) return refused;
    const bool isProducer = book.role == Role::producer;
    zv_nt_tab* tab = findTab(book, tabId);
    if (tab == nullptr) return isProducer ? refused : waitFor(book, {tabId, 0});
    if (isProducer && (!tab->shared || tab->closed || (id != 0 && authorOf(id) != Role::performer)))
        return refusedByRights;

    if (const Outcome outcome = change(*tab); outcome != applied) {
        if (outcome != notYet) return outcome;
        const auto missing = std::ranges::find_if(
            needs, [&](Id character) { return character != 0 && !tab->characterIds.contains(character); });
        return waitFor(book, {tabId, missing == needs.end() ? 0 : *missing});
    }
    raiseClock(book, clockOf(id));
    return changed(book);
}

Outcome applyInsert(zv_nt& book, FieldReader& fields) {
    const Id tabId = fields.number();
    zv_nt_char character{.id = readId(fields), .after = readReference(fields)};
    const std::uint64_t code = fields.number();
    fields.require(code != 0 && isUnicodeScalar(code));
    character.code = static_cast<char32_t>(code);
    return changeTab(book, fields, tabId, character.id, {character.after}, [&](zv_nt_tab& tab) {
        if (!tab.characterIds.contains(character.id) && !hasRoomFor(book, tab, 1)) return overBounds;
        const Outcome outcome = insertCharacter(tab, character);
        if (outcome == applied) book.arrivals.push_back({tabId, character.id});
        return outcome;
    });
}

Outcome applyDelete(zv_nt& book, FieldReader& fields) {
    const Id tabId = fields.number();
    const Id character = readId(fields);
    return changeTab(book, fields, tabId, 0, {character},
                     [&](zv_nt_tab& tab) { return deleteCharacter(tab, character); });
}

Outcome applyStyle(zv_nt& book, FieldReader& fields) {
    const Id tabId = fields.number();
    const Id id = readId(fields);
    const Id lineFeed = readReference(fields);
    const StyleSetting setting{fields.style(), id};
    return changeTab(book, fields, tabId, id, {lineFeed},
                     [&](zv_nt_tab& tab) { return storeStyle(tab, lineFeed, setting); });
}

Outcome applyMark(zv_nt& book, FieldReader& fields) {
    const Id tabId = fields.number();
    zv_nt_markrec mark{.id = readId(fields)};
    mark.kind = fields.markKind();
    mark.value = fields.word();
    mark.from = readReference(fields);
    mark.startsAfterFrom = readSide(fields);
    mark.to = readReference(fields);
    mark.includesTo = readSide(fields);
    fields.require(isValidMarkValue(mark.kind, mark.value));
    return changeTab(book, fields, tabId, mark.id, {mark.from, mark.to},
                     [&](zv_nt_tab& tab) { return storeMark(tab, mark); });
}

Outcome applyImage(zv_nt& book, FieldReader& fields) {
    const Id tabId = fields.number();
    const Id id = readId(fields);
    fields.require(fields.number() == 1);
    zv_nt_img image = fields.image();
    image.id = id;
    return changeTab(book, fields, tabId, id, {id}, [&](zv_nt_tab& tab) { return storeImage(tab, image); });
}

Outcome applyPresence(zv_nt& book, FieldReader& fields) {
    zv_nt_tab* tab = findOpenTab(book, fields.number());
    Presence presence{
        .from = readReference(fields), .to = readReference(fields), .state = presenceState(fields.number())};
    if (!fields.finished()) return refused;
    if (tab == nullptr || !tab->shared) return refusedByRights;
    presence.updates = tab->presence.updates + 1;
    presence.author = book.role == Role::producer ? Role::performer : Role::producer;
    tab->presence = presence;
    return changed(book);
}

Outcome applyVersion(zv_nt& book, FieldReader& fields) {
    if (fields.number() < 2 || !fields.finished()) return refused;
    if (!std::exchange(book.peerEverVersion2, true)) ++book.changes;
    if (!std::exchange(book.peerVersion2, true)) {
        queueVersion(book);
        queueAllFormats(book);
    }
    return applied;
}

Outcome applyTabName(zv_nt& book, FieldReader& fields) {
    const Id id = readId(fields);
    const std::uint64_t revision = fields.number();
    const std::string_view name = fields.text();
    if (!fields.finished() || revision > kLatestClock) return refused;

    zv_nt_tab* const found = findOrAddTab(book, id);
    if (found == nullptr) return overBounds;
    book.arrivals.push_back({id, 0});
    zv_nt_tab& tab = *found;
    tab.shared = true;
    tab.closed = tab.stale = tab.requested = false;
    if (revision >= tab.nameRevision || tab.name.empty()) {
        tab.nameRevision = revision;
        tab.name = cleanedName(name);
    }
    raiseClock(book, std::max(revision, clockOf(id)));
    return changed(book);
}

template <class Predicate>
Outcome removeTabs(zv_nt& book, Predicate goes) {
    if (std::erase_if(book.tabs, goes) == 0) return applied;
    if (findTab(book, book.shownTab) == nullptr) book.shownTab = 0;
    return changed(book);
}

Outcome applyProducersTabLine(zv_nt& book, FieldReader& fields) {
    const char letter = fields.letter();
    if (letter == 'N') return applyTabName(book, fields);
    const Id id = letter == 'W' || letter == 'H' ? fields.number() : 0;
    if (!fields.finished()) return refused;

    switch (letter) {
    case 'Z':
        for (zv_nt_tab& tab : book.tabs) tab.stale = true;
        return applied;
    case 'E': return removeTabs(book, [](const zv_nt_tab& tab) { return tab.stale && !tab.requested; });
    case 'H': return removeTabs(book, [&](const zv_nt_tab& tab) { return tab.id == id; });
    case 'W':
        if (id != 0 && findTab(book, id) == nullptr) return waitFor(book, {id, 0});
        book.shownTab = id;
        return changed(book);
    default: return refused;
    }
}

Outcome applyTabRequest(zv_nt& book, FieldReader& fields) {
    const Id id = readId(fields);
    const std::string_view name = fields.text();
    if (!fields.finished() || authorOf(id) != Role::performer) return refused;

    const bool isNew = findTab(book, id) == nullptr;
    zv_nt_tab* const found = findOrAddTab(book, id);
    if (found == nullptr) return overBounds;
    book.arrivals.push_back({id, 0});
    zv_nt_tab& tab = *found;
    if (isNew) tab = {.id = id, .nameRevision = clockOf(id), .name = cleanedName(name), .shared = true};
    raiseClock(book, clockOf(id));
    queueTabName(book, tab);
    return isNew ? changed(book) : applied;
}

Outcome applyRenameRequest(zv_nt& book, FieldReader& fields) {
    const zv_nt_tab* tab = findOpenTab(book, fields.number());
    const std::string_view name = fields.text();
    if (!fields.finished()) return refused;
    if (tab == nullptr || !tab->shared || name.empty()) return refusedByRights;
    zv_nt_tab_rename(book, tab->id, name);
    return applied;
}

Outcome applyScreen(zv_nt& book, FieldReader& fields) {
    const Id id = fields.number();
    if (!fields.finished()) return refused;
    book.screenTab = id;
    return changed(book);
}

Outcome applyPerformersTabLine(zv_nt& book, FieldReader& fields) {
    switch (fields.letter()) {
    case 'C': return applyTabRequest(book, fields);
    case 'R': return applyRenameRequest(book, fields);
    case 'A': return applyScreen(book, fields);
    case 'Z':
    case 'E': return fields.finished() ? applied : refused;
    default: return refused;
    }
}

Outcome applyLine(zv_nt& book, std::string_view line) {
    FieldReader fields(line);
    switch (fields.letter()) {
    case 'V': return applyVersion(book, fields);
    case 'I': return applyInsert(book, fields);
    case 'X': return applyDelete(book, fields);
    case 'S': return applyStyle(book, fields);
    case 'M': return applyMark(book, fields);
    case 'B': return applyImage(book, fields);
    case 'Y': return applyPresence(book, fields);
    default:
        return book.role == Role::performer ? applyProducersTabLine(book, fields)
                                            : applyPerformersTabLine(book, fields);
    }
}

/// Files a line under what it waits for; `arrival` keeps its place among the waiting lines.
void file(PendingLines& pending, std::uint64_t arrival, std::string text, Awaited awaited) {
    pending.bytes += text.size() + 1;
    pending.byAwaited[awaited].push_back(arrival);
    pending.byArrival.insert_or_assign(arrival, PendingLines::Line{std::move(text), awaited});
}

void keepForLater(zv_nt& book, std::string_view line) {
    PendingLines& pending = book.pending;
    if (pending.bytes + line.size() + 1 <= kMaxPendingBytes)
        file(pending, pending.nextArrival++, std::string(line), book.awaited);
}

/// Takes again, in the order they came, the lines that waited for what the last applied line brought, and then for
/// what those bring in turn. Each waiting line is taken again only when something that it waits for has come, so the
/// work is linear in the lines. Returns how many applied.
int applyWaiting(zv_nt& book) {
    PendingLines& pending = book.pending;
    std::vector<Awaited> arrived = std::exchange(book.arrivals, {});
    int count = 0;
    for (std::size_t next = 0; next < arrived.size(); ++next) {
        auto waiters = pending.byAwaited.extract(arrived[next]);
        if (waiters.empty()) continue;
        std::vector<std::uint64_t>& arrivals = waiters.mapped();
        std::ranges::sort(arrivals);
        for (const std::uint64_t arrival : arrivals) {
            auto line = pending.byArrival.extract(arrival);
            pending.bytes -= line.mapped().text.size() + 1;
            ++book.linesRetried;
            switch (applyLine(book, line.mapped().text)) {
            case applied:
                ++count;
                arrived.insert(arrived.end(), book.arrivals.begin(), book.arrivals.end());
                break;
            case notYet: file(pending, arrival, std::move(line.mapped().text), book.awaited); break;
            case overBounds: ++book.linesOverBounds; break;
            case refused:
            case refusedByRights: break;
            }
            book.arrivals.clear();
        }
    }
    return count;
}

} // namespace

int zv_nt_rx(zv_nt& book, std::string_view lines) {
    int count = 0;
    while (!lines.empty()) {
        const std::string_view line = takeLine(lines);
        if (line.empty() || line.size() > kMaxLineBytes) continue;
        ++book.linesReceived;
        book.arrivals.clear();
        switch (applyLine(book, line)) {
        case applied: count += 1 + applyWaiting(book); break;
        case notYet: keepForLater(book, line); break;
        case overBounds: ++book.linesOverBounds; [[fallthrough]];
        case refused: ++book.linesRefused; break;
        case refusedByRights:
            ++book.linesRefusedByRights;
            ++book.linesRefused;
            break;
        }
    }
    return count;
}

} // namespace zv
