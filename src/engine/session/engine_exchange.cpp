// The application's calls on what it shares with the producer: parameters, events, notebook and side channel.

#include "engine/session/engine.h"
#include "engine/session/engine_record.h"

namespace zv {
namespace {

int setByName(zv_pc* engine, std::string_view name, const zv_pval& value) {
    const auto param = paramNamed(name);
    return engine && param && engine->perf->control.setByPerformer(*param, value) ? 0 : -1;
}

bool setsMarker(std::string_view edit) {
    return edit.starts_with('\1') && edit.find(" h ") != std::string_view::npos &&
           edit.find("\nf ") != std::string_view::npos;
}

void logOwnMarker(zv_log* log, const zv_nt& book, std::uint64_t tab, int result) {
    const char* fate = "НЕ уходит: продюсер ещё не сказал «V 2» / нет связи";
    if (book.linked && book.peerVersion2) fate = "уходит продюсеру";
    if (result != 0) fate = "НЕ ПРИНЯТ ядром";
    zv_logf(log, "БЛОКНОТ: свой маркер, вкладка %lu — %s (ядро %d, связь %d, «V 2» продюсера %d)", tab, fate, result,
            book.linked, book.peerVersion2);
}

/// What the texts of the first open tabs are made from. Their index of character ids stays behind: the texts do not
/// need it, and it would cost more to copy than all the rest.
std::vector<zv_nt_tab> copyOpenTabs(const zv_nt& book, std::size_t maxTabs) {
    std::vector<zv_nt_tab> copies;
    for (const zv_nt_tab& tab : book.tabs) {
        if (copies.size() == maxTabs) break;
        if (tab.closed) continue;
        copies.push_back({.id = tab.id,
                          .name = tab.name,
                          .characters = tab.characters,
                          .marks = tab.marks,
                          .images = tab.images,
                          .firstParagraph = tab.firstParagraph,
                          .presence = tab.presence});
    }
    return copies;
}

void logEditOverBounds(zv_log* log, std::uint64_t tab) {
    zv_logf(log,
            "БЛОКНОТ: правка вкладки %lu сверх пределов блокнота отклонена, блокнот как был (вкладок до %zu, символов "
            "во вкладке до %zu, во всём блокноте до %zu)",
            tab, notebook::kMaxTabs, notebook::kMaxTabCharacters, notebook::kMaxCharacters);
}

} // namespace

int zv_pc_param(const zv_pc* engine, std::string_view name, zv_pval& value) {
    const auto param = paramNamed(name);
    if (!engine || !param) return -1;
    value = engine->perf->control.value(*param);
    return 0;
}

int zv_pc_set_level(zv_pc* engine, std::string_view name, double level) {
    return setByName(engine, name, {.kind = zv_pkind::level, .level = level});
}

int zv_pc_set_flag(zv_pc* engine, std::string_view name, bool flag) {
    return setByName(engine, name, {.kind = zv_pkind::flag, .flag = flag});
}

int zv_pc_set_int(zv_pc* engine, std::string_view name, std::int64_t integer) {
    return setByName(engine, name, {.kind = zv_pkind::integer, .integer = integer});
}

int zv_pc_set_choice(zv_pc* engine, std::string_view name, std::string_view choice) {
    return setByName(engine, name, {.kind = zv_pkind::choice, .choice = std::string(choice)});
}

bool zv_pc_next(zv_pc* engine, zv_pce& event) {
    auto next = engine ? engine->perf->control.nextEvent() : std::nullopt;
    if (next) event = std::move(*next);
    return next.has_value();
}

std::string zv_pc_lyrics(const zv_pc* engine) {
    return engine ? engine->perf->control.lyrics() : std::string();
}

std::optional<std::array<std::int64_t, 3>> zv_pc_studio(const zv_pc* engine) {
    return engine ? engine->perf->control.studio() : std::nullopt;
}

const zv_meter_block* zv_pc_meters(const zv_pc* engine) {
    return engine && engine->perf->meters.hub ? &engine->perf->meters.hub->block() : nullptr;
}

std::vector<zv_ntinfo> zv_pc_nt_tabs(zv_pc* engine, std::uint64_t* shownTab) {
    if (shownTab) *shownTab = 0;
    if (!engine) return {};
    return engine->perf->control.withNotebook([&](const zv_nt& book) {
        if (shownTab) *shownTab = book.shownTab;
        std::vector<zv_ntinfo> tabs;
        for (const zv_nt_tab& tab : book.tabs) {
            if (!tab.closed) tabs.push_back({tab.id, tab.name});
        }
        return tabs;
    });
}

zv_ntread zv_pc_nt_read(zv_pc* engine, std::size_t maxTabs) {
    if (!engine) return {};
    zv_ntread read;
    std::vector<zv_nt_tab> copies = engine->perf->control.withNotebook([&](const zv_nt& book) {
        read.shownTab = book.shownTab;
        read.producerSpeaksVersion2 = book.peerEverVersion2;
        return copyOpenTabs(book, maxTabs);
    });
    for (zv_nt_tab& tab : copies) {
        read.tabs.push_back({tab.id, std::move(tab.name), zv_nt_text(tab), zv_nt_fmt(tab, true)});
    }
    return read;
}

std::string zv_pc_nt_text(zv_pc* engine, std::uint64_t tab) {
    if (!engine) return {};
    return engine->perf->control.withNotebook([&](zv_nt& book) {
        const zv_nt_tab* found = zv_nt_find(book, tab);
        return found ? zv_nt_text(*found) : std::string();
    });
}

int zv_pc_nt_edit(zv_pc* engine, std::uint64_t tab, std::string_view text) {
    if (!engine) return -1;
    return engine->perf->control.withNotebook([&](zv_nt& book) {
        const std::uint64_t overBoundsBefore = book.editsOverBounds;
        const int result = zv_nt_set_text(book, tab, text);
        if (setsMarker(text)) logOwnMarker(engine->config.log, book, tab, result);
        if (book.editsOverBounds != overBoundsBefore) logEditOverBounds(engine->config.log, tab);
        return result;
    });
}

int zv_pc_nt_screen(zv_pc* engine, std::uint64_t tab) {
    if (!engine) return -1;
    return engine->perf->control.withNotebook([&](zv_nt& book) { return zv_nt_screen(book, tab); });
}

int zv_pc_blob_send(zv_pc* engine, std::string_view line) {
    return engine ? engine->perf->control.sendSideLine(line) : kBlobNotLinked;
}

std::optional<std::string> zv_pc_blob_next(zv_pc* engine) {
    return engine ? engine->perf->control.nextSideLine() : std::nullopt;
}

} // namespace zv
