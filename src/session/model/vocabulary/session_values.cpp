#include "session/model/vocabulary/session_values.h"

#include "base/notes/enum_words.h"
#include "runtime/text.h"

#include <algorithm>
#include <utility>

namespace zv {
namespace {

constexpr EnumWords<BlackBoxLimit, 4> kLimitWords{{"auto", "gb10", "gb20", "gb50"}};
constexpr EnumWords<Trouble, 7> kTroubleWords{
    {"noMic", "inputSilent", "ioStalled", "lowDisk", "blackBoxError", "blackBoxFull", "bbSpace"}};

} // namespace

std::optional<Lyrics> Lyrics::parse(const QString& text) {
    Lyrics lyrics;
    QStringList remarks;
    for (const QString& piece : text.split('\n')) {
        const QString line = piece.trimmed();
        if (line.startsWith('!')) {
            remarks << trimSpaces(line.mid(1));
        } else if (lyrics.section.isEmpty()) {
            lyrics.section = line;
        } else {
            lyrics.lines << line;
        }
    }
    if (lyrics.section.isEmpty()) return std::nullopt;

    while (!lyrics.lines.isEmpty() && lyrics.lines.last().isEmpty()) lyrics.lines.removeLast();
    remarks.removeAll(QString());
    if (!remarks.isEmpty()) lyrics.note = remarks.join(' ');
    return lyrics;
}

const NoteTab* Notebook::tab(NoteTabID id) const {
    const auto found = std::ranges::find(tabs, id, &NoteTab::id);
    return found == tabs.end() ? nullptr : &*found;
}

NoteTab* Notebook::tab(NoteTabID id) {
    return const_cast<NoteTab*>(std::as_const(*this).tab(id));
}

QString rawValue(BlackBoxLimit limit) {
    return kLimitWords.word(limit);
}

std::optional<BlackBoxLimit> blackBoxLimitNamed(const QString& text) {
    return kLimitWords.parse(text);
}

double gb(BlackBoxLimit limit) {
    switch (limit) {
    case BlackBoxLimit::gb10: return 10;
    case BlackBoxLimit::gb20: return 20;
    case BlackBoxLimit::gb50: return 50;
    case BlackBoxLimit::automatic: break;
    }
    return -1;
}

QString rawValue(Trouble trouble) {
    return kTroubleWords.word(trouble);
}

std::optional<Trouble> troubleNamed(const QString& text) {
    return kTroubleWords.parse(text);
}

} // namespace zv
