#include "engine/notebook/tab_list.h"

#include "engine/notebook/fields.h"
#include "engine/notebook/outbox.h"
#include "engine/notebook/utf8.h"

#include <algorithm>
#include <utility>

namespace zv {

using namespace notebook;

Id notebook::newId(zv_nt& book) {
    return idOf(++book.clock, book.role);
}

zv_nt_tab* notebook::findTab(zv_nt& book, Id id) {
    const auto tab = std::ranges::lower_bound(book.tabs, id, {}, &zv_nt_tab::id);
    return tab != book.tabs.end() && tab->id == id ? &*tab : nullptr;
}

zv_nt_tab* notebook::findOpenTab(zv_nt& book, Id id) {
    zv_nt_tab* tab = findTab(book, id);
    return tab != nullptr && !tab->closed ? tab : nullptr;
}

zv_nt_tab* notebook::findOrAddTab(zv_nt& book, Id id) {
    if (zv_nt_tab* tab = findTab(book, id)) return tab;
    if (book.tabs.size() >= kMaxTabs) return nullptr;
    return &*book.tabs.insert(std::ranges::lower_bound(book.tabs, id, {}, &zv_nt_tab::id), zv_nt_tab{.id = id});
}

bool notebook::hasRoomFor(const zv_nt& book, const zv_nt_tab& tab, std::size_t characters) {
    std::size_t total = 0;
    for (const zv_nt_tab& each : book.tabs) total += each.characters.size();
    return tab.characters.size() + characters <= kMaxTabCharacters && total + characters <= kMaxCharacters;
}

void zv_nt_init(zv_nt& book, Role role) {
    book = {.role = role};
}

std::size_t zv_nt_count(const zv_nt& book) {
    return static_cast<std::size_t>(std::ranges::count(book.tabs, false, &zv_nt_tab::closed));
}

const zv_nt_tab* zv_nt_at(const zv_nt& book, std::size_t position) {
    for (const zv_nt_tab& tab : book.tabs) {
        if (!tab.closed && position-- == 0) return &tab;
    }
    return nullptr;
}

const zv_nt_tab* zv_nt_find(zv_nt& book, std::uint64_t key) {
    const Id id = key & ~zv_nt::kViewBit;
    const zv_nt_tab* tab = findOpenTab(book, id);
    if (key == id || (id != 0 && tab == nullptr)) return tab;

    book.view.id = key;
    book.view.viewText = tab != nullptr ? zv_nt_fmt(*tab, true) : book.peerEverVersion2 ? lineOf('V', 2) : "";
    return &book.view;
}

Id zv_nt_tab_new(zv_nt& book, std::string_view name) {
    if (book.tabs.size() >= kMaxTabs) {
        ++book.editsOverBounds;
        return 0;
    }
    zv_nt_tab& tab = *findOrAddTab(book, newId(book));
    tab.nameRevision = book.clock;
    tab.name = cleanedName(name);
    if (book.role == Role::performer) {
        tab.shared = tab.requested = true;
        queueTabRequest(book, tab);
    }
    ++book.changes;
    return tab.id;
}

int zv_nt_tab_rename(zv_nt& book, Id id, std::string_view name) {
    zv_nt_tab* tab = findOpenTab(book, id);
    if (book.role != Role::producer || tab == nullptr) return -1;
    tab->nameRevision = ++book.clock;
    tab->name = cleanedName(name);
    queueTabName(book, *tab);
    ++book.changes;
    return 0;
}

int zv_nt_tab_close(zv_nt& book, Id id) {
    zv_nt_tab* tab = findOpenTab(book, id);
    if (book.role != Role::producer || tab == nullptr) return -1;
    if (tab->shared) queueLine(book, lineOf('H', id));
    if (book.shownTab == id) {
        book.shownTab = 0;
        queueLine(book, lineOf('W', 0));
    }
    tab->closed = true;
    tab->shared = false;
    ++book.changes;
    return 0;
}

int zv_nt_tab_ask_rename(zv_nt& book, Id id, std::string_view name) {
    std::string cleaned = cleanedName(name);
    cleaned.erase(0, cleaned.find_first_not_of(' '));
    if (book.role != Role::performer || findOpenTab(book, id) == nullptr || cleaned.empty()) return -1;
    queueLine(book, lineOf('R', id, cleaned));
    return 0;
}

int zv_nt_screen(zv_nt& book, Id id) {
    if (book.role != Role::performer) return -1;
    if (std::exchange(book.screenTab, id) != id) ++book.changes;
    queueLine(book, lineOf('A', id));
    return 0;
}

} // namespace zv
